#pragma once
// Where the pitch plug-in finds the ONNX Runtime library for its neural pitch
// model, and the opening of that model. Users supply their own runtime, so the
// file found is measured and loaded through one descriptor, never pinned to a
// fixed identity. Nothing is cached on failure: the next request searches again.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "onnx/runtime_lookup.h"
#include "pitch/contour/contour_detector.h"

namespace onnx {
class RuntimeBinding;
}

namespace ludmark {

// The places the search depends on besides the configuration.
struct RuntimeSearchPlaces {
  std::optional<std::string> ort_dylib_path;               // ORT_DYLIB_PATH
  std::optional<std::filesystem::path> resources;          // LUDMARK_RESOURCES
  std::optional<std::filesystem::path> executable_folder;  // the host program's folder
  std::optional<std::filesystem::path> config_home;        // the user's configuration folder
  std::optional<std::filesystem::path> bundle_resources;   // the plug-in's Contents/Resources

  // Read from the environment and the running process. [any thread]
  static RuntimeSearchPlaces current();
};

// The lookup in its fixed order: the configured library alone; else
// ORT_DYLIB_PATH alone; else the resource folders, the plug-in's own bundle, the
// host's bundle and program folders, then the user's "ludmark" folder, each
// listed once. [any thread]
onnx::RuntimeLookup pitch_runtime_lookup(const EngineConfig& config,
                                         const RuntimeSearchPlaces& places);

// The library file found, verified and bound on `binding`, or the text for the
// user: a search that found no library is one sentence naming the folder a
// packager fills (the tried files and the hint on where to supply a library go to
// the log); a missing configured library carries the hint. [worker]
std::expected<std::filesystem::path, std::string> resolve_pitch_runtime(
    const EngineConfig& config, const RuntimeSearchPlaces& places, onnx::RuntimeBinding& binding);

// Resolves the runtime and opens the SwiftF0 session with the configured model
// and thread count. A failed resolution is the pitch analysis's "pitch model
// unavailable: " error; a cancelled session is `EngineError::cancelled`. [worker]
std::expected<std::shared_ptr<const pitch::ContourDetector>, EngineError> create_pitch_detector(
    const EngineConfig& config, const RuntimeSearchPlaces& places, onnx::RuntimeBinding& binding);

}  // namespace ludmark
