/*
 * Turns a bass recording into editor notes. The audio is raised if it is too quiet, enhanced, and
 * run through Basic Pitch twice, on the gated and on the equalised signal; the two results are
 * fused and decoded into notes. With CREPE, its frames then add missed notes, vote on pitches and
 * set velocities; without it, loudness and an energy gate do that work. Both branches go through
 * clean-up and pluck-aligned starts to build_editor_notes(). Model calls go through
 * BassModelPasses, whose loads have to succeed before the matching runs.
 */
#include "grumbolt/service/transcribe/bass_transcription.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "grumbolt/service/separation/dsp/enhancement_chain.h"
#include "grumbolt/service/transcribe/bass_models.h"
#include "grumbolt/service/transcribe/crepe/crepe_frames.h"
#include "grumbolt/service/transcribe/crepe/note_refinement.h"
#include "grumbolt/service/transcribe/postprocess/activation_fusion.h"
#include "grumbolt/service/transcribe/postprocess/editor_notes.h"
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "grumbolt/service/transcribe/postprocess/pluck_starts.h"
#include "grumbolt/service/transcribe/postprocess/repeated_notes.h"
#include "grumbolt/service/transcribe/postprocess/velocities.h"
#include "grumbolt/service/transcribe/single/energy_gate.h"
#include "onnx/runtime_binding.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace grumbolt {

namespace {

// CREPE frames whose 1024-sample window is quieter than this are not evaluated.
constexpr float kCrepeRmsGate = 0.001f;
// -30 dBFS: the chain's gate floor (-48 dB), compressor and drive work on takes
// peaking at it or louder, so a quieter take is raised to it; below -60 dBFS only
// the input's noise is left.
constexpr float kLowestWorkingPeak = 0.0316f;
constexpr float kSilentPeak = 0.001f;

// Keeps the loaded sessions between calls. Each run method dereferences its optional directly, so
// load_basic_pitch() or load_crepe() has to succeed first; transcribe_bass() keeps that order.
class OnnxBassPasses final : public BassModelPasses {
 public:
  OnnxBassPasses(TranscriptionModels models, TrustedModels trusted)
      : models_(std::move(models)), trusted_(std::move(trusted)) {}

  std::expected<void, std::string> bind_runtime() override {
    auto bound = onnx::bind_exact_onnx_runtime(models_.runtime);
    if (!bound) return std::unexpected(onnx::error_text(bound.error()));
    return {};
  }
  std::expected<void, std::string> load_basic_pitch() override {
    auto session = open_basic_pitch(models_.basic_pitch, models_.runtime, trusted_.basic_pitch);
    if (!session) return std::unexpected(error_text(session.error()));
    basic_pitch_.emplace(std::move(*session));
    return {};
  }
  std::expected<pitch::BasicPitchOutput, std::string> run_basic_pitch(
      const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
      const pitch::ProgressSink& progress) override {
    auto out = run_basic_pitch_pass(*basic_pitch_, audio, cancel, progress);
    if (!out) return std::unexpected(error_text(out.error()));
    return std::move(*out);
  }
  std::expected<void, std::string> load_crepe() override {
    if (!models_.crepe) return std::unexpected(std::string("CREPE model missing"));
    auto runner = create_crepe_runner(*models_.crepe, models_.runtime, trusted_.crepe);
    if (!runner) return std::unexpected(error_text(runner.error()));
    // The step is set before the runner is stored, so run_crepe() works with a frame_step of 2.
    crepe_.emplace(with_stride(std::move(*runner), 2));
    return {};
  }
  std::expected<std::vector<float>, std::string> run_crepe(
      const pcm::AudioBuffer& audio, std::span<const std::uint8_t> mask, float rms_gate,
      const pcm::CancelToken& cancel, const pitch::ProgressSink& progress) override {
    auto out = run_crepe_pass(*crepe_, audio, mask, rms_gate, cancel, progress);
    if (!out) return std::unexpected(error_text(out.error()));
    return std::move(*out);
  }

