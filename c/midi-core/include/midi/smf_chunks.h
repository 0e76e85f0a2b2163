#pragma once
// The chunk level of Standard MIDI Files: the header, track chunks and their events
// with delta times, running status resolved on reading and used on writing. Bare
// "MThd" files and RIFF-wrapped ("RIFF"/"RMID") ones are read. Failures are reason
// texts beginning "invalid midi: " or "malformed midi: ".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace midi {

enum class SmpteFps : std::uint8_t { Fps24, Fps25, Fps29, Fps30 };

std::string_view smpte_fps_name(SmpteFps fps);

struct SmfHeader {
  std::uint16_t format = 0;  // 0, 1 or 2
  bool smpte = false;
  std::uint16_t ticks_per_quarter = 0;  // metrical division (may be 0; the caller refuses it)
  SmpteFps fps = SmpteFps::Fps24;       // timecode division
  std::uint8_t ticks_per_frame = 0;
};

// One decoded event. Channel messages: `status` 0x80..0xEF with its data bytes;
// meta events: `status` 0xFF, `meta_type`, `data`; system exclusive and escapes:
// `status` 0xF0 or 0xF7 with `data`. `data` points into the file's bytes.
struct SmfEvent {
  std::uint32_t delta = 0;
  std::uint8_t status = 0;
  std::uint8_t meta_type = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::span<const std::uint8_t> data;
};

// The bytes of one track chunk, decoded event by event on demand.
struct SmfTrack {
  std::span<const std::uint8_t> bytes;
};

// Walks the events of a track; the events end at End of Track or at the chunk end.
class SmfEventReader {
 public:
  explicit SmfEventReader(const SmfTrack& track) : bytes_(track.bytes) {}
  // The next event, nothing at the end, or the reason the bytes are malformed.
  std::expected<std::optional<SmfEvent>, std::string> next();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::uint8_t running_ = 0;  // 0: no running status
  bool ended_ = false;
};

struct SmfChunks {
  SmfHeader header;
  std::vector<SmfTrack> tracks;  // views into the file's bytes, in file order
};

// Reads the header and locates the track chunks; the events are checked by walking
// them (`SmfEventReader`).
std::expected<SmfChunks, std::string> read_smf_chunks(std::span<const std::uint8_t> bytes);

// Appends a variable-length quantity (at most 0x0FFFFFFF, four bytes).
void append_varlen(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace midi
