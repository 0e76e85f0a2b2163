#pragma once
// A saved state on the host's byte stream: a 32-bit little-endian payload length
// N (at most the product's limit), then the N payload bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3/abi/stream.h"

namespace vst3::abi {

// Stream null or a payload above `max_bytes`: kInvalidArgument with nothing
// written. Otherwise the length, then the payload; kResultOk when both went
// through completely, else kResultFalse (what was written stays written).
// [ui thread]
tresult write_state_payload(IBStream* stream, std::span<const std::uint8_t> payload,
                            std::size_t max_bytes);

// The payload, or nothing when the stream is null, a read fails or the length is
// above `max_bytes` (refused before any payload byte is read). [ui thread]
std::optional<std::vector<std::uint8_t>> read_state_payload(IBStream* stream,
                                                            std::size_t max_bytes);

}  // namespace vst3::abi
