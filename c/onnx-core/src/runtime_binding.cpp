#include "onnx/runtime_binding.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "file_util.h"
#include "onnx/session.h"
#include "runtime_identity_internal.h"
#include "runtime_impl.h"

namespace onnx {
namespace {

ModelRuntimeError unavailable(std::string message) {
  return ModelRuntimeError::unavailable(std::move(message));
}

struct LoadOutcome {
  std::unique_ptr<const Runtime> runtime;
  bool created = false;  // false: the library was already in the process, put there by others
};

// The runtime's usage reporting stays off: the variable it reads is set for the
// creation of the environment alone and then put back as it was, so the host's
// environment ends as it began (nothing but the runtime reads that name). The
// trap: setenv is not safe against a getenv running at that moment on another of
// the host's threads; it happens once per process, at the first model load,
// under the binding's lock. [worker]
class TelemetryOffWhileCreating {
 public:
  TelemetryOffWhileCreating() {
    if (const char* before = std::getenv(ort::kTelemetryOffVariable)) before_ = before;
    ::setenv(ort::kTelemetryOffVariable, "1", 1);
  }
  ~TelemetryOffWhileCreating() {
    if (before_) {
      ::setenv(ort::kTelemetryOffVariable, before_->c_str(), 1);
    } else {
      ::unsetenv(ort::kTelemetryOffVariable);
    }
  }
  TelemetryOffWhileCreating(const TelemetryOffWhileCreating&) = delete;
  TelemetryOffWhileCreating& operator=(const TelemetryOffWhileCreating&) = delete;

 private:
  std::optional<std::string> before_;
};

// Creates the process's environment (usage reporting off) and the memory
// description of caller-owned inputs; on failure nothing is left behind.
std::expected<void, std::string> start_environment(Runtime::Impl& impl) {
  {
    const TelemetryOffWhileCreating telemetry_off;
    if (auto message =
            impl.take_error(impl.api.CreateEnv(ort::kLoggingLevelWarning, "orvath", &impl.env));
        !message.empty()) {
      return std::unexpected(std::move(message));
    }
  }
  if (auto message = impl.take_error(impl.api.DisableTelemetryEvents(impl.env)); !message.empty()) {
    impl.api.ReleaseEnv(impl.env);
    return std::unexpected(std::move(message));
  }
  if (auto message = impl.take_error(impl.api.CreateCpuMemoryInfo(
          ort::kArenaAllocator, ort::kMemTypeDefault, &impl.cpu_memory));
      !message.empty()) {
    impl.api.ReleaseEnv(impl.env);
    return std::unexpected(std::move(message));
  }
  return {};
}

// Loads the library through the open descriptor `fd` (via its /proc/self/fd
// name), so the file loaded is the file that was checked, whatever happens to
// the path meanwhile. Loaded files are remembered in `loaded_files` by
// device and inode; their descriptors stay open, so their /proc/self/fd names
// are never reused for another file while the loader's record of them lives.
std::expected<LoadOutcome, std::string> load_exact_library(
    detail::UniqueFd fd, std::set<std::pair<unsigned long, unsigned long>>& loaded_files) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(std::strerror(errno));
  const std::pair<unsigned long, unsigned long> file_id{static_cast<unsigned long>(st.st_dev),
                                                        static_cast<unsigned long>(st.st_ino)};
  const std::string fd_path = fmt::format("/proc/self/fd/{}", fd.get());

