/*
 * Finds the model files and the ONNX runtime that a transcription needs. A list of resource roots
 * is built first, from the plug-in bundle, the environment, the executable's folder and the XDG
 * data folders. Each model is then looked up, at its explicit path first and under the roots after
 * that. The runtime comes last, because its search starts from the folder of the model that was
 * found. Basic Pitch and the runtime are required, while CREPE may be absent.
 */
#include "grumbolt/service/transcribe/model_paths.h"

#include <cstdlib>
#include <string_view>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "onnx/model_search.h"
#include "onnx/runtime_locator.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/crepe.h"

namespace grumbolt {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBasicPitchMissing =
    "Basic Pitch ONNX model is not available in the explicitly configured model paths.";
constexpr std::string_view kCrepeMissing =
    "CREPE full ONNX v1.1.0 is not available in the explicitly configured model paths.";
// The longer form fits a root that holds a models folder, the shorter one a root that is itself a
// models folder, such as resources/models below.
constexpr std::string_view kCrepeCandidates[] = {"models/crepe-onnx/full.onnx",
                                                 "crepe-onnx/full.onnx"};
constexpr std::string_view kCrepeExtensions[] = {"onnx"};
// Beside the model and each of its ancestors; under a root the root itself follows.
constexpr std::string_view kModelRuntimeFolders[] = {"models/onnxruntime", "onnxruntime"};
constexpr std::string_view kRootRuntimeFolders[] = {"models/onnxruntime", "onnxruntime", ""};
constexpr std::string_view kLogProduct = "grumbolt";

// Unset gives nullopt, but a variable set to an empty string gives an empty path that counts as
// present.
std::optional<fs::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return fs::path(value);
}

// The explicit file when it exists with an allowed extension, else the first
// candidate under the roots.
std::optional<fs::path> find_model(const ModelSearch& search,
                                   std::span<const std::string_view> candidates,
                                   std::span<const std::string_view> extensions) {
  if (search.explicit_path) {
    const fs::path folder = search.explicit_path->parent_path();
    const std::string name = search.explicit_path->filename().string();
    // The explicit file goes through the same lookup as the others, with its folder as the one
    // root and its name as the one candidate. The view points into name, which must outlive the
    // call.
    const std::string_view only[] = {name};
    // An empty path, or one that ends in a slash, has no file name and goes straight to the roots.
    if (!name.empty()) {
      if (pitch::find_model_file(std::span(&folder, 1), only, extensions)) {
        return *search.explicit_path;
      }
    }
  }
  // An explicit path that fails the lookup is no error by itself; the roots still get their turn.
  return pitch::find_model_file(search.roots, candidates, extensions);
}

// Starts out as the missing status and changes message, path and flag together, so available is
// true exactly when path is set.
ModelStatus status(std::string model_id, std::optional<fs::path> path, std::string ready,
                   std::string_view missing) {
  ModelStatus s{"onnx", std::move(model_id), std::string(missing), std::nullopt, false};
  if (path) {
    s.message = std::move(ready);
    s.path = std::move(path);
    s.available = true;
  }
  return s;
}

}  // namespace

// Lists the roots in order of preference, since find_model takes the first match: bundle,
// GRUMBOLT_RESOURCES, executable folder, then the per-user and machine-wide data folders. Nothing
// here checks that a folder exists.
std::vector<fs::path> resource_roots(const std::optional<fs::path>& bundle_resources) {
  std::vector<fs::path> roots;
  const auto add = [&](fs::path p) {
    // Drops a path only when it equals the one added just before; a repeat further back stays in
    // the list.
    if (roots.empty() || roots.back() != p) roots.push_back(std::move(p));
  };
  // Inside a host the executable is the host's: the plug-in's own files lie in its
  // bundle, found from the module's path, wherever the bundle was copied.
  if (bundle_resources) {
    add(*bundle_resources / "resources");
    add(*bundle_resources);
  }
  if (auto v = environment_path("GRUMBOLT_RESOURCES")) add(std::move(*v));
  if (const auto e = base::running_executable_folder()) {
    add(*e / "resources");
    add(*e / "resources/models");
    add(*e);
    // Also looks in the Resources folder next to the executable's own: /opt/app/bin gives
    // /opt/app/Resources. The test skips this at a file system root, which has no parent to step
    // up to.
    if (e->has_relative_path() && e->parent_path() != *e) {
      const fs::path r = e->parent_path() / "Resources";
      add(r / "resources");
      add(r / "resources/models");
      add(r);
    }
  }
  // The XDG data home stands for the per-user program folder, the XDG data folders
  // for the machine-wide one.
  if (const auto home = base::xdg_base_dir("XDG_DATA_HOME", ".local/share")) {
    add(*home / "Grumbolt/resources");
  }
  // getenv may return null, and a string_view must not be built from that, so an unset variable is
  // passed on as nullopt and stays distinct from an empty one.
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  for (const fs::path& d :
       base::xdg_data_dirs(dirs ? std::optional<std::string_view>(dirs) : std::nullopt)) {
    add(d / "Grumbolt/resources");
  }
  return roots;
}

