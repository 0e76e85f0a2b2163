/*
 * Builds the callable that turns a gated audio buffer into a score with the Basic Pitch model.
 * Each call finds the model file, then gives finish_transcription a pipeline that opens a session,
 * runs the model, decodes its activations and refines the notes. The first step to fail ends the
 * run, and its error is reduced to a one-byte code. Progress is scaled on the way out, first in
 * the pipeline and again in the outer callback.
 */
#include <algorithm>

#include "brisquel/infra/roots/model_locator.h"
#include "brisquel/service/pluginconvert/audio_conversions.h"
#include "brisquel/service/refinement.h"
#include "brisquel/service/transcription_finish.h"
#include "pitch/backends/simple_pitch.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace brisquel {
namespace {

// The share of the progress the note model takes (no salience stage here).
constexpr float kModelShare = 0.95f;

// An error without a stage code matches neither comparison and falls through to 4, like any code
// other than 5 and 6.
std::uint8_t kind_of(const pitch::ModelStageError& error) {
  const std::optional<std::uint8_t> code = pitch::stage_code(error);
  if (code == 5) return 0;
  if (code == 6) return 1;
  return 4;
}

// Pitches 21 to 108 are the 88 piano keys, A0 to C8, in MIDI numbering.
pitch::BasicPitchDecodeParams decode_params() {
  pitch::BasicPitchDecodeParams p;
  p.min_search_frames = 11;
  p.min_onset_frames = 6;
  p.onset_threshold = 0.5f;
  p.frame_threshold = 0.3f;
  p.min_pitch = 21;
  p.max_pitch = 108;
  p.infer_onsets = true;
  p.energy_search = true;
  return p;
}

// Adapts the pitch estimator to the detector callback that refine_transcription takes; a window
// without an estimate yields no value rather than a frequency of 0.
std::optional<double> detect_pitch(std::span<const float> window, std::uint32_t rate,
                                   const DetectorSettings& s) {
  pitch::SimplePitchSettings settings;
  settings.lowest_hz = static_cast<float>(s.lowest_hz);
  settings.highest_hz = static_cast<float>(s.highest_hz);
  settings.min_mean_power = static_cast<float>(s.min_mean_power);
  settings.clarity_threshold = static_cast<float>(s.pick_threshold);
  auto estimate = pitch::estimate_pitch(window, rate, settings);
  if (!estimate) return std::nullopt;
  return estimate->frequency;
}

}  // namespace

// The returned callable holds its own copies of both arguments, so it can outlive this call. The
// model is looked up at each conversion, not when the branch is made.
ModelBranch basic_pitch_branch(std::optional<std::filesystem::path> explicit_model,
                               std::optional<pitch::ModelFileIdentity> identity) {
  return [explicit_model, identity](
             const pcm::AudioBuffer& gated, const TranscriptionRequest& request,
             const pcm::CancelToken& cancel,
             vst3::JobProgress& progress) -> std::expected<SingleTrackScore, std::uint8_t> {
    // This one identity supplies the hash for the lookup, the check data for the session and the
    // version text, so the three must keep using the same value.
    const pitch::ModelFileIdentity trusted = identity.value_or(expected_basic_pitch_identity());
    const ModelStatus status =
        locate_basic_pitch_model(locate_resource_roots(), explicit_model, trusted.sha256);
    if (!status.ready || !status.model_path) return std::unexpected(std::uint8_t{1});
    const std::filesystem::path model = *status.model_path;

    // The pipeline's callables refer to locals of this call by reference, so the pipeline must not
    // be kept beyond it.
    TranscriptionPipeline pipeline;
    pipeline.version_text = [&] { return "basic-pitch@" + trusted.sha256; };
    pipeline.run = [&](const pcm::AudioBuffer& audio, const pcm::CancelToken& token,
                       const TranscriptionProgress& report)
        -> std::expected<std::vector<MidiNote>, std::uint8_t> {
      if (report) report(0.0f);
      auto session = create_basic_pitch_session(model, trusted);
      if (!session) return std::unexpected(kind_of(session.error()));
      auto activations = pitch::run_basic_pitch(*session, audio, token, [&](float x) {
        // The clamp keeps an out-of-range model fraction within the model's share; 0.5 is reported
        // as 0.475.
        if (report) report(std::clamp(x, 0.0f, 1.0f) * kModelShare);
      });
      if (!activations) return std::unexpected(kind_of(activations.error()));
      auto decoded = pitch::decode_basic_pitch_notes(*activations, decode_params(), &token);
      if (!decoded) return std::unexpected(kind_of(decoded.error()));
      std::vector<DetectedNote> notes;
      notes.reserve(decoded->size());
      for (const pitch::TranscribedNote& n : *decoded)
        notes.push_back(DetectedNote{std::nullopt, n.start_ms, n.end_ms, n.pitch, n.velocity});
      auto refined = refine_transcription(std::move(notes), audio, token, detect_pitch,
                                          PitchEvidence{}, kModelShare, report);
      // Whatever stopped the refinement, the caller sees code 0, the same value kind_of gives for
      // stage code 5.
      if (!refined) return std::unexpected(std::uint8_t{0});
      return std::move(*refined);
    };

    auto outcome = finish_transcription(
        gated, TranscriptionSource{request.duration_s, request.fingerprint}, pipeline, true, 0,
        cancel, [&](std::uint8_t, float fraction) {
          // Even a finished transcription shows as 0.9 of stage 2 here.
          progress.set_stage_and_fraction(2, std::clamp(fraction, 0.0f, 1.0f) * 0.9f);
        });
    if (!outcome) return std::unexpected(outcome.error());
    return std::move(outcome->score);
  };
}

}  // namespace brisquel
