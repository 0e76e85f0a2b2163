#pragma once
// What the model stages of the transcriptions share: their failure, the model
// identity a build trusts, where the runtime comes from and the progress sink.
// Product engines turn a failure into their own codes and texts. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "onnx/runtime_identity.h"
#include "onnx/session.h"
#include "resample/resample_error.h"

namespace pitch {

struct ModelStageError {
  enum class Kind : std::uint8_t {
    Cancelled,
    Resample,     // the conversion to the model's rate and layout failed (`resample`)
    Setup,        // runtime, model file or session (`text`)
    ModelSize,    // the model file is not the trusted one: other length (`model_path`)
    ModelDigest,  // same length, other SHA-256 (`model_path`)
    Run,          // a run, its inputs or its outputs (`text`)
  };

  Kind kind = Kind::Run;
  std::string text;
  resample::ResampleError resample;
  std::filesystem::path model_path;

  static ModelStageError cancelled() { return {Kind::Cancelled, {}, {}, {}}; }
  static ModelStageError setup(std::string text) { return {Kind::Setup, std::move(text), {}, {}}; }
  static ModelStageError run(std::string text) { return {Kind::Run, std::move(text), {}, {}}; }
  static ModelStageError from_resample(resample::ResampleError e) {
    return {Kind::Resample, {}, std::move(e), {}};
  }

  friend bool operator==(const ModelStageError&, const ModelStageError&) = default;
};

// The stage result codes of the melody transcription: 5 cancelled, 6 setup
// (the model mismatches included), 7 run; nothing for a conversion error, which
// is passed on as it is. [any thread]
std::optional<std::uint8_t> stage_code(const ModelStageError& error) noexcept;

// A readable form for test output.
std::string debug_text(const ModelStageError& error);
std::ostream& operator<<(std::ostream& os, const ModelStageError& error);

// The model file a build trusts: its length and lowercase SHA-256 (64 digits;
// empty: none is trusted).
struct ModelFileIdentity {
  std::uint64_t bytes = 0;
  std::string sha256;
};

// Where a stage's runtime comes from: the exact library an engine located, or a
// request (an explicit library, else folders searched for the pinned build).
using RuntimeSource = std::variant<onnx::RuntimeIdentity, onnx::RuntimeRequest>;

// Fractions 0..1 of a stage's work. [worker]
using ProgressSink = std::function<void(float)>;

// floor(hardware_threads / 2) within 2..`most`; an unknown count (0) gives 2.
int half_of_threads(unsigned hardware_threads, int most) noexcept;

// Binds the runtime of `source`: Setup with the binding's text on failure; a
// searched runtime that is not there is the one sentence naming the folder to
// fill (onnx::runtime_missing_sentence), the tried files going to the log.
std::expected<void, ModelStageError> bind_stage_runtime(const RuntimeSource& source);

// The bytes of a model file (plain or packed) that is the trusted one: ModelSize or
// ModelDigest (with the path) when it is another file, Setup with the loader's text
// when it cannot be read. Sessions are made from these very bytes, so the file
// cannot change between the check and the load. [worker]
std::expected<std::vector<std::byte>, ModelStageError> read_trusted_model(
    const std::filesystem::path& path, const ModelFileIdentity& identity);

// A session with the suite's shared options and `threads` intra-op threads,
// made from model bytes; Setup with the runtime's text on failure. The runtime
// must be bound.
std::expected<onnx::Session, ModelStageError> make_stage_session(std::span<const std::byte> model,
                                                                 int threads);

// The output of `outputs` named `name` exactly, or null.
const onnx::OutputTensor* find_output(std::span<const onnx::OutputTensor> outputs,
                                      std::string_view name) noexcept;

// "[1, 172, 87]".
std::string bracketed_dims(std::span<const std::int64_t> dims);

}  // namespace pitch
