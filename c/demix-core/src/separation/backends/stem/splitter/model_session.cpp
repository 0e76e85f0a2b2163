/*
 * Opens the separation model as a session and runs it on one chunk of audio at a time. The input
 * and output names are resolved once at opening and travel inside the ModelSession, so each run
 * can reuse them without asking the model again. A run checks the type and shape of what comes
 * back, then passes a view of it to accumulate_chunk, which adds it into the state the
 * ChunkContext points to. Failures leave here either as InferenceFailed with a text or as
 * Cancelled. The runtime must be bound before a session is opened.
 */
#include "demix/model_session.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <thread>

#include "onnx/model_session.h"
#include "onnx/session_options.h"

namespace demix {

namespace {

using Kind = SeparationError::Kind;

SeparationError inference_failed(std::string text) {
  return SeparationError::with_text(Kind::InferenceFailed, std::move(text));
}

// `preferred` when listed, else the first name.
std::expected<std::string, SeparationError> pick_name(
    std::expected<std::vector<std::string>, std::string> names, std::string_view preferred,
    const char* none) {
  // A failed name query and an empty list both end in InferenceFailed, the first with the query's
  // own text and the second with `none`. The emptiness check must come before front() below.
  if (!names) return std::unexpected(inference_failed(std::move(names.error())));
  if (names->empty()) return std::unexpected(inference_failed(none));
  const auto it = std::find(names->begin(), names->end(), preferred);
  return it != names->end() ? *it : names->front();
}

}  // namespace

std::expected<ModelSession, SeparationError> open_model_session(
    const std::filesystem::path& path, const SeparationRequest& request,
    const onnx::ModelExpectation& expected) {
  const int threads = onnx::intra_op_threads_for(std::thread::hardware_concurrency());
  auto builder = onnx::build_session_options(threads, {});
  if (!builder) return std::unexpected(inference_failed(onnx::error_text(builder.error())));
  if (auto r = builder->set_graph_optimization_level(0); !r) {
    return std::unexpected(inference_failed(std::move(r.error())));
  }
  auto session = onnx::commit_model_session(std::move(*builder), path, expected);
  if (!session) {
    return std::unexpected(
        inference_failed(onnx::error_text(onnx::ModelRuntimeError::unavailable(session.error()))));
  }
  // The load above is not given the token, so a cancellation raised meanwhile takes effect only
  // here, and the loaded session is dropped on return.
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  auto input = pick_name(session->input_names(), "mix", "model has no inputs");
  if (!input) return std::unexpected(std::move(input.error()));
  auto output = pick_name(session->output_names(), "stems", "model has no outputs");
  if (!output) return std::unexpected(std::move(output.error()));
  return ModelSession{std::move(*session), std::move(*input), std::move(*output)};
}

// The stem count shape[1] and the sample count shape[3] are left open, because run_chunk limits
// both to what the accumulators and the chunk can take. For example, [1, 4, 2, 1000] passes while
// [1, 6, 1, 1000] is refused.
std::expected<void, SeparationError> check_output_shape(std::span<const std::int64_t> shape) {
  if (shape.size() != 4 || shape[0] != 1 || shape[2] != 2) {
    return std::unexpected(inference_failed(
        fmt::format("unexpected HTDemucs output shape: [{}]", fmt::join(shape, ", "))));
  }
  return {};
}

std::expected<std::size_t, SeparationError> run_chunk(const ModelSession& session,
                                                      std::span<const float> values,
                                                      std::uint64_t segment,
                                                      const SeparationRequest& request,
                                                      ChunkContext& context) {
  // The declared shape needs `values` to hold 2 × segment floats, the whole left plane before the
  // right one.
  const onnx::InputTensor inputs[] = {
      {session.input_name, {1, 2, static_cast<std::int64_t>(segment)}, values}};
  const std::string names[] = {session.output_name};
  const pcm::CancelToken* token = request.cancel ? &*request.cancel : nullptr;
  auto outputs = session.session.run(inputs, names, token);
  if (!outputs) {
    // An interrupted run also arrives as an error, so cancellation is tested before the stage;
    // otherwise a user's cancel would be reported as a failed inference.
    if (outputs.error().cancelled || request.cancelled()) {
      return std::unexpected(SeparationError::cancelled());
    }
    // Only a failed model run carries the runtime's own "Inference failed: ".
    if (outputs.error().stage != onnx::RunError::Stage::Run) {
      return std::unexpected(inference_failed(std::move(outputs.error().message)));
    }
    return std::unexpected(inference_failed("Inference failed: " + outputs.error().message));
  }
  // A cancel that came too late to interrupt the model still discards the output here, before
  // anything is added to the sums.
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  const onnx::OutputTensor& out = outputs->front();
  if (out.element_type != onnx::ElementType::Float32) {
    return std::unexpected(
        inference_failed(fmt::format("output {} is not a float tensor", out.name)));
  }
  if (auto ok = check_output_shape(out.shape); !ok) return std::unexpected(std::move(ok.error()));
  // Stems beyond the expected files are ignored. When the model gives fewer, the remaining
  // accumulators stay untouched, and the returned count tells the caller so.
  const auto stems =
      std::min<std::uint64_t>(context.stem_files, static_cast<std::uint64_t>(out.shape[1]));
  const auto samples = static_cast<std::uint64_t>(out.shape[3]);
  // Near the end of the song the segment is padded with silence, and frames_remaining keeps the
  // model's output for that padding out of the sums. With 343,980 samples and segment but 100,000
  // frames left, 100,000 are added.
  const std::uint64_t frames = std::min({samples, segment, context.frames_remaining});
  if (auto r = accumulate_chunk(*context.state, StemOutputView{out.f32, samples}, stems, frames,
                                request.cancel);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  return static_cast<std::size_t>(stems);
}

}  // namespace demix
