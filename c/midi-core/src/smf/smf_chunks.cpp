/*
 * Splits a MIDI file held in memory into its header and track chunks, then decodes a track's
 * events one at a time. `read_smf_chunks` unwraps a RIFF container where there is one, checks the
 * header and keeps a view of each track; the event bytes stay unread until an `SmfEventReader`
 * walks them. Position, running status and the end flag live in that reader, which cannot rewind,
 * so a second walk needs a new one. Nothing is copied: the file's buffer must outlive the chunks,
 * the readers and the `data` of their events.
 */
#include "midi/smf_chunks.h"

#include <cstring>

namespace midi {

namespace {

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected("invalid midi: " + std::string(reason));
}
std::unexpected<std::string> malformed(std::string_view reason) {
  return std::unexpected("malformed midi: " + std::string(reason));
}

// Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[0];
}
std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// `at` must not exceed the size, or the unsigned subtraction wraps and the comparison reads past
// the end. Fewer than four bytes left simply means no match.
bool has_id(std::span<const std::uint8_t> bytes, std::size_t at, const char* id) {
  return bytes.size() - at >= 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// A variable-length quantity of at most four bytes at `pos`.
std::expected<std::uint32_t, std::string> read_varlen(std::span<const std::uint8_t> bytes,
                                                      std::size_t& pos) {
  // Seven bits per byte, high group first, with the top bit set on all but the last: 0x81 0x48
  // gives (1 << 7) | 0x48 = 200. A fourth byte that still has its top bit set is refused.
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= bytes.size()) return malformed("failed to read the expected integer");
    const std::uint8_t b = bytes[pos++];
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80u) == 0) return value;
  }
  return malformed("varlen slice exceeds 28 bits");
}

// The SMF inside a RIFF container: the payload of its "data" chunk.
std::expected<std::span<const std::uint8_t>, std::string> riff_payload(
    std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || !has_id(bytes, 8, "RMID")) return invalid("not a midi file");
  // The container's size field counts from byte 8. The smaller of it and the real size bounds the
  // search, so a truncated file or an overstated size is not read past its end.
  std::uint64_t end = std::min<std::uint64_t>(bytes.size(), 8ull + le32(bytes.data() + 4));
  std::size_t pos = 12;
  while (pos + 8 <= end) {
    const std::uint64_t length = le32(bytes.data() + pos + 4);
    const std::size_t body = pos + 8;
    // The loop condition guarantees body <= end, so this subtraction cannot wrap.
    if (length > end - body) return invalid("riff chunk exceeds the file");
    if (has_id(bytes, pos, "data")) return bytes.subspan(body, static_cast<std::size_t>(length));
    pos = body + static_cast<std::size_t>(length) + (length & 1u);  // chunks are word aligned
  }
  return invalid("no midi header chunk");
}

}  // namespace

std::string_view smpte_fps_name(SmpteFps fps) {
  switch (fps) {
    case SmpteFps::Fps24:
      return "Fps24";
    case SmpteFps::Fps25:
      return "Fps25";
    case SmpteFps::Fps29:
      return "Fps29";
    case SmpteFps::Fps30:
      return "Fps30";
  }
  return "";
}

