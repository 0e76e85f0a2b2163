/*
 * Turns two build-time macros into an optional size and digest pin; an empty digest macro yields
 * no pin.
 */
#include "onnx/pinned_runtime.h"

namespace onnx {

std::optional<PinnedFile> pinned_runtime() noexcept {
  constexpr std::string_view sha256 = ONNX_PINNED_RUNTIME_SHA256;
  constexpr std::uint64_t bytes = ONNX_PINNED_RUNTIME_BYTES;
  if constexpr (sha256.empty()) {
    return std::nullopt;
  } else {
    return PinnedFile{bytes, sha256};
  }
}

}  // namespace onnx