 private:
  TranscriptionModels models_;
  TrustedModels trusted_;
  std::optional<pitch::BasicPitchSession> basic_pitch_;
  std::optional<CrepeRunner> crepe_;
};

std::string wrapped(const char* what, const std::string& error) {
  return what + error;
}

// Progress of one pass mapped onto [offset, offset + span] of the whole.
pitch::ProgressSink mapped(const pitch::ProgressSink& progress, float offset, float span) {
  // Captures progress by reference, so the returned sink must not outlive the caller's. With
  // offset 0.35 and span 0.35, x = 0.5 is reported as 0.525.
  return [&progress, offset, span](float x) {
    if (progress) progress(std::clamp(offset + x * span, 0.0f, 1.0f));
  };
}

std::uint64_t duration_ms(const pcm::AudioBuffer& audio) noexcept {
  // A zero rate gives 0 instead of a division by zero, and the 128-bit product below keeps frames
  // * 1000 from overflowing. 66150 frames at 44100 Hz give 1500 ms.
  if (audio.sample_rate == 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(audio.frames()) * 1000 /
                                    audio.sample_rate);
}

}  // namespace

pcm::AudioBuffer at_recording_level(const pcm::AudioBuffer& audio) {
  float peak = 0.0f;
  // Non-finite samples are left out of the peak; an infinity would otherwise make a quiet take
  // look loud enough.
  for (float x : audio.samples)
    if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
  if (!(peak >= kSilentPeak) || peak >= kLowestWorkingPeak) return audio;
  pcm::AudioBuffer out = audio;
  const float gain = kLowestWorkingPeak / peak;
  for (float& x : out.samples) x *= gain;
  return out;
}

std::unique_ptr<BassModelPasses> onnx_bass_passes(const TranscriptionModels& models,
                                                  const TrustedModels& trusted) {
  return std::make_unique<OnnxBassPasses>(models, trusted);
}

BassPitchRange transcription_pitch_range(Tuning tuning) noexcept {
  // Starts reversed so that the first string replaces both ends. The top is 17 semitones above the
  // highest open string: open pitches 28, 33, 38 and 43 give 28 to 60. With no strings the result
  // is 127 to 17, a range that holds no pitch.
  std::int32_t lowest = 127, highest = 0;
  for (std::size_t s = 0; s < tuning.string_count(); ++s) {
    lowest = std::min(lowest, tuning.open_pitch(s));
    highest = std::max(highest, tuning.open_pitch(s));
  }
  return {static_cast<std::uint8_t>(std::clamp(lowest, 0, 127)),
          static_cast<std::uint8_t>(std::clamp(highest + 17, 0, 127))};
}

