#pragma once
// The process's one exact ONNX Runtime library. The first bind latches the
// library's path and loads it; once loaded, only the very same identity is
// accepted again, and every other library is refused for the rest of the
// process. The whole bind, library load included, runs under one lock, so
// concurrent binders are serialised and the library is loaded once.
// [worker]

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "onnx/model_runtime_error.h"
#include "onnx/runtime_identity.h"

namespace onnx {

class Runtime;

class RuntimeBinding {
 public:
  // The process-wide binding used by every product.
  static RuntimeBinding& process();

  // A separate binding (tests). Its runtime, and the sessions made on it, must
  // not outlive it; the libraries it loads stay loaded for the process's life.
  RuntimeBinding();
  ~RuntimeBinding();
  RuntimeBinding(const RuntimeBinding&) = delete;
  RuntimeBinding& operator=(const RuntimeBinding&) = delete;

  // Binds `identity` without measuring the file again.
  std::expected<void, ModelRuntimeError> bind_runtime_identity(const RuntimeIdentity& identity);
  // Verifies the file against `identity`, then binds exactly the file that was
  // verified (the same open file is loaded, not the path looked up again).
  std::expected<void, ModelRuntimeError> bind_exact_onnx_runtime(const RuntimeIdentity& identity);
  // Locates, measures and binds; returns the located path.
  std::expected<std::filesystem::path, ModelRuntimeError> load_verified_runtime(
      const RuntimeRequest& request);

  // The loaded runtime once a bind succeeded, else null. The process-wide
  // binding's runtime lives until the process ends.
  const Runtime* runtime() const;
  std::optional<RuntimeIdentity> bound_identity() const;
  std::optional<std::filesystem::path> latched_path() const;

 private:
  std::expected<void, ModelRuntimeError> bind(const RuntimeIdentity& identity, int verified_fd);

  mutable std::mutex mutex_;
  bool poisoned_ = false;                                           // guarded by mutex_
  std::optional<RuntimeIdentity> bound_;                            // guarded by mutex_
  std::optional<std::filesystem::path> latched_;                    // guarded by mutex_
  std::unique_ptr<const Runtime> runtime_;  // guarded by mutex_
  std::set<std::pair<unsigned long, unsigned long>> loaded_files_;  // (device, inode) we loaded
};

// The process-wide forms of the operations above.
std::expected<void, ModelRuntimeError> bind_runtime_identity(const RuntimeIdentity& identity);
std::expected<void, ModelRuntimeError> bind_exact_onnx_runtime(const RuntimeIdentity& identity);
std::expected<std::filesystem::path, ModelRuntimeError> load_verified_runtime(
    const RuntimeRequest& request);
// The process's bound runtime, or null before the first successful bind.
const Runtime* bound_runtime();

}  // namespace onnx
