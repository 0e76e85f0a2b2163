#pragma once
// The framing of every plug-in's saved state: a ten-byte header (four-character
// product magic, u16 version, u32 payload length, all little-endian) followed by
// the compact JSON text of the product's record. Pure functions: no state, no
// lock; any thread may call them (they allocate, so not the audio thread).

#include <array>
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"

namespace vst3 {

using StateMagic = std::array<char, 4>;  // in reading order, e.g. {'G','R','B','1'}

inline constexpr StateMagic kPitchEditorStateMagic{'L', 'D', 'M', '1'};
inline constexpr StateMagic kKeyboardTranscriptionStateMagic{'D', 'V', 'R', '1'};
inline constexpr StateMagic kSynthesizerStateMagic{'B', 'S', 'Q', '1'};
inline constexpr StateMagic kBassTranscriptionStateMagic{'G', 'R', 'B', '1'};
inline constexpr StateMagic kDrumTranscriptionStateMagic{'Z', 'P', 'H', '1'};
inline constexpr StateMagic kHostStemImportMagic{'H', 'S', 'I', 'M'};

inline constexpr std::uint16_t kPluginStateVersion = 1;  // every product writes 1
inline constexpr std::size_t kPluginStateHeaderBytes = 10;
inline constexpr std::uint32_t kMaxPluginStatePayload = 16'777'216;  // bytes of JSON, inclusive

struct PluginStateError {
  enum class Kind : std::uint8_t {
    BufferTooShort,
    MagicMismatch,
    UnsupportedVersion,  // carries `version`
    PayloadTruncated,
    PayloadTooLarge,
    Codec,  // carries the JSON reader's or writer's message (with its position)
    // The record reads, but holds what the product cannot keep or export (a time
    // beyond its exports' range); carries the product's own text, shown as it is.
    Refused,
  };
  Kind kind;
  std::uint16_t version = 0;
  std::string message;

  static PluginStateError make(Kind kind, std::uint16_t version = 0, std::string message = {}) {
    return PluginStateError{kind, version, std::move(message)};
  }
  friend bool operator==(const PluginStateError&, const PluginStateError&) = default;
};

// "plugin state buffer is too short", "unsupported plugin state version 0",
// "plugin state codec error: missing field `audio_path` at line 1 column 2", …
std::string error_text(const PluginStateError& e);
std::ostream& operator<<(std::ostream& os, const PluginStateError& e);

// Frames an already serialised JSON payload: exactly 10 + size bytes, or
// PayloadTooLarge above 16,777,216 bytes.
std::expected<std::vector<std::uint8_t>, PluginStateError> frame_plugin_state(
    StateMagic magic, std::uint16_t version, std::string_view json);

// Serialises `record` to compact JSON (members in their order) and frames it.
std::expected<std::vector<std::uint8_t>, PluginStateError> write_plugin_state_blob(
    StateMagic magic, std::uint16_t version, const base::json::Value& record);

// Checks the header in a fixed order (too short, magic, version in 1..highest,
// declared length above the limit, truncated) and parses the payload as one JSON
// value with only whitespace after it. Bytes after the payload are ignored.
std::expected<base::json::Value, PluginStateError> read_plugin_state_blob(
    StateMagic expected_magic, std::uint16_t highest_version, std::span<const std::uint8_t> bytes);

// As above, then decodes the product's record; a decoding failure is Codec too.
// `decode`: (const base::json::Value&) -> std::expected<Record, base::json::JsonError>.
template <class Decode>
auto read_plugin_state_blob(StateMagic expected_magic, std::uint16_t highest_version,
                            std::span<const std::uint8_t> bytes, Decode&& decode)
    -> std::expected<typename std::invoke_result_t<Decode&, const base::json::Value&>::value_type,
                     PluginStateError> {
  auto value = read_plugin_state_blob(expected_magic, highest_version, bytes);
  if (!value) return std::unexpected(std::move(value.error()));
  auto record = decode(*value);
  if (!record) {
    return std::unexpected(
        PluginStateError::make(PluginStateError::Kind::Codec, 0, record.error().text()));
  }
  return std::move(*record);
}

}  // namespace vst3
