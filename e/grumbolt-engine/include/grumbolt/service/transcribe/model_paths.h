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

#include "onnx/runtime_identity.h"
#include "pitch/transcription/model_stage.h"

namespace grumbolt {

// In order, no entry tested for existence, runs of equal neighbours reduced to one:
// GRUMBOLT_RESOURCES (when set); for the running program's folder E (inside a host,
// the host's): E/"resources", E/"resources/models", E, then with R = E's parent
// /"Resources": R/"resources", R/"resources/models", R; the XDG data home's
// "Grumbolt/resources"; each XDG data folder's "Grumbolt/resources".
std::vector<std::filesystem::path> resource_roots();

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
// build. Texts: "explicit ONNX Runtime library is not a file: {path}", "ONNX
// Runtime binary was not found. Searched: {list}" (with the refused files named).
std::expected<onnx::RuntimeIdentity, std::string> resolve_runtime_for_model(
    const std::filesystem::path& model_path);

struct TranscriptionModels {
  std::filesystem::path basic_pitch;
  onnx::RuntimeIdentity runtime;
  std::optional<std::filesystem::path> crepe;  // none: transcribe without CREPE
};

// The models of one audio job (GRUMBOLT_BASIC_PITCH_ONNX and
// ORVATH_SOFTWARE_CREPE_ONNX as explicit paths), or "Basic Pitch ONNX model missing:
// {status message}" or the runtime's text. A missing CREPE model is no error.
std::expected<TranscriptionModels, std::string> resolve_transcription_models(
    const TrustedModels& trusted = TrustedModels::configured());

}  // namespace grumbolt
