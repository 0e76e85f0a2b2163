/*
 * Finds an ONNX Runtime library, binds it and builds the pitch detector on top of it.
 * create_pitch_detector calls resolve_pitch_runtime, which turns the configuration and search
 * places into a request through pitch_runtime_lookup and loads the file that is found. The places
 * are passed in as plain data, so the environment is read only when RuntimeSearchPlaces::current
 * gathers them. Failures travel up as text and become an EngineError in the last step.
 */
#include "ludmark/api/pluginoutput/pitch_runtime.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "onnx/runtime_binding.h"
#include "onnx/runtime_locator.h"
#include "pitch/contour/swift_f0_detector.h"

namespace ludmark {
namespace {

// The runtime folders under each base, in order ("" is the base itself): the
// resources folder, a bundle's Resources folder, the program's folder and the
// user's "ludmark" folder.
constexpr std::string_view kResourceFolders[] = {"models/onnxruntime", "onnxruntime", ""};
constexpr std::string_view kBundleFolders[] = {"resources/models/onnxruntime",
                                               "resources/onnxruntime", "models/onnxruntime",
                                               "onnxruntime", ""};
constexpr std::string_view kProgramFolders[] = {"", "lib", "resources/models/onnxruntime",
                                                "resources/onnxruntime"};
constexpr std::string_view kUserFolders[] = {"models/onnxruntime", "onnxruntime"};

constexpr const char* kSupplyHint =
    ". Supply an ONNX Runtime library via swift_f0.onnx_runtime or --ort-library.";

// A variable that is set but empty yields an empty string, not nullopt. The text is copied because
// a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

// Takes one snapshot of the process's surroundings; places that do not exist stay empty and are
// skipped by the lookup.
RuntimeSearchPlaces RuntimeSearchPlaces::current() {
  RuntimeSearchPlaces places;
  places.ort_dylib_path = environment("ORT_DYLIB_PATH");
  if (auto resources = environment("LUDMARK_RESOURCES")) places.resources = *resources;
  places.executable_folder = base::running_executable_folder();
  places.config_home = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  places.bundle_resources = base::own_bundle_resources();
  return places;
}

onnx::RuntimeLookup pitch_runtime_lookup(const EngineConfig& config,
                                         const RuntimeSearchPlaces& places) {
  onnx::RuntimeLookup lookup;
  // An explicit choice ends the search: the configured path wins over ORT_DYLIB_PATH, and with
  // either one no folder is added.
  if (config.onnx_runtime) return std::move(lookup).with_library_path(*config.onnx_runtime);
  if (places.ort_dylib_path) return std::move(lookup).with_library_text(*places.ort_dylib_path);
  onnx::RuntimeRequest& request = lookup.request;
  if (places.resources) onnx::add_runtime_folders(request, *places.resources, kResourceFolders);
  // Inside a host the executable is the host's: the plug-in's own library lies in
  // its bundle, found from the module's path.
  if (places.bundle_resources)
    onnx::add_runtime_folders(request, *places.bundle_resources, kBundleFolders);
  if (const auto& e = places.executable_folder) {
    // The parent of a root folder is the root itself, so it has no sibling to search. For
    // /opt/app/bin this adds /opt/app/Resources.
    if (e->has_parent_path() && e->parent_path() != *e)
      onnx::add_runtime_folders(request, e->parent_path() / "Resources", kBundleFolders);
    onnx::add_runtime_folders(request, *e, kProgramFolders);
  }
  if (places.config_home)
    onnx::add_runtime_folders(request, *places.config_home / "ludmark", kUserFolders);
  return lookup;
}

std::expected<std::filesystem::path, std::string> resolve_pitch_runtime(
    const EngineConfig& config, const RuntimeSearchPlaces& places, onnx::RuntimeBinding& binding) {
  auto found = onnx::locate_runtime_library(pitch_runtime_lookup(config, places).request);
  if (!found) {
    const onnx::ModelRuntimeError& e = found.error();
    // Only a plain "not found" gets the friendlier sentence below; other failures reach the caller
    // with their own message.
    if (e.kind != onnx::ModelRuntimeError::Kind::NotFound)
      return std::unexpected(e.message + kSupplyHint);
    // The tried files go to the log; the user reads where the library belongs.
    onnx::log_runtime_search("ludmark", e.message + kSupplyHint);
    return std::unexpected(onnx::runtime_missing_sentence(places.bundle_resources.has_value()));
  }
  // Bind exactly the file found: measured and loaded through one descriptor.
  onnx::RuntimeRequest request;
  request.explicit_path = *found;
  auto loaded = binding.load_verified_runtime(request);
  if (!loaded) return std::unexpected(onnx::error_text(loaded.error()));
  return *loaded;
}

// The runtime must be resolved before binding.runtime() is asked for, since resolving is what
// loads it into the binding.
std::expected<std::shared_ptr<const pitch::ContourDetector>, EngineError> create_pitch_detector(
    const EngineConfig& config, const RuntimeSearchPlaces& places, onnx::RuntimeBinding& binding) {
  auto resolved = resolve_pitch_runtime(config, places, binding);
  if (!resolved)
    return std::unexpected(
        EngineError(pitch::PitchAnalysisError::model_unavailable(std::move(resolved.error()))));
  const onnx::Runtime* runtime = binding.runtime();
  if (runtime == nullptr)
    return std::unexpected(EngineError(
        pitch::PitchAnalysisError::model_unavailable("ONNX Runtime library is not bound")));
  auto session = pitch::SwiftF0Detector::create(
      *runtime, config.model_path,
      static_cast<int>(std::min<std::uint64_t>(config.cpu_threads, 65)));
  if (!session) {
    // Cancellation keeps its own error, so callers can tell it from a model that failed to load.
    if (session.error().kind == pitch::PitchAnalysisError::Kind::Cancelled)
      return std::unexpected(EngineError::cancelled());
    return std::unexpected(EngineError(std::move(session.error())));
  }
  return std::shared_ptr<const pitch::ContourDetector>(std::move(*session));
}

}  // namespace ludmark
