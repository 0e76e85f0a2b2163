/*
 * Builds the ordered list of folders that may hold resources, and finds the models and the ONNX
 * runtime in them. resource_roots decides the order, and callers pass its result to the locate and
 * find functions. Several of those replace a lower-level failure with a sentence meant for the
 * user.
 */
#include "dovrel/infra/resource_locator.h"

#include <algorithm>
#include <cstdlib>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "demix/model_spec.h"
#include "onnx/model_search.h"
#include "onnx/packed_model.h"
#include "onnx/runtime_locator.h"
#include "pitch/transcription/basic_pitch.h"

namespace dovrel {

namespace fs = std::filesystem;

// Order is precedence: the environment variable, the bundle, the executable's surroundings, the
// user's folders, then the system data folders. Entries are candidates that are not checked for
// existence, and duplicates are possible.
std::vector<fs::path> resource_roots(const std::optional<fs::path>& bundle_resources) {
  std::vector<fs::path> roots;
  if (const char* v = std::getenv("DOVREL_RESOURCES")) roots.emplace_back(v);
  // Inside a host the executable is the host's: the plug-in's own files lie in its
  // bundle, found from the module's path.
  if (bundle_resources) {
    roots.push_back(*bundle_resources / "resources");
    roots.push_back(*bundle_resources);
  }
  if (const auto d = base::running_executable_folder()) {
    roots.push_back(*d / "resources");
    roots.push_back(*d);
    // Skips a filesystem root, which has no separate parent. For an executable in
    // X.app/Contents/MacOS this adds Contents/Resources/resources and Contents/Resources, the
    // macOS bundle layout.
    if (d->has_relative_path() && d->parent_path() != *d) {
      roots.push_back(d->parent_path() / "Resources" / "resources");
      roots.push_back(d->parent_path() / "Resources");
    }
  }
  if (const auto config = base::xdg_base_dir("XDG_CONFIG_HOME", ".config")) {
    roots.push_back(*config / "dovrel");
  }
  if (const auto data = base::xdg_base_dir("XDG_DATA_HOME", ".local/share")) {
    roots.push_back(*data / "dovrel" / "resources");
  }
  // An unset variable must become nullopt, because building a string_view from a null pointer is
  // undefined.
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  for (const fs::path& dir :
       base::xdg_data_dirs(dirs ? std::optional<std::string_view>(dirs) : std::nullopt)) {
    roots.push_back(dir / "dovrel" / "resources");
  }
  return roots;
}

// Both files must be present, so a half-installed folder does not count as a hit. Just the
// classifier's path is returned, and it may name a packed variant.
std::optional<fs::path> chord_model_in_folder(const fs::path& folder) {
  const auto classifier = onnx::find_model_or_packed_variant(folder / "btc-170-log-cqt.onnx");
  const auto front_end = onnx::find_model_or_packed_variant(folder / "btc-170-cqt.onnx");
  if (classifier && front_end) return classifier;
  return std::nullopt;
}

std::optional<fs::path> find_chord_model(const std::vector<fs::path>& roots) {
  // Roots form the outer loop, so "btc-170" under an earlier root wins over "models/btc-170" under
  // a later one.
  for (const fs::path& root : roots) {
    for (const char* folder : {"models/btc-170", "btc-170"}) {
      if (auto hit = chord_model_in_folder(root / folder)) return hit;
    }
  }
  return std::nullopt;
}

std::expected<fs::path, std::string> locate_basic_pitch_model(const std::vector<fs::path>& roots,
                                                              const std::string& trusted_digest) {
  // An empty digest turns the search off, and the caller gets the same message as when no file is
  // found.
  if (!trusted_digest.empty()) {
    if (auto found = pitch::find_model_file(roots, pitch::basic_pitch_candidates(),
                                            pitch::model_file_extensions())) {
      return std::move(*found);
    }
  }
  return std::unexpected(
      "Basic Pitch ONNX model is not available in the explicitly configured model paths.");
}

std::string basic_pitch_ready_text() {
  return "Basic Pitch ONNX model is ready (SHA-256 " +
         pitch::configured_basic_pitch_identity().sha256 + ").";
}

std::expected<fs::path, std::string> locate_separation_model(const std::vector<fs::path>& roots) {
  // The detail of a failed lookup is replaced by advice that also names the alternative for solo
  // recordings.
  auto found = demix::locate_separation_model({std::nullopt, roots});
  if (!found) {
    return std::unexpected(
        "Piano separation requires the local separation model. Choose Keyboard recording for a "
        "solo take.");
  }
  return std::move(*found);
}

namespace {

// The runtime folders under each resource root, in this order.
constexpr std::string_view kRuntimeFolders[] = {"onnxruntime", "models/onnxruntime"};

}  // namespace

// The request serves just as a container for add_root_runtime_folders to fill; its folder list is
// then moved out.
std::vector<fs::path> runtime_folders(const std::vector<fs::path>& roots) {
  onnx::RuntimeRequest request;
  onnx::add_root_runtime_folders(request, roots, kRuntimeFolders);
  return std::move(request.search_dirs);
}

std::expected<onnx::RuntimeIdentity, onnx::ModelRuntimeError> find_onnx_runtime(
    const std::vector<fs::path>& roots) {
  onnx::RuntimeRequest request = onnx::RuntimeRequest::from_environment();
  // Replaces any search folders taken from the environment with those derived from roots; the
  // request's other settings stay as from_environment left them.
  request.search_dirs = runtime_folders(roots);
  return onnx::locate_pinned_runtime(request);
}

// in_bundle affects the wording of the failure message, not where the runtime is searched for.
std::expected<onnx::RuntimeIdentity, std::string> locate_onnx_runtime(
    const std::vector<fs::path>& roots, bool in_bundle) {
  auto found = find_onnx_runtime(roots);
  if (!found) {
    return std::unexpected(onnx::runtime_failure_text(
        found.error(), onnx::runtime_missing_sentence(in_bundle), "dovrel"));
  }
  return std::move(*found);
}

}  // namespace dovrel
