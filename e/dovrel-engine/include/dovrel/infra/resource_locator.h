#pragma once
// Where the keyboard transcription finds its model files and the ONNX Runtime
// library: one ordered list of resource roots, searched anew on every call.
// Every failure is a text the engine shows as a notice. [worker]

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/program_path.h"
#include "onnx/runtime_identity.h"
#include "pitch/transcription/basic_pitch.h"

namespace dovrel {

// In order, unchecked: DOVREL_RESOURCES (when set); in a plug-in, its own
// bundle's B = Contents/Resources: B/"resources", B; D/"resources", D for the
// running program's folder D (in a host, the host's); P/"Resources"/"resources",
// P/"Resources" for its parent P; the XDG config home's "dovrel"; the XDG data
// home's "dovrel/resources"; each XDG data folder's "dovrel/resources". A root
// whose base is unknown is left out.
std::vector<std::filesystem::path> resource_roots(
    const std::optional<std::filesystem::path>& bundle_resources = base::own_bundle_resources());

// "btc-170-log-cqt.onnx" of `folder` (plain, else its packed twin) when the
// folder holds both chord model files, each plain or packed.
std::optional<std::filesystem::path> chord_model_in_folder(const std::filesystem::path& folder);

// "btc-170-log-cqt.onnx" of the first root/"models/btc-170" or root/"btc-170"
// folder holding both chord model files (each plain or as its packed twin).
std::optional<std::filesystem::path> find_chord_model(
    const std::vector<std::filesystem::path>& roots);

// The note model file, or "Basic Pitch ONNX model is not available in the
// explicitly configured model paths.". With no trusted digest (a build that
// names no note model) none is found.
std::expected<std::filesystem::path, std::string> locate_basic_pitch_model(
    const std::vector<std::filesystem::path>& roots,
    const std::string& trusted_digest = pitch::configured_basic_pitch_identity().sha256);

// The readiness text of a found note model: "Basic Pitch ONNX model is ready
// (SHA-256 {digest}).", the digest the session checks the file against.
std::string basic_pitch_ready_text();

// The six-stem model, or "Piano separation requires the local separation model.
// Choose Keyboard recording for a solo take.".
std::expected<std::filesystem::path, std::string> locate_separation_model(
    const std::vector<std::filesystem::path>& roots);

// root/"onnxruntime" and root/"models/onnxruntime" for every root, each folder
// once.
std::vector<std::filesystem::path> runtime_folders(const std::vector<std::filesystem::path>& roots);

// ORT_DYLIB_PATH when set (the user's choice, measured as it is), else the
// first library in runtime_folders whose size and SHA-256 are the pinned
// build's; or the locator's error ("explicit ONNX Runtime library is not a file:
// {path}", or NotFound: "ONNX Runtime binary was not found. Searched:
// {candidates}", with the refused files named).
std::expected<onnx::RuntimeIdentity, onnx::ModelRuntimeError> find_onnx_runtime(
    const std::vector<std::filesystem::path>& roots);

// find_onnx_runtime with the text a notice shows: a runtime that is not there is
// one sentence naming the folder a packager fills (`in_bundle`: the plug-in's
// Contents/Resources/onnxruntime), the searched files going to the log.
std::expected<onnx::RuntimeIdentity, std::string> locate_onnx_runtime(
    const std::vector<std::filesystem::path>& roots,
    bool in_bundle = base::own_bundle_resources().has_value());

}  // namespace dovrel
