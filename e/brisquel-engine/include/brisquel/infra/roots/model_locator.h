#pragma once
// Where the melody transcription finds the note model and, for it and for the
// pitch-salience model, the ONNX Runtime library; and how their sessions are made
// for this engine. Everything is looked up anew on every call, so a model
// installed while the plug-in runs is found on the next conversion. [worker]

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/program_path.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/crepe.h"
#include "pitch/transcription/model_stage.h"

namespace brisquel {

// In order, without repeats: BRISQUEL_RESOURCES (when set); in a plug-in, its
// own bundle's B = Contents/Resources: B/"resources", B; E/"assets",
// E/"resources", E for the running program's folder E (in a host, the host's);
// P/"Resources"/"resources", P/"Resources" for its parent P; the XDG config
// home's "brisquel" and "Brisquel/resources"; the XDG data home's
// "Programs/Brisquel/resources"; then "/usr/lib/brisquel/resources",
// "/usr/share/brisquel/resources" and
// "/Applications/Brisquel.app/Contents/Resources/resources". No folder is
// tested for existence; one whose base is unknown is left out.
std::vector<std::filesystem::path> locate_resource_roots(
    const std::optional<std::filesystem::path>& bundle_resources = base::own_bundle_resources());

// The note model file this build trusts (from the build's identities file;
// empty when the build names none).
pitch::ModelFileIdentity expected_basic_pitch_identity();

struct ModelStatus {
  std::string kind;      // "onnx"
  std::string model_id;  // "basic-pitch-onnx"
  std::string message;
  std::optional<std::filesystem::path> model_path;
  bool ready = false;
  friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
};

// An explicit model file (made canonical) when it is one, else the first of
// the model's four candidates under the roots in order (the path as joined).
// Ready: "Basic Pitch ONNX model is ready (SHA-256 {digest})."; otherwise
// "Basic Pitch ONNX model is not available in the explicitly configured model
// paths.". A build that trusts no digest finds no model: no file could pass the
// check before the session is made.
ModelStatus locate_basic_pitch_model(
    const std::vector<std::filesystem::path>& roots,
    const std::optional<std::filesystem::path>& explicit_path = std::nullopt,
    const std::string& expected_digest = expected_basic_pitch_identity().sha256);

// The runtime a model of this engine binds: ORT_DYLIB_PATH when set (the user's
// choice), else the pinned build in onnx::runtime_search_dirs of the model path.
pitch::RuntimeSource model_runtime(const std::filesystem::path& model_path);

// The note model's session with the runtime of model_runtime and the trusted
// identity checked first (ModelSize / ModelDigest: code 6).
std::expected<pitch::BasicPitchSession, pitch::ModelStageError> create_basic_pitch_session(
    const std::filesystem::path& model_path,
    const pitch::ModelFileIdentity& identity = expected_basic_pitch_identity());

// The pitch-salience model's session with the runtime of model_runtime.
std::expected<pitch::CrepeSession, pitch::ModelStageError> create_crepe_session(
    const std::filesystem::path& model_path);

// The text this engine shows for a model stage failure: the stage's own text,
// "Basic Pitch model SHA-256 mismatch: {path}" for a model file that is not the
// trusted one, "operation cancelled", or the conversion error's text.
std::string model_stage_text(const pitch::ModelStageError& error);

}  // namespace brisquel
