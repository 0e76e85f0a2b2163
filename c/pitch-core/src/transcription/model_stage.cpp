/*
 * Holds the steps that the model stages share: binding the ONNX runtime, reading a model file
 * against its expected identity, building a session from bytes in memory and finding an output by
 * name. Each step that can fail returns a ModelStageError, whose kind decides both the numeric
 * code and the debug text. A runtime has to be bound before make_stage_session is called, which
 * does not bind one itself.
 */
#include "pitch/transcription/model_stage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <ostream>

#include "base/program_path.h"
#include "onnx/model_search.h"
#include "onnx/runtime_binding.h"
#include "onnx/runtime_locator.h"
#include "onnx/session_options.h"

namespace pitch {

// Setup and both model file mismatches share code 6. A resample failure has no code here, so
// callers must handle an empty result.
std::optional<std::uint8_t> stage_code(const ModelStageError& error) noexcept {
  switch (error.kind) {
    case ModelStageError::Kind::Cancelled:
      return 5;
    case ModelStageError::Kind::Setup:
    case ModelStageError::Kind::ModelSize:
    case ModelStageError::Kind::ModelDigest:
      return 6;
    case ModelStageError::Kind::Run:
      return 7;
    case ModelStageError::Kind::Resample:
      break;
  }
  return std::nullopt;
}

std::string debug_text(const ModelStageError& error) {
  switch (error.kind) {
    case ModelStageError::Kind::Cancelled:
      return "Cancelled";
    case ModelStageError::Kind::Resample:
      return "Resample: " + resample::error_text(error.resample);
    case ModelStageError::Kind::Setup:
      return "Setup: " + error.text;
    case ModelStageError::Kind::ModelSize:
      return "ModelSize: " + error.model_path.string();
    case ModelStageError::Kind::ModelDigest:
      return "ModelDigest: " + error.model_path.string();
    case ModelStageError::Kind::Run:
      return "Run: " + error.text;
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, const ModelStageError& error) {
  return os << debug_text(error);
}

// The result lies between 2 and most, so most must be at least 2 for std::clamp. An unknown thread
// count of 0 gives 2.
int half_of_threads(unsigned hardware_threads, int most) noexcept {
  const int half = static_cast<int>(std::min<unsigned>(hardware_threads / 2, 1024));
  return std::clamp(half, 2, most);
}

// An identity is bound exactly as given; a request goes through the pinned runtime search. Only
// the search has a separate message for a library that was not found.
std::expected<void, ModelStageError> bind_stage_runtime(const RuntimeSource& source) {
  if (const auto* identity = std::get_if<onnx::RuntimeIdentity>(&source)) {
    if (auto bound = onnx::bind_exact_onnx_runtime(*identity); !bound) {
      return std::unexpected(ModelStageError::setup(onnx::error_text(bound.error())));
    }
    return {};
  }
  if (auto bound = onnx::load_pinned_runtime(std::get<onnx::RuntimeRequest>(source)); !bound) {
    const onnx::ModelRuntimeError& e = bound.error();
    if (e.kind == onnx::ModelRuntimeError::Kind::NotFound) {
      // The user reads where the library belongs; the tried files go to the log.
      onnx::log_runtime_search("model runtime", e.message);
      return std::unexpected(ModelStageError::setup(
          onnx::runtime_missing_sentence(base::own_bundle_resources().has_value())));
    }
    return std::unexpected(ModelStageError::setup(onnx::error_text(e)));
  }
  return {};
}

// An unreadable file becomes a Setup error with the reader's message. A wrong size or digest keeps
// its own kind and carries the path instead of a text, so later code can word the message itself.
std::expected<std::vector<std::byte>, ModelStageError> read_trusted_model(
    const std::filesystem::path& path, const ModelFileIdentity& identity) {
  auto model = onnx::read_checked_model(path, identity.bytes, identity.sha256);
  if (model) return std::move(*model);
  ModelStageError error;
  switch (model.error().kind) {
    case onnx::ModelCheckError::Kind::Unreadable:
      return std::unexpected(ModelStageError::setup(model.error().message));
    case onnx::ModelCheckError::Kind::Size:
      error.kind = ModelStageError::Kind::ModelSize;
      break;
    case onnx::ModelCheckError::Kind::Digest:
      error.kind = ModelStageError::Kind::ModelDigest;
      break;
  }
  error.model_path = path;
  return std::unexpected(std::move(error));
}

// Failures in the options and in the session itself both become Setup errors. The builder is moved
// from by the commit and is not used again.
std::expected<onnx::Session, ModelStageError> make_stage_session(std::span<const std::byte> model,
                                                                 int threads) {
  auto builder = onnx::build_session_options(threads, {});
  if (!builder) return std::unexpected(ModelStageError::setup(onnx::error_text(builder.error())));
  auto session = std::move(*builder).commit_from_memory(model);
  if (!session) return std::unexpected(ModelStageError::setup(std::move(session.error())));
  return std::move(*session);
}

// The pointer leads into the caller's outputs and is valid only as long as they are. If two
// outputs share a name, the first is returned; null means that none matched.
const onnx::OutputTensor* find_output(std::span<const onnx::OutputTensor> outputs,
                                      std::string_view name) noexcept {
  for (const onnx::OutputTensor& t : outputs) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Formats for error messages: the dimensions 1 and 88 give "[1, 88]", and no dimensions give "[]".
std::string bracketed_dims(std::span<const std::int64_t> dims) {
  return fmt::format("[{}]", fmt::join(dims, ", "));
}

}  // namespace pitch
