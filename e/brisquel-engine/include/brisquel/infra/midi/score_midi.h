#pragma once
// The score as a format-0 Standard MIDI File (one track, one channel, 960 pulses
// per quarter note), and the entry that reads a MIDI file for import. All notes
// share one channel, so a bend is held at 0 wherever two pitches sound at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "brisquel/domain/score.h"
#include "brisquel/domain/score_session.h"
#include "midi/smf_reader.h"

namespace brisquel {

inline constexpr std::uint16_t kScorePpq = 960;

struct MidiExportError {
  enum class Kind : std::uint8_t { Empty, Writer };
  Kind kind = Kind::Empty;
  std::string message;  // the writer's failure text for Writer
  friend bool operator==(const MidiExportError&, const MidiExportError&) = default;
};

// Microseconds per quarter note of the score's tempo (500,000 without a usable one).
std::uint32_t score_quarter_micros(const SingleTrackScore& score);
// Seconds to ticks at 960 PPQ and `quarter_micros`; negative or non-finite is 0.
std::uint64_t score_ticks(double seconds, std::uint32_t quarter_micros);

std::expected<std::vector<std::uint8_t>, MidiExportError> export_midi(const SingleTrackScore& score,
                                                                      std::string_view track_name);

// The session's score as the editor saves it; the error is the failure's text.
std::expected<std::vector<std::uint8_t>, std::string> encode_score_midi(
    const ScoreSession& session, std::string_view track_name);

inline constexpr std::uint64_t kMaxMidiFileBytes = 33'554'432;  // 32 MiB, inclusive

// The bytes of a MIDI file: only a regular file of at most kMaxMidiFileBytes is
// read, and the open never waits (a FIFO or device is refused). Errors: "MIDI file
// is larger than 32 MiB.", the file reader's text ("not a regular file: <path>",
// "No such file or directory"), or "io error: " and the system's text.
std::expected<std::vector<std::uint8_t>, std::string> read_midi_file_bytes(
    const std::filesystem::path& path);
// The whole file read as above and parsed; the error is the read's text, or "midi
// parse failed: " and the parser's.
std::expected<midi::SmfImport, std::string> read_midi_file(const std::filesystem::path& path);

}  // namespace brisquel
