#pragma once
// The saved state on the host's byte stream: a 32-bit little-endian payload
// length N (at most kMaxStateBlobBytes, 2 MiB), then the N payload bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tamblin/plugin_state_blob.h"
#include "vst3/abi/stream.h"

namespace tamblin::plugin {

// Stream null or a payload above the limit: kInvalidArgument with nothing
// written. Otherwise the length, then the payload; kResultOk when both went
// through completely, else kResultFalse (what was written stays written).
// [ui thread]
vst3::abi::tresult write_state_payload(vst3::abi::IBStream* stream,
                                       std::span<const std::uint8_t> payload);

// The payload, or nothing when the stream is null, a read fails or the length
// is above the limit. [ui thread]
std::optional<std::vector<std::uint8_t>> read_state_payload(vst3::abi::IBStream* stream);

}  // namespace tamblin::plugin
