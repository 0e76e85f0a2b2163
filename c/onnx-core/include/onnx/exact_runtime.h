#pragma once
// The names the separation runtime and the engines use for locating and
// binding the one ONNX Runtime library: aliases of the binding in
// runtime_identity.h and runtime_binding.h, nothing more. [worker]

#include <expected>
#include <filesystem>
#include <vector>

#include "onnx/model_runtime_error.h"
#include "onnx/runtime_binding.h"
#include "onnx/runtime_identity.h"

namespace onnx {

// Ordered search roots (no two equal) and an optional explicit library file.
using OrtRuntimeLocation = RuntimeRequest;
// The pinned library: canonical path, size in bytes, lowercase SHA-256.
using ExactRuntime = RuntimeIdentity;

inline void add_runtime_root(OrtRuntimeLocation& location, const std::filesystem::path& folder) {
  location.add_search_dir(folder);
}

// "linux-x64/libonnxruntime.so.1", then "libonnxruntime.so.1", under `root`.
inline std::vector<std::filesystem::path> onnx_runtime_candidates(
    const std::filesystem::path& root) {
  return runtime_platform_candidates(root);
}

// The library path, or Unavailable carrying the locator's text.
inline std::expected<std::filesystem::path, ModelRuntimeError> locate_onnx_runtime(
    const OrtRuntimeLocation& location) {
  return locate_runtime_library(location);
}

// Checks the file against `exact`, then binds it to the process (once).
inline std::expected<void, ModelRuntimeError> bind_exact_runtime(const ExactRuntime& exact) {
  return bind_exact_onnx_runtime(exact);
}

// Locates, pins and binds; gives the library path.
inline std::expected<std::filesystem::path, ModelRuntimeError> resolve_and_bind_runtime(
    const OrtRuntimeLocation& location) {
  return load_verified_runtime(location);
}

}  // namespace onnx
