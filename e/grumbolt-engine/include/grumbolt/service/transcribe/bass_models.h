#pragma once
// The two pitch models of the bass transcription on the process's exact ONNX Runtime:
// Basic Pitch in stitched windows over the whole take and CREPE in masked, strided
// batches of 256 frames. Both stop a run in flight when the token is cancelled.
// [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "grumbolt/service/transcribe/model_error.h"
#include "onnx/runtime_identity.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/crepe.h"

namespace grumbolt {

// Binds `runtime`, checks the model file against `trusted` and makes the session;
// BackendUnavailable with the binding's, the loader's or the runtime's text, or
// "Basic Pitch model SHA-256 mismatch: {path}".
std::expected<pitch::BasicPitchSession, TranscriptionModelError> open_basic_pitch(
    const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
    const pitch::ModelFileIdentity& trusted = pitch::configured_basic_pitch_identity());

// Note and onset grids, frames x 88, of the take (mono at 22050 Hz, 3840 zeros in
// front, windows of 43844 samples every 36164, 15 frames dropped at each window
// edge, cut to floor(N x 142 / 36164) frames); an empty take runs nothing.
std::expected<pitch::BasicPitchOutput, TranscriptionModelError> run_basic_pitch_pass(
    const pitch::BasicPitchSession& session, const pcm::AudioBuffer& audio,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress);

// The CREPE model's session: 256 frames per run, stride 1; errors as open_basic_pitch
// ("CREPE model SHA-256 mismatch: {path}").
using CrepeRunner = pitch::CrepeSession;
std::expected<CrepeRunner, TranscriptionModelError> create_crepe_runner(
    const std::filesystem::path& model_path, const onnx::RuntimeIdentity& runtime,
    const pitch::ModelFileIdentity& trusted = pitch::configured_crepe_identity());

// The runner evaluating every `stride`-th frame only (at least 1); an evaluation
// fills the rows of its whole stride.
CrepeRunner with_stride(CrepeRunner runner, std::size_t stride);

// 360 activations per 10 ms frame, (N / 160 + 1) frames for N samples at 16 kHz. A
// frame is evaluated when the mask (when given) marks a frame of its stride and, with
// rms_threshold > 0, its 1024-sample window's RMS is not below the threshold; the
// other rows stay 0.
std::expected<std::vector<float>, TranscriptionModelError> run_crepe_pass(
    const CrepeRunner& runner, const pcm::AudioBuffer& audio,
    std::optional<std::span<const std::uint8_t>> mask, float rms_threshold,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress);

}  // namespace grumbolt
