// Plug-in state framing: header checks in their fixed order, then the JSON payload.

#include "vst3/state_blob.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vst3 {

// Only UnsupportedVersion uses the version field, and only Codec and Refused use the message;
// Refused shows it without a prefix.
std::string error_text(const PluginStateError& e) {
  using K = PluginStateError::Kind;
  switch (e.kind) {
    case K::BufferTooShort:
      return "plugin state buffer is too short";
    case K::MagicMismatch:
      return "plugin state magic mismatch";
    case K::UnsupportedVersion:
      return fmt::format("unsupported plugin state version {}", e.version);
    case K::PayloadTruncated:
      return "plugin state payload is truncated";
    case K::PayloadTooLarge:
      return "plugin state payload exceeds limit";
    case K::Codec:
      return fmt::format("plugin state codec error: {}", e.message);
    case K::Refused:
      return e.message;
  }
  // Reached only if kind holds a value outside the cases above.
  return "plugin state error";
}

std::ostream& operator<<(std::ostream& os, const PluginStateError& e) {
  return os << error_text(e);
}

// Lays out the magic, a 16-bit version, a 32-bit payload length and then the JSON, with both
// numbers little-endian. read_plugin_state_blob reads the same offsets, so the two must change
// together.
std::expected<std::vector<std::uint8_t>, PluginStateError> frame_plugin_state(
    StateMagic magic, std::uint16_t version, std::string_view json) {
  // The limit is tested on the full size, before the length is narrowed to 32 bits.
  if (json.size() > kMaxPluginStatePayload) {
    return std::unexpected(PluginStateError::make(PluginStateError::Kind::PayloadTooLarge));
  }
  const auto length = static_cast<std::uint32_t>(json.size());
  std::vector<std::uint8_t> out;
  out.reserve(kPluginStateHeaderBytes + json.size());
  for (char c : magic) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(static_cast<std::uint8_t>(version & 0xFF));
  out.push_back(static_cast<std::uint8_t>(version >> 8));
  // Lowest byte first: a length of 300 (0x12C) is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((length >> shift) & 0xFF));
  }
  out.insert(out.end(), json.begin(), json.end());
  return out;
}

// A record that can't be serialised is reported as Codec with the writer's text, and no frame is
// built.
std::expected<std::vector<std::uint8_t>, PluginStateError> write_plugin_state_blob(
    StateMagic magic, std::uint16_t version, const base::json::Value& record) {
  auto json = base::json::write(record);
  if (!json) {
    return std::unexpected(
        PluginStateError::make(PluginStateError::Kind::Codec, 0, json.error().text()));
  }
  return frame_plugin_state(magic, version, *json);
}

// The order of the checks decides which error a blob with several faults reports: a wrong magic
// hides a bad version, and an excessive length is reported as too large even when the bytes are
// also missing.
std::expected<base::json::Value, PluginStateError> read_plugin_state_blob(
    StateMagic expected_magic, std::uint16_t highest_version, std::span<const std::uint8_t> bytes) {
  using K = PluginStateError::Kind;
  // Has to come first, since the header bytes below are indexed without further checks.
  if (bytes.size() < kPluginStateHeaderBytes)
    return std::unexpected(PluginStateError::make(K::BufferTooShort));
  if (!std::equal(expected_magic.begin(), expected_magic.end(), bytes.begin(),
                  [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
    return std::unexpected(PluginStateError::make(K::MagicMismatch));
  }
  const auto version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  // 1..highest in one unsigned comparison: version 0 wraps to 65535.
  if (static_cast<std::uint16_t>(version - 1) >= highest_version) {
    return std::unexpected(PluginStateError::make(K::UnsupportedVersion, version));
  }
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  const std::uint32_t length =
      static_cast<std::uint32_t>(bytes[6]) | (static_cast<std::uint32_t>(bytes[7]) << 8) |
      (static_cast<std::uint32_t>(bytes[8]) << 16) | (static_cast<std::uint32_t>(bytes[9]) << 24);
  if (length > kMaxPluginStatePayload)
    return std::unexpected(PluginStateError::make(K::PayloadTooLarge));
  // The subtraction can't wrap, because the buffer is known to hold a header. With 5 bytes after
  // the header and a length of 6, the payload is truncated.
  if (bytes.size() - kPluginStateHeaderBytes < length) {
    return std::unexpected(PluginStateError::make(K::PayloadTruncated));
  }
  // The view borrows the caller's buffer and ends at the stated length, so bytes after the payload
  // are ignored.
  const std::string_view payload(
      reinterpret_cast<const char*>(bytes.data()) + kPluginStateHeaderBytes, length);
  auto value = base::json::parse(payload);
  if (!value) return std::unexpected(PluginStateError::make(K::Codec, 0, value.error().text()));
  return std::move(*value);
}

}  // namespace vst3
