/*
 * Opens and runs the Basic Pitch and CREPE sessions and turns their stage errors into
 * TranscriptionModelError, tagged with the model's name. A session comes from an open or create
 * call and is then passed by reference to the matching run call, along with the audio, the cancel
 * token and the progress sink. No state is kept here between calls.
 */
#include "grumbolt/service/transcribe/bass_models.h"

#include <algorithm>
#include <thread>

namespace grumbolt {

namespace {
constexpr std::string_view kBasicPitch = "Basic Pitch";
constexpr std::string_view kCrepe = "CREPE";
// Large enough for the published full model; a trusted identity bounds it anyway.
constexpr std::uint64_t kMaxCrepeModelBytes = 512ull << 20;
}  // namespace

std::expected<pitch::BasicPitchSession, TranscriptionModelError> open_basic_pitch(
    const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
    const pitch::ModelFileIdentity& trusted) {
  // hardware_concurrency() may return 0 when the core count is unknown; the value is passed on as
  // it is.
  auto session = pitch::open_basic_pitch_session(model_path, runtime, trusted,
                                                 std::thread::hardware_concurrency());
  if (!session) return std::unexpected(from_stage_error(session.error(), kBasicPitch));
  // Moves the session out of the local expected; returning *session alone would ask for a copy.
  return std::move(*session);
}

std::expected<pitch::BasicPitchOutput, TranscriptionModelError> run_basic_pitch_pass(
    const pitch::BasicPitchSession& session, const pcm::AudioBuffer& audio,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress) {
  auto out = pitch::run_basic_pitch(session, audio, cancel, progress);
  if (!out) return std::unexpected(from_stage_error(out.error(), kBasicPitch));
  return std::move(*out);
}

std::expected<CrepeRunner, TranscriptionModelError> create_crepe_runner(
    const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
    const pitch::ModelFileIdentity& trusted) {
  // The size limit passed here is 512 * 2^20 = 536,870,912 bytes.
  auto session = pitch::create_crepe_session(
      model_path, runtime, std::thread::hardware_concurrency(), kMaxCrepeModelBytes, trusted);
  if (!session) return std::unexpected(from_stage_error(session.error(), kCrepe));
  return std::move(*session);
}

CrepeRunner with_stride(CrepeRunner runner, std::size_t stride) {
  // A stride of 0 becomes 1, so frame_step is at least 1. The runner comes in by value, so the
  // caller has to use the returned one.
  runner.frame_step = std::max<std::size_t>(stride, 1);
  return runner;
}

std::expected<std::vector<float>, TranscriptionModelError> run_crepe_pass(
    const CrepeRunner& runner, const pcm::AudioBuffer& audio,
    std::optional<std::span<const std::uint8_t>> mask, float rms_threshold,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress) {
  auto out = pitch::run_crepe(runner, audio, mask, rms_threshold, cancel, progress);
  if (!out) return std::unexpected(from_stage_error(out.error(), kCrepe));
  return std::move(*out);
}

}  // namespace grumbolt
