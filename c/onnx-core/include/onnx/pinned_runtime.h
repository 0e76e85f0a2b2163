#pragma once
// The ONNX Runtime build this program trusts when it finds a library by
// searching folders (an explicit library path is trusted as given). Fixed at
// build time from the identities file; absent when the build names none.
// [any thread]

#include <cstdint>
#include <optional>
#include <string_view>

namespace onnx {

struct PinnedFile {
  std::uint64_t bytes = 0;
  std::string_view sha256;  // 64 lowercase hexadecimal digits
};

std::optional<PinnedFile> pinned_runtime() noexcept;

}  // namespace onnx
