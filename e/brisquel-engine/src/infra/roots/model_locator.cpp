/*
 * Finds the pitch model on disk and opens model sessions with a matching ONNX runtime.
 * locate_resource_roots lists candidate folders, locate_basic_pitch_model picks a file from an
 * explicit path or from such a list and reports it as a status, and the create functions open a
 * given model path with the runtime source built by model_runtime. Errors from those stages become
 * user text in model_stage_text.
 */
#include "brisquel/infra/roots/model_locator.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "onnx/model_search.h"

namespace brisquel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotAvailable =
    "Basic Pitch ONNX model is not available in the explicitly configured model paths.";

// Readiness depends on the path alone; the digest is just quoted in the message.
ModelStatus status(std::optional<fs::path> path, const std::string& digest) {
  ModelStatus s{"onnx", "basic-pitch-onnx", kNotAvailable, std::nullopt, false};
  if (path) {
    s.message = "Basic Pitch ONNX model is ready (SHA-256 " + digest + ").";
    s.model_path = std::move(path);
    s.ready = true;
  }
  return s;
}

}  // namespace

// Builds the list without checking that the folders exist. The environment variable comes first,
// then the bundle, the program's surroundings, the user's folders and the fixed system paths.
std::vector<fs::path> locate_resource_roots(const std::optional<fs::path>& bundle_resources) {
  std::vector<fs::path> roots;
  const auto add = [&](fs::path p) {
    // A repeated folder keeps its first, earlier place. Paths are compared as written, so two
    // spellings of one folder both stay.
    if (std::find(roots.begin(), roots.end(), p) == roots.end()) roots.push_back(std::move(p));
  };
  if (const char* v = std::getenv("BRISQUEL_RESOURCES")) add(v);
  // Inside a host the executable is the host's: the plug-in's own files lie in its
  // bundle, found from the module's path.
  if (bundle_resources) {
    add(*bundle_resources / "resources");
    add(*bundle_resources);
  }
  if (const auto e = base::running_executable_folder()) {
    add(*e / "assets");
    add(*e / "resources");
    add(*e);
    // The root folder has no parent to look in. For a program in /opt/x/bin this adds
    // /opt/x/Resources/resources and /opt/x/Resources.
    if (e->has_relative_path() && e->parent_path() != *e) {
      const fs::path p = e->parent_path();
      add(p / "Resources" / "resources");
      add(p / "Resources");
    }
  }
  // The XDG config home stands for the roaming application data, the XDG data
  // home for the local one.
  if (const auto a = base::xdg_base_dir("XDG_CONFIG_HOME", ".config")) {
    add(*a / "brisquel");
    add(*a / "Brisquel/resources");
  }
  if (const auto l = base::xdg_base_dir("XDG_DATA_HOME", ".local/share")) {
    add(*l / "Programs/Brisquel/resources");
  }
  add("/usr/lib/brisquel/resources");
  add("/usr/share/brisquel/resources");
  add("/Applications/Brisquel.app/Contents/Resources/resources");
  return roots;
}

pitch::ModelFileIdentity expected_basic_pitch_identity() {
  return pitch::configured_basic_pitch_identity();
}

ModelStatus locate_basic_pitch_model(const std::vector<fs::path>& roots,
                                     const std::optional<fs::path>& explicit_path,
                                     const std::string& expected_digest) {
  // Without an expected digest no model is reported as ready, not even one given by an explicit
  // path.
  if (expected_digest.empty()) return status(std::nullopt, expected_digest);
  // An explicit path that is not a model file, or cannot be resolved, is no error: the search
  // through the roots takes over.
  if (explicit_path && pitch::is_model_file(*explicit_path)) {
    std::error_code ec;
    fs::path canonical = fs::canonical(*explicit_path, ec);
    if (!ec) return status(std::move(canonical), expected_digest);
  }
  return status(pitch::find_model_file(roots, pitch::basic_pitch_candidates(),
                                       pitch::model_file_extensions()),
                expected_digest);
}

pitch::RuntimeSource model_runtime(const fs::path& model_path) {
  onnx::RuntimeRequest request = onnx::RuntimeRequest::from_environment();
  for (const fs::path& dir : onnx::runtime_search_dirs(model_path)) request.add_search_dir(dir);
  return request;
}

// The identity goes along to the opening call, unlike for the CREPE session below. The thread
// count is a hint and may be 0 where the system cannot tell.
std::expected<pitch::BasicPitchSession, pitch::ModelStageError> create_basic_pitch_session(
    const fs::path& model_path, const pitch::ModelFileIdentity& identity) {
  return pitch::open_basic_pitch_session(model_path, model_runtime(model_path), identity,
                                         std::thread::hardware_concurrency());
}

std::expected<pitch::CrepeSession, pitch::ModelStageError> create_crepe_session(
    const fs::path& model_path) {
  return pitch::create_crepe_session(model_path, model_runtime(model_path),
                                     std::thread::hardware_concurrency());
}

std::string model_stage_text(const pitch::ModelStageError& error) {
  switch (error.kind) {
    case pitch::ModelStageError::Kind::Cancelled:
      return "operation cancelled";
    case pitch::ModelStageError::Kind::Resample:
      return resample::error_text(error.resample);
    // A wrong size is reported with the same text as a wrong digest, since either means that the
    // file is not the expected model.
    case pitch::ModelStageError::Kind::ModelSize:
    case pitch::ModelStageError::Kind::ModelDigest:
      return "Basic Pitch model SHA-256 mismatch: " + error.model_path.string();
    // These two kinds carry their own text, returned after the switch.
    case pitch::ModelStageError::Kind::Setup:
    case pitch::ModelStageError::Kind::Run:
      break;
  }
  return error.text;
}

}  // namespace brisquel