TrustedModels TrustedModels::configured() {
  return {pitch::configured_basic_pitch_identity(), pitch::configured_crepe_identity()};
}

ModelStatus resolve_basic_pitch_model(const ModelSearch& search,
                                      const pitch::ModelFileIdentity& trusted) {
  std::optional<fs::path> path;
  // Without a configured digest the search is skipped and the model is reported missing, even when
  // a file lies under a root.
  if (!trusted.sha256.empty()) {
    path = find_model(search, pitch::basic_pitch_candidates(), pitch::model_file_extensions());
  }
  return status("basic-pitch-onnx", std::move(path),
                "Basic Pitch ONNX model is ready (SHA-256 " + trusted.sha256 + ").",
                kBasicPitchMissing);
}

ModelStatus resolve_crepe_model(const ModelSearch& search,
                                const pitch::ModelFileIdentity& trusted) {
  std::optional<fs::path> path;
  // The same rule as for Basic Pitch: no digest, no search.
  if (!trusted.sha256.empty()) path = find_model(search, kCrepeCandidates, kCrepeExtensions);
  return status("crepe-onnx-full-v1.1.0", std::move(path),
                "CREPE full ONNX v1.1.0 is ready (SHA-256 " + trusted.sha256 + ").", kCrepeMissing);
}

// Starts from the environment's settings, then adds the folders around the model, then those under
// the roots. An empty folder name in the root list stands for the root itself.
onnx::RuntimeRequest runtime_search_for_model(const fs::path& model_path,
                                              const std::vector<fs::path>& roots) {
  onnx::RuntimeRequest request = onnx::RuntimeRequest::from_environment();
  onnx::add_ancestor_runtime_folders(request, model_path.parent_path(), kModelRuntimeFolders);
  onnx::add_root_runtime_folders(request, roots, kRootRuntimeFolders);
  return request;
}

std::expected<onnx::RuntimeIdentity, std::string> resolve_runtime_for_model(
    const fs::path& model_path, const std::optional<fs::path>& bundle_resources) {
  // bundle_resources is used twice, here for the roots and below to choose the sentence for a
  // missing runtime.
  auto located = onnx::locate_pinned_runtime(
      runtime_search_for_model(model_path, resource_roots(bundle_resources)));
  if (located) return std::move(*located);
  return std::unexpected(onnx::runtime_failure_text(
      located.error(), onnx::runtime_missing_sentence(bundle_resources.has_value()), kLogProduct));
}

std::string basic_pitch_missing_sentence(bool in_bundle) {
  return in_bundle ? "Basic Pitch ONNX model missing: not found next to the plug-in "
                     "(Contents/Resources/models/basic-pitch-onnx/model.onnx)."
                   : "Basic Pitch ONNX model missing: not found next to the program "
                     "(resources/models/basic-pitch-onnx/model.onnx).";
}

// Stops at the first required piece that is missing and returns a text for the user. A missing
// CREPE model is passed on as an empty path, so the caller must test it before use.
std::expected<TranscriptionModels, std::string> resolve_transcription_models(
    const TrustedModels& trusted, const std::optional<fs::path>& bundle_resources) {
  const std::vector<fs::path> roots = resource_roots(bundle_resources);
  const ModelStatus basic_pitch = resolve_basic_pitch_model(
      {roots, environment_path("GRUMBOLT_BASIC_PITCH_ONNX")}, trusted.basic_pitch);
  if (!basic_pitch.path) {
    // The user reads where the file belongs; the log keeps every tried file.
    std::string tried;
    for (const fs::path& root : roots) {
      for (std::string_view candidate : pitch::basic_pitch_candidates()) {
        if (!tried.empty()) tried += "; ";
        tried += (root / candidate).string();
      }
    }
    onnx::log_runtime_search(kLogProduct, basic_pitch.message + " Searched: " + tried);
    return std::unexpected(basic_pitch_missing_sentence(bundle_resources.has_value()));
  }
  const ModelStatus crepe =
      resolve_crepe_model({roots, environment_path("ORVATH_SOFTWARE_CREPE_ONNX")}, trusted.crepe);
  // The search follows the Basic Pitch file alone; where CREPE was found plays no part.
  auto runtime = resolve_runtime_for_model(*basic_pitch.path, bundle_resources);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  return TranscriptionModels{*basic_pitch.path, std::move(*runtime), crepe.path};
}

}  // namespace grumbolt
