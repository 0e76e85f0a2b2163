#pragma once
// Where the stem player finds its resources: the resource folders, the model
// files in them and the ONNX Runtime library to run a model with. Answers are
// paths or the error texts a job reports; nothing is cached. [worker]

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "onnx/exact_runtime.h"

namespace tamblin {

// What the lookups read from the process: environment variables (a variable
// that is set counts even when empty) and the folder of the running program.
struct ResourceEnvironment {
  std::function<std::optional<std::string>(const char* name)> variable;
  std::optional<std::filesystem::path> program_folder;
  // Contents/Resources of the plug-in's own bundle (none in the program).
  std::optional<std::filesystem::path> bundle_resources;

  // getenv, the folder of /proc/self/exe and the bundle of this module.
  static ResourceEnvironment current();
};

// In order: TAMBLIN_RESOURCES; B/"resources", B/"resources/models", B for the
// plug-in's bundle resources B; P/"resources", P/"resources/models", P for the
// program folder P; Q/"Resources"/"resources", Q/"Resources"/"resources/models",
// Q/"Resources" for its parent Q; the XDG data home's "tamblin/resources"; each
// XDG data folder's "tamblin/resources", then the system VST3 bundle's
// resources; the XDG config home's "tamblin" and "tamblin/resources". An entry
// equal to the one before it is dropped.
std::vector<std::filesystem::path> resource_roots(const ResourceEnvironment& env);

// "btc-170-log-cqt.onnx" of a folder that also holds "btc-170-cqt.onnx".
std::expected<std::filesystem::path, std::string> chord_model_path(const ResourceEnvironment& env);

// The six-stem model file. A build that names no separation model finds none
// in the resource folders.
std::expected<std::filesystem::path, std::string> separation_model_path(
    const ResourceEnvironment& env);

// The folder a user fills with the six-stem model: "models/htdemucs-6s" under the
// first resource folder (TAMBLIN_RESOURCES, the bundle's or the program's
// "resources"), made absolute.
std::filesystem::path separation_model_folder(const ResourceEnvironment& env);
// separation_model_path with the text a job reports: a missing model names the
// absolute folder to put it in.
std::expected<std::filesystem::path, std::string> separation_model_for_job(
    const ResourceEnvironment& env);

// The exact runtime to bind for a model: ORT_DYLIB_PATH when set (trusted as
// given), else the first library beside the model's ancestors or in the
// resource folders whose size and SHA-256 are this build's pinned runtime;
// libraries found there with other contents are passed over. A search that
// finds none is NotFound, naming every tried and refused file.
std::expected<onnx::ExactRuntime, onnx::ModelRuntimeError> find_runtime_for_model(
    const std::filesystem::path& model_path, const ResourceEnvironment& env);

// find_runtime_for_model with the text a job reports: a runtime that is not there
// is one sentence naming the folder a packager fills (the plug-in's
// Contents/Resources/onnxruntime, or resources/onnxruntime beside the program),
// the searched files going to the log.
std::expected<onnx::ExactRuntime, std::string> onnx_runtime_for_model(
    const std::filesystem::path& model_path, const ResourceEnvironment& env);

}  // namespace tamblin
