#pragma once
// The stem player plug-in's saved state: the magic "TM01" and then the
// session's project JSON to the end of the blob (no version, no inner length).
// This build reads no other kind of blob. [any thread] but the audio thread

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tamblin/practice_session.h"

namespace tamblin {

inline constexpr std::size_t kMaxStateBlobBytes = 2'097'152;  // the whole blob, inclusive

struct StateBlobError {
  enum class Kind : std::uint8_t { InvalidLength, UnexpectedMagic, MalformedJson };
  Kind kind = Kind::InvalidLength;
  std::string reader_message;  // MalformedJson: the JSON reader's text with line and column
  friend bool operator==(const StateBlobError&, const StateBlobError&) = default;
};
// "invalid TM01 state length", "unexpected state magic header",
// "malformed TM01 JSON: <reader message>".
std::string error_text(const StateBlobError& error);

// The session as a saved state carries it: a copy (lists shared) without the
// waveform overview, which the restore rebuilds from the audio.
PracticeSession saved_state_session(const PracticeSession& live);
// "TM01" and the compact JSON of a session from saved_state_session; the JSON
// writer's failure as its text (never a bare magic that no restore accepts).
std::expected<std::vector<std::uint8_t>, std::string> encode_state_blob(
    const PracticeSession& saved);
// Checks the length (4..2 MiB) and magic, then reads one session document with
// only white space after it, normalised.
std::expected<PracticeSession, StateBlobError> decode_state_blob(
    std::span<const std::uint8_t> blob);

}  // namespace tamblin