std::expected<std::vector<EditorNote>, std::string> transcribe_bass(
    const pcm::AudioBuffer& audio, Tuning tuning, bool with_crepe, BassModelPasses& passes,
    const pcm::CancelToken& cancel, const pitch::ProgressSink& progress) {
  if (cancel.is_cancelled()) return std::unexpected(std::string("operation cancelled"));
  if (auto bound = passes.bind_runtime(); !bound)
    return std::unexpected(wrapped("ONNX Runtime init failed: ", bound.error()));
  const BassPitchRange range = transcription_pitch_range(tuning);
  if (auto loaded = passes.load_basic_pitch(); !loaded)
    return std::unexpected(wrapped("Basic Pitch ONNX load failed: ", loaded.error()));

  auto stages = enhance_bass_audio(at_recording_level(audio));
  if (!stages) return std::unexpected(stages.error());
  // Share of the progress for each Basic Pitch pass. With CREPE they cover 0 to 0.35 and 0.35 to
  // 0.70, leaving 0.70 to 0.98 for CREPE; without it they end at 0.96.
  const float w = with_crepe ? 0.35f : 0.48f;
  auto raw = passes.run_basic_pitch(stages->gated, cancel, mapped(progress, 0.0f, w));
  if (!raw) return std::unexpected(wrapped("Basic Pitch raw inference failed: ", raw.error()));
  auto enhanced = passes.run_basic_pitch(stages->equalised, cancel, mapped(progress, w, w));
  if (!enhanced)
    return std::unexpected(wrapped("Basic Pitch enhanced inference failed: ", enhanced.error()));
  // Both results are moved from here, so only fused may be read afterwards.
  auto fused = fuse_activations(std::move(*raw), std::move(*enhanced));
  if (!fused) return std::unexpected(fused.error());

  pitch::BasicPitchDecodeParams params;
  params.onset_threshold = 0.5f;
  params.frame_threshold = 0.3f;
  params.min_search_frames = 11;
  params.min_onset_frames = 6;
  params.min_pitch = range.lowest;
  params.max_pitch = range.highest;
  params.infer_onsets = false;
  params.energy_search = false;
  auto decoded = pitch::decode_basic_pitch_notes(*fused, params, &cancel);
  if (!decoded)
    return std::unexpected(wrapped("Basic Pitch decode failed: ",
                                   error_text(from_stage_error(decoded.error(), "Basic Pitch"))));
  std::vector<DetectedNote> notes = std::move(*decoded);

  // Found before the branches because both of them align note starts to the same plucks.
  const std::vector<double> plucks = find_pluck_times(stages->gated);
  std::vector<TranscribedNote> line;
  if (!with_crepe) {
    assign_loudness_velocities(notes, stages->gated);
    gate_notes_by_take_energy(notes, stages->gated);
    line = clean_up_notes(std::move(notes), range.lowest, range.highest);
    line = start_notes_at_plucks(std::move(line), plucks);
  } else {
    // CREPE is loaded only after both Basic Pitch passes and the decode have succeeded, so an
    // earlier failure returns without opening it.
    if (auto loaded = passes.load_crepe(); !loaded)
      return std::unexpected(wrapped("CREPE ONNX load failed: ", loaded.error()));
    // Takes the fused activations as well as the notes, so that stretches with activity but no
    // decoded note are also evaluated and can be rescued below.
    const auto mask =
        crepe_window_mask(duration_ms(audio), *fused, notes, range.lowest, range.highest);
    auto activations =
        passes.run_crepe(stages->equalised, mask, kCrepeRmsGate, cancel,
                         mapped(progress, 2.0f * w, std::max(0.98f - 2.0f * w, 0.01f)));
    if (!activations)
      return std::unexpected(wrapped("CREPE ONNX inference failed: ", activations.error()));
    const auto frames =
        decode_crepe_frames(*activations, stages->gated, range.lowest, range.highest);
    // The rescue runs first so that added notes are voted on as well and get a velocity from the
    // frames. assign_note_velocities() follows the vote because vote_note_pitches() writes
    // velocities of its own, based on confidence.
    notes = rescue_ghost_notes(std::move(notes), *fused, frames, range.lowest, range.highest);
    notes = vote_note_pitches(std::move(notes), frames);
    assign_note_velocities(notes, frames);
    line = clean_up_notes(std::move(notes), range.lowest, range.highest);
    line = start_notes_at_plucks(std::move(line), plucks);
    line = merge_repeated_notes(std::move(line), *fused, frames, range.lowest, range.highest);
  }
  return build_editor_notes(line, tuning);
}

std::expected<std::vector<EditorNote>, std::string> transcribe_bass(
    const pcm::AudioBuffer& audio, Tuning tuning, const TranscriptionModels& models,
    const TrustedModels& trusted, const pcm::CancelToken& cancel,
    const pitch::ProgressSink& progress) {
  // Returns before the models are copied into a passes object; the overload called below tests the
  // token again.
  if (cancel.is_cancelled()) return std::unexpected(std::string("operation cancelled"));
  auto passes = onnx_bass_passes(models, trusted);
  // Whether CREPE runs depends only on its path being present, so load_crepe() finds a path when
  // called from here.
  return transcribe_bass(audio, tuning, models.crepe.has_value(), *passes, cancel, progress);
}

}  // namespace grumbolt
