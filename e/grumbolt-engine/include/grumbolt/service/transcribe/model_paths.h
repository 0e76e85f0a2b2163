#pragma once
// Where an audio job of the bass engine finds the Basic Pitch model, the CREPE model
// and the ONNX Runtime library: environment variables first, then an ordered list
// of resource roots. Nothing is cached, so a model or library installed while the
// plug-in runs is found by the next job. [worker]

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/program_path.h"
#include "onnx/runtime_identity.h"
#include "pitch/transcription/model_stage.h"

namespace grumbolt {

// In order, no entry tested for existence, runs of equal neighbours reduced to one:
// inside a plug-in bundle its B = Contents/Resources: B/"resources", B;
// GRUMBOLT_RESOURCES (when set); for the running program's folder E (inside a host,
// the host's): E/"resources", E/"resources/models", E, then with R = E's parent
// /"Resources": R/"resources", R/"resources/models", R; the XDG data home's
// "Grumbolt/resources"; each XDG data folder's "Grumbolt/resources".
std::vector<std::filesystem::path> resource_roots(
    const std::optional<std::filesystem::path>& bundle_resources = base::own_bundle_resources());

struct ModelSearch {
  std::vector<std::filesystem::path> roots;
  std::optional<std::filesystem::path> explicit_path;  // from an environment variable
};

// The lookup result of one model.
struct ModelStatus {
  std::string format;    // "onnx"
  std::string model_id;  // "basic-pitch-onnx", "crepe-onnx-full-v1.1.0"
  std::string message;   // for display
  std::optional<std::filesystem::path> path;
  bool available = false;

  friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
};

// The model files a build trusts; the session checks a found file against them.
struct TrustedModels {
  pitch::ModelFileIdentity basic_pitch;
  pitch::ModelFileIdentity crepe;

  // From the build's identities file.
  static TrustedModels configured();
};

// The explicit path when it is an existing ".onnx" or ".ort" file (any letter case),
// else the first of "models/basic-pitch-onnx/model.onnx", ".../model.ort",
// "basic-pitch-onnx/model.onnx", ".../model.ort" under the roots in order. Ready:
// "Basic Pitch ONNX model is ready (SHA-256 {trusted digest})."; otherwise "Basic
// Pitch ONNX model is not available in the explicitly configured model paths.". A
// build that trusts no digest finds none: no file could pass the session's check.
ModelStatus resolve_basic_pitch_model(const ModelSearch& search,
                                      const pitch::ModelFileIdentity& trusted);

// As resolve_basic_pitch_model for "models/crepe-onnx/full.onnx" then
// "crepe-onnx/full.onnx", ".onnx" only: "CREPE full ONNX v1.1.0 is ready (SHA-256
// {digest})." or "CREPE full ONNX v1.1.0 is not available in the explicitly
// configured model paths.".
ModelStatus resolve_crepe_model(const ModelSearch& search, const pitch::ModelFileIdentity& trusted);

// The runtime search of a model: ORT_DYLIB_PATH as the explicit library when set;
// for the model's folder and each ancestor up to "/": A/"models/onnxruntime",
// A/"onnxruntime"; then for every root: R/"models/onnxruntime", R/"onnxruntime", R;
// each folder once, first place kept.
onnx::RuntimeRequest runtime_search_for_model(const std::filesystem::path& model_path,
                                              const std::vector<std::filesystem::path>& roots);

// The measured library of runtime_search_for_model (with resource_roots()): the
// explicit one as the user named it, a searched one only when it is the pinned
// build. Texts: "explicit ONNX Runtime library is not a file: {path}"; a search that
// finds no pinned build is the one sentence naming the folder to fill
// (onnx::runtime_missing_sentence), the tried and refused files going to the log.
std::expected<onnx::RuntimeIdentity, std::string> resolve_runtime_for_model(
    const std::filesystem::path& model_path,
    const std::optional<std::filesystem::path>& bundle_resources = base::own_bundle_resources());

// The one sentence for a Basic Pitch model found nowhere, naming the file to put in
// place: "Basic Pitch ONNX model missing: not found next to the plug-in
// (Contents/Resources/models/basic-pitch-onnx/model.onnx)." inside a bundle, "... next
// to the program (resources/models/basic-pitch-onnx/model.onnx)." elsewhere.
std::string basic_pitch_missing_sentence(bool in_bundle);

struct TranscriptionModels {
  std::filesystem::path basic_pitch;
  onnx::RuntimeIdentity runtime;
  std::optional<std::filesystem::path> crepe;  // none: transcribe without CREPE
};

// The models of one audio job (GRUMBOLT_BASIC_PITCH_ONNX and
// ORVATH_SOFTWARE_CREPE_ONNX as explicit paths), or basic_pitch_missing_sentence
// (every tried file written to the log) or the runtime's text. A missing CREPE model
// is no error.
std::expected<TranscriptionModels, std::string> resolve_transcription_models(
    const TrustedModels& trusted = TrustedModels::configured(),
    const std::optional<std::filesystem::path>& bundle_resources = base::own_bundle_resources());

}  // namespace grumbolt
