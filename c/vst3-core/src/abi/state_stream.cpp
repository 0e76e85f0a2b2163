/*
 * Stores a state payload in a host stream as a four-byte length followed by the bytes, and reads
 * the same layout back. Both directions apply the caller's size limit. A write that fails midway
 * does not take back what already reached the stream.
 */
#include "vst3/abi/state_stream.h"

#include <limits>

namespace vst3::abi {

tresult write_state_payload(IBStream* stream, std::span<const std::uint8_t> payload,
                            std::size_t max_bytes) {
  if (stream == nullptr || payload.size() > max_bytes ||
      payload.size() > std::numeric_limits<std::uint32_t>::max())
    return kInvalidArgument;
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Low byte first on every machine: 300 bytes (0x12C) is written as 2C 01 00 00.
  const std::uint8_t length[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 24)};
  if (!stream_write_all(stream, length, sizeof length)) return kResultFalse;
  if (!stream_write_all(stream, payload.data(), payload.size())) return kResultFalse;
  return kResultOk;
}

std::optional<std::vector<std::uint8_t>> read_state_payload(IBStream* stream,
                                                            std::size_t max_bytes) {
  if (stream == nullptr) return std::nullopt;
  std::uint8_t length[4] = {};
  if (!stream_read_exact(stream, length, sizeof length)) return std::nullopt;
  const std::uint32_t n = std::uint32_t{length[0]} | std::uint32_t{length[1]} << 8 |
                          std::uint32_t{length[2]} << 16 | std::uint32_t{length[3]} << 24;
  // Checked before the allocation, so a damaged length cannot claim memory beyond the limit.
  if (n > max_bytes) return std::nullopt;
  std::vector<std::uint8_t> payload(n);
  if (!stream_read_exact(stream, payload.data(), payload.size())) return std::nullopt;
  return payload;
}

}  // namespace vst3::abi
