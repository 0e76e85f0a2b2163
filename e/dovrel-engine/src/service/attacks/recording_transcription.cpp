/*
 * Transcribes a recording with one of two models and cleans up the result. The audio is gated
 * first, and without a positive level the answer is an empty list. If keyboard models are present
 * and mark a piano passage, the piano model supplies the notes; otherwise the note model's output
 * is decoded and its repeated notes are merged. Both routes then drop weak attacks, sort by start
 * time and remove harmonic ghosts.
 */
#include "dovrel/service/recording_transcription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "dovrel/infra/resource_locator.h"
#include "pitch/transcription/basic_pitch_transcriber.h"
#include "pitch/transcription/piano.h"

namespace dovrel {

namespace {

constexpr std::size_t kKeys = 88;

float onset_or_zero(const pitch::BasicPitchOutput& output, std::uint64_t frame, std::uint8_t key) {
  return output.onset_at(frame, key).value_or(0.0f);
}

void report(AnalysisProgress* progress, float fraction) {
  if (progress != nullptr) progress->set(2, fraction);
}

}  // namespace

NoteModelRun stored_note_model(const onnx::RuntimeIdentity& runtime,
                               const pcm::CancelToken& cancel) {
  // The closure is called later, so it holds its own copies of the runtime identity and cancel
  // token. Model path and session are obtained anew on each call.
  return [runtime, cancel](const pcm::AudioBuffer& audio, const pitch::ProgressSink& sink)
             -> std::expected<pitch::BasicPitchOutput, std::string> {
    auto path = locate_basic_pitch_model(resource_roots());
    if (!path) return std::unexpected(path.error());
    auto session = pitch::BasicPitchTranscriber::open(*path, runtime);
    if (!session) return std::unexpected(pitch::error_text(session.error()));
    auto output = pitch::BasicPitchTranscriber::run(*session, audio, cancel, sink);
    if (!output) return std::unexpected(pitch::error_text(output.error()));
    return std::move(*output);
  };
}

pitch::BasicPitchDecodeParams recording_decode_params(float sensitivity) {
  // Centres sensitivity on zero, from -0.5 to 0.5. Full sensitivity lowers the onset and frame
  // thresholds to 0.37 and 0.22; zero raises them to 0.63 and 0.38.
  const float e = std::clamp(sensitivity, 0.0f, 1.0f) - 0.5f;
  pitch::BasicPitchDecodeParams p;
  p.min_search_frames = 8;
  p.min_onset_frames = 6;
  p.onset_threshold = 0.5f - 0.26f * e;
  p.frame_threshold = 0.3f - 0.16f * e;
  p.min_pitch = 21;
  p.max_pitch = 108;
  // The two extra searches switch on only for higher settings: onset inference from a sensitivity
  // of about 0.58, energy search from about 0.72.
  p.infer_onsets = e >= 0.08f;
  p.energy_search = e >= 0.22f;
  return p;
}

// Joins a note to the previous note of the same pitch when it starts no more than 35 ms after that
// one ends and the model shows no clear new onset. Notes must come in order of start time, because
// the frame index i only moves forward, and pitches must be below 128 to index last.
NoteList merge_reattacks(const NoteList& notes, const pitch::BasicPitchOutput& output) {
  const std::size_t frames = output.notes.size() / kKeys;
  if (frames == 0) return notes;
  auto time = [](std::size_t f) {
    return static_cast<double>(pitch::basic_pitch_frame_ms(static_cast<std::uint64_t>(f)));
  };
  std::array<std::optional<std::size_t>, 128> last{};
  NoteList out;
  std::size_t i = 0;
  for (const pitch::TranscribedNote& n : notes) {
    const double start = static_cast<double>(n.start_ms);
    while (i + 1 < frames && std::abs(time(i + 1) - start) < std::abs(time(i) - start)) ++i;
    if (const auto p = last[n.pitch]; p && n.start_ms <= out[*p].end_ms + 35) {
      // Looks at the nearest frame and one on each side, cut off at the ends of the output. Taking
      // the maximum first keeps frame 0 from wrapping below zero.
      const std::size_t j0 = std::max<std::size_t>(i, 1) - 1;
      const std::size_t j1 = std::min(i + 1, frames - 1);
      std::size_t b = j0;
      float a = -1.0f;
      for (std::size_t j = j0; j <= j1; ++j) {
        const float v = onset_or_zero(output, j, n.pitch);
        // Starting from -1 lets the first frame always set b, and on equal values the later frame
        // wins.
        if (v >= a) {
          a = v;
          b = j;
        }
      }
      // c is the strongest onset of any of the 88 keys around frame b. It gives the repeat a local
      // yardstick, so a soft repeat in a quiet moment can still count as an attack.
      float c = 0.0f;
      for (std::size_t j = std::max<std::size_t>(b, 1) - 1; j <= std::min(b + 1, frames - 1); ++j)
        for (std::size_t k = 0; k < kKeys; ++k)
          c = std::max(c, onset_or_zero(output, j, static_cast<std::uint8_t>(21 + k)));
      // An onset of 0.5 against a local peak of 0.55 passes, as 0.85 times 0.55 is 0.4675; against
      // 0.7 the bar is 0.595 and the note is merged. The a > 0 test stops a stretch with no onsets
      // from passing as 0 >= 0.
      const bool attack = a >= 0.86f || (a > 0.0f && a >= 0.85f * c);
      if (!attack) {
        // The later note may end inside the earlier one, so the end is never moved back.
        out[*p].end_ms = std::max(out[*p].end_ms, n.end_ms);
        continue;
      }
    }
    last[n.pitch] = out.size();
    out.push_back(n);
  }
  return out;
}

std::string_view transcriber_name(RecordingTranscriber transcriber) noexcept {
  switch (transcriber) {
    case RecordingTranscriber::PianoModel:
      return "piano transcription model";
    case RecordingTranscriber::NoteModel:
      return "Basic Pitch note model";
    case RecordingTranscriber::None:
      break;
  }
  return {};
}

std::expected<NoteList, std::string> transcribe_recording(
    const pcm::AudioBuffer& audio, const KeyboardModels& models, const NoteModelRun& note_model,
    float sensitivity, const pcm::CancelToken& cancel, AnalysisProgress* progress,
    RecordingTranscriber* ran) {
  const float e = std::clamp(sensitivity, 0.0f, 1.0f) - 0.5f;
  if (ran != nullptr) *ran = RecordingTranscriber::None;
  const GatedAudio gated = gate_keyboard_audio(audio);
  // Written as a negation so that a NaN level also ends here, along with silence.
  if (!(gated.level > 0.0f)) return NoteList{};
  bool piano_passages = false;
  if (models.present) {
    auto marks = models.detect_passages(gated.audio);
    if (!marks) return std::unexpected(pitch::error_text(marks.error()));
    piano_passages = pitch::any_flag_set(*marks);
  }

  NoteList notes;
  if (piano_passages) {
    if (ran != nullptr) *ran = RecordingTranscriber::PianoModel;
    // A higher sensitivity lowers the threshold: 0 gives 0.6, 0.5 gives 0.45 and 1 gives 0.3.
    const float tau = std::min(std::max(0.45f - 0.3f * e, 0.2f), 0.7f);
    auto piano = models.transcribe(gated.audio, tau,
                                   [progress](float x) { report(progress, 0.45f + 0.4f * x); });
    if (!piano) return std::unexpected(pitch::error_text(piano.error()));
    notes = std::move(*piano);
  } else {
    if (ran != nullptr) *ran = RecordingTranscriber::NoteModel;
    auto output =
        note_model(gated.audio, [progress](float x) { report(progress, 0.45f + 0.08f * x); });
    if (!output) return std::unexpected(output.error());
    auto decoded =
        pitch::BasicPitchTranscriber::decode(*output, recording_decode_params(sensitivity), &cancel);
    if (!decoded) return std::unexpected(pitch::error_text(decoded.error()));
    // merge_reattacks needs at least one full frame of 88 values; with less, the decoded notes are
    // taken unchanged.
    notes = output->notes.size() >= kKeys ? merge_reattacks(*decoded, *output) : std::move(*decoded);
  }
  // The level test is relative to the recording's own gated level, so a quiet recording is not
  // judged against a fixed loudness.
  NoteList kept;
  for (const auto& n : notes)
    if (attack_is_loud(gated.audio, n.start_ms, 0.65f * gated.level)) kept.push_back(n);
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
  });
  return remove_harmonic_ghosts(kept);
}

}  // namespace dovrel
