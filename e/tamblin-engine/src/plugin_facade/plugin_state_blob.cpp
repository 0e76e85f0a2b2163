/*
 * Turns a session into a byte blob and back: four magic bytes, then the session's JSON up to the
 * end, with no length field. Decoding checks size, magic and JSON in that order and reports the
 * first check that fails.
 */
#include "tamblin/plugin_state_blob.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tamblin/session_json.h"

namespace tamblin {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'T', 'M', '0', '1'};

}  // namespace

std::string error_text(const StateBlobError& error) {
  switch (error.kind) {
    case StateBlobError::Kind::InvalidLength:
      return "invalid TM01 state length";
    case StateBlobError::Kind::UnexpectedMagic:
      return "unexpected state magic header";
    case StateBlobError::Kind::MalformedJson:
      // The one kind that carries a reader message leaves the switch, to have that message
      // appended below.
      break;
  }
  return "malformed TM01 JSON: " + error.reader_message;
}

// Works on a copy, so the live session keeps its waveform. The copy gets an empty list and not a
// null pointer, so code that dereferences waveform still can.
PracticeSession saved_state_session(const PracticeSession& live) {
  PracticeSession saved = live;
  saved.waveform = std::make_shared<const std::vector<WaveformPoint>>();
  saved.overviewLevels = nullptr;
  return saved;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_state_blob(
    const PracticeSession& saved) {
  auto json = write_session_json(saved);
  if (!json) return std::unexpected(json.error().text());
  std::vector<std::uint8_t> blob;
  blob.reserve(kMagic.size() + json->size());
  blob.insert(blob.end(), kMagic.begin(), kMagic.end());
  blob.insert(blob.end(), json->begin(), json->end());
  return blob;
}

std::expected<PracticeSession, StateBlobError> decode_state_blob(
    std::span<const std::uint8_t> blob) {
  // The lower limit also protects the comparison below, which reads four bytes. A blob of exactly
  // four bytes passes and hands the JSON reader an empty text.
  if (blob.size() < kMagic.size() || blob.size() > kMaxStateBlobBytes)
    return std::unexpected(StateBlobError{StateBlobError::Kind::InvalidLength, {}});
  if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin()))
    return std::unexpected(StateBlobError{StateBlobError::Kind::UnexpectedMagic, {}});
  const auto payload = blob.subspan(kMagic.size());
  auto session = read_session_json(
      std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (!session)
    return std::unexpected(
        StateBlobError{StateBlobError::Kind::MalformedJson, session.error().text()});
  return std::move(*session);
}

}  // namespace tamblin