std::expected<SmfChunks, std::string> read_smf_chunks(std::span<const std::uint8_t> file) {
  std::span<const std::uint8_t> bytes = file;
  if (has_id(file, 0, "RIFF")) {
    auto payload = riff_payload(file);
    if (!payload) return std::unexpected(payload.error());
    bytes = *payload;
    // Only a wrapped payload gets this more exact reason; a bare file that starts with a track is
    // refused below as not being MIDI at all.
    if (has_id(bytes, 0, "MTrk")) return invalid("expected header, found track");
    if (!has_id(bytes, 0, "MThd")) return invalid("no midi header chunk");
  } else if (!has_id(file, 0, "MThd")) {
    return invalid("not a midi file");
  }
  if (bytes.size() < 8) return malformed("failed to read chunklen");
  const std::uint32_t header_length = be32(bytes.data() + 4);
  // The three 16-bit fields read from here on need six bytes. A longer header is accepted and its
  // extra bytes are skipped when the chunk walk starts.
  if (header_length < 6 || header_length > bytes.size() - 8) return invalid("invalid midi header");
  SmfChunks chunks;
  const std::uint8_t* h = bytes.data() + 8;
  chunks.header.format = be16(h);
  if (chunks.header.format > 2) return invalid("invalid smf format");
  // The track count at h + 2 is passed over: the result holds the track chunks actually found.
  const std::uint16_t division = be16(h + 4);
  if (division & 0x8000u) {
    chunks.header.smpte = true;
    // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
    // frame: 0xE728 is -25 and 40, so Fps25 with 40 ticks.
    switch (static_cast<std::int8_t>(division >> 8)) {
      case -24:
        chunks.header.fps = SmpteFps::Fps24;
        break;
      case -25:
        chunks.header.fps = SmpteFps::Fps25;
        break;
      case -29:
        chunks.header.fps = SmpteFps::Fps29;
        break;
      case -30:
        chunks.header.fps = SmpteFps::Fps30;
        break;
      default:
        return invalid("invalid midi header");
    }
    chunks.header.ticks_per_frame = static_cast<std::uint8_t>(division & 0xFFu);
  } else {
    chunks.header.ticks_per_quarter = division;
  }
  std::size_t pos = 8 + header_length;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) return malformed("failed to read chunkid");
    if (bytes.size() - pos < 8) return malformed("failed to read chunklen");
    const std::uint32_t length = be32(bytes.data() + pos + 4);
    const std::size_t body = pos + 8;
    // Checked before the chunk kind is looked at, so an overlong chunk fails the file even if it
    // would have been skipped.
    if (length > bytes.size() - body) return malformed("chunk length exceeds the file");
    // Chunks of other kinds are skipped, as the file format asks of readers.
    if (has_id(bytes, pos, "MTrk")) chunks.tracks.push_back(SmfTrack{bytes.subspan(body, length)});
    pos = body + length;
  }
  return chunks;
}

std::expected<std::optional<SmfEvent>, std::string> SmfEventReader::next() {
  // Bytes after End of Track are never decoded, and a track without that event ends quietly at the
  // chunk end. After an error the position may lie inside an event, so callers must stop there.
  if (ended_ || pos_ >= bytes_.size()) return std::optional<SmfEvent>{};
  SmfEvent event;
  auto delta = read_varlen(bytes_, pos_);
  if (!delta) return std::unexpected(delta.error());
  event.delta = *delta;
  if (pos_ >= bytes_.size()) return malformed("failed to read the expected integer");
  // A byte below 0x80 here is already the first data byte, so it is left unconsumed and the
  // previous channel status is used again: after 90 3C 40, the bytes 10 3E 40 are a delta of 16
  // and another Note On.
  std::uint8_t status = bytes_[pos_];
  if (status & 0x80u) {
    ++pos_;
  } else {
    if (running_ == 0) return malformed("invalid running status without top bit set");
    status = running_;
  }
  event.status = status;
  if (status < 0xF0) {
    running_ = status;
    // Program Change (0xC0) and Channel Pressure (0xD0) carry one data byte, the other channel
    // messages two.
    const std::uint8_t kind = status & 0xF0u;
    const bool one_byte = kind == 0xC0 || kind == 0xD0;
    const std::size_t needed = one_byte ? 1 : 2;
    if (bytes_.size() - pos_ < needed) return malformed("failed to read the expected integer");
    // The mask keeps data below 128 even if the file sets the top bit; `extract_tracks` relies on
    // that when it indexes by key.
    event.data1 = bytes_[pos_] & 0x7Fu;
    if (!one_byte) event.data2 = bytes_[pos_ + 1] & 0x7Fu;
    pos_ += needed;
    return event;
  }
  // System exclusive and meta events end running status.
  running_ = 0;
  if (status == 0xFF) {
    if (pos_ >= bytes_.size()) return malformed("failed to read the expected integer");
    event.meta_type = bytes_[pos_++];
  } else if (status != 0xF0 && status != 0xF7) {
    return malformed("unexpected system message in a track");
  }
  auto length = read_varlen(bytes_, pos_);
  if (!length) return std::unexpected(length.error());
  if (*length > bytes_.size() - pos_) return malformed("event length exceeds the track");
  event.data = bytes_.subspan(pos_, *length);
  pos_ += *length;
  // The End of Track event is still returned, so its delta counts towards the track's length; the
  // next call reports the end.
  if (status == 0xFF && event.meta_type == 0x2F) ended_ = true;
  return event;
}

void append_varlen(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[4];
  int count = 0;
  do {
    // Groups are collected low first and written high first: 200 gives 0x48 and 1, written as 0x81
    // 0x48. Zero still yields one byte because the test comes last.
    groups[count++] = static_cast<std::uint8_t>(value & 0x7Fu);
    value >>= 7;
  } while (value != 0 && count < 4);
  while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80u));
  out.push_back(groups[0]);
}

}  // namespace midi