  // Already mapped into the process, by code that did not come through here?
  // Then its runtime may have been started outside this boundary.
  if (void* resident = ::dlopen(fd_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    ::dlclose(resident);
    if (!loaded_files.contains(file_id)) return LoadOutcome{nullptr, false};
  }

  void* library = ::dlopen(fd_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return std::unexpected(why ? std::string(why) : std::string("dlopen failed"));
  }
  loaded_files.insert(file_id);
  (void)fd.release();  // see above: the name must stay bound to this file

  auto get_base =
      reinterpret_cast<ort::GetApiBaseFunction>(::dlsym(library, ort::kGetApiBaseSymbol));
  if (!get_base) return std::unexpected(fmt::format("{} is not exported", ort::kGetApiBaseSymbol));
  const ort::OrtApiBase* base = get_base();
  if (!base || !base->GetApi) return std::unexpected("the library returned no API base");
  const char* version = base->GetVersionString ? base->GetVersionString() : nullptr;
  const ort::GenericFunction* table = base->GetApi(ort::kApiVersion);
  if (!table) {
    return std::unexpected(fmt::format("the library (version {}) does not offer API version {}",
                                       version ? version : "unknown", ort::kApiVersion));
  }

  auto impl = std::make_unique<Runtime::Impl>();
  impl->library = library;
  impl->api = ort::read_functions(table);
  impl->version = version ? version : "";
  if (auto started = start_environment(*impl); !started) return std::unexpected(started.error());
  return LoadOutcome{std::make_unique<const Runtime>(std::move(impl)), true};
}

}  // namespace

RuntimeBinding::RuntimeBinding() = default;
RuntimeBinding::~RuntimeBinding() = default;

RuntimeBinding& RuntimeBinding::process() {
  static RuntimeBinding* binding = new RuntimeBinding();  // never destroyed
  return *binding;
}

std::expected<void, ModelRuntimeError> RuntimeBinding::bind(const RuntimeIdentity& identity,
                                                            int verified_fd) {
  detail::UniqueFd fd(verified_fd);
  std::lock_guard lock(mutex_);
  if (poisoned_)
    return std::unexpected(unavailable("exact ONNX Runtime ownership lock was poisoned"));
  try {
    if (bound_) {
      if (bound_->bytes == identity.bytes && bound_->path == identity.path &&
          bound_->sha256 == identity.sha256) {
        return {};
      }
      return std::unexpected(unavailable(
          fmt::format("ONNX Runtime is already bound to {}; refusing different exact library {}",
                      bound_->path.string(), identity.path.string())));
    }
    if (!latched_) {
      latched_ = identity.path;
    } else if (*latched_ != identity.path) {
      return std::unexpected(unavailable(fmt::format(
          "ONNX Runtime library path is already latched to {}; refusing different exact library {}",
          latched_->string(), identity.path.string())));
    }

    const std::string path = identity.path.string();
    std::expected<LoadOutcome, std::string> loaded;
    try {
      if (!fd) {
        auto opened = detail::open_read(identity.path);
        if (!opened) {
          loaded = std::unexpected(opened.error().message());
        } else {
          fd = std::move(*opened);
        }
      }
      if (fd) loaded = load_exact_library(std::move(fd), loaded_files_);
    } catch (const std::exception& e) {
      return std::unexpected(unavailable(
          fmt::format("ONNX Runtime panicked while loading exact library {}: {}", path, e.what())));
    } catch (...) {
      return std::unexpected(unavailable(fmt::format(
          "ONNX Runtime panicked while loading exact library {}: non-string panic payload", path)));
    }
    if (!loaded) {
      return std::unexpected(unavailable(
          fmt::format("ONNX Runtime failed to load exact library {}: {}", path, loaded.error())));
    }
    if (!loaded->created) {
      return std::unexpected(unavailable(fmt::format(
          "ONNX Runtime was initialized outside the exact runtime boundary before {}", path)));
    }
    bound_ = identity;
    runtime_ = std::move(loaded->runtime);
    return {};
  } catch (...) {
    // The binding's state may be half-updated: refuse every later bind.
    poisoned_ = true;
    return std::unexpected(unavailable("exact ONNX Runtime ownership lock was poisoned"));
  }
}

std::expected<void, ModelRuntimeError> RuntimeBinding::bind_runtime_identity(
    const RuntimeIdentity& identity) {
  return bind(identity, -1);
}

std::expected<void, ModelRuntimeError> RuntimeBinding::bind_exact_onnx_runtime(
    const RuntimeIdentity& identity) {
  auto fd = detail::verify_open(identity);
  if (!fd) return std::unexpected(std::move(fd.error()));
  return bind(identity, fd->release());
}

std::expected<std::filesystem::path, ModelRuntimeError> RuntimeBinding::load_verified_runtime(
    const RuntimeRequest& request) {
  auto located = locate_runtime_library(request);
  if (!located) return std::unexpected(std::move(located.error()));
  auto identity = RuntimeIdentity::measure(*located);
  if (!identity) return std::unexpected(std::move(identity.error()));
  if (auto bound = bind_exact_onnx_runtime(*identity); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return std::move(*located);
}

const Runtime* RuntimeBinding::runtime() const {
  std::lock_guard lock(mutex_);
  return runtime_.get();
}

std::optional<RuntimeIdentity> RuntimeBinding::bound_identity() const {
  std::lock_guard lock(mutex_);
  return bound_;
}

std::optional<std::filesystem::path> RuntimeBinding::latched_path() const {
  std::lock_guard lock(mutex_);
  return latched_;
}

std::expected<void, ModelRuntimeError> bind_runtime_identity(const RuntimeIdentity& identity) {
  return RuntimeBinding::process().bind_runtime_identity(identity);
}

std::expected<void, ModelRuntimeError> bind_exact_onnx_runtime(const RuntimeIdentity& identity) {
  return RuntimeBinding::process().bind_exact_onnx_runtime(identity);
}

std::expected<std::filesystem::path, ModelRuntimeError> load_verified_runtime(
    const RuntimeRequest& request) {
  return RuntimeBinding::process().load_verified_runtime(request);
}

const Runtime* bound_runtime() {
  return RuntimeBinding::process().runtime();
}

}  // namespace onnx
