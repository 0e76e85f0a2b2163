/*
 * Carries out the steps of a transcription job: captured audio, captured MIDI or an audio file
 * becomes a BassStepResult with title, sorted notes and tempo. Both audio steps check or decode
 * their input and then share transcribe_take(), which resolves the models, runs transcribe_bass()
 * and reports stages and fractions to the job's progress. The MIDI step needs no models and goes
 * straight to build_editor_notes(). Failures come back as error text.
 */
#include "grumbolt/service/transcribe/job_steps.h"

#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/session/file_title.h"
#include "grumbolt/service/transcribe/bass_transcription.h"
#include "grumbolt/service/transcribe/postprocess/editor_notes.h"

namespace grumbolt {

namespace {

constexpr std::uint8_t kStagePreparing = 1;
constexpr std::uint8_t kStageTranscribing = 2;
constexpr std::uint8_t kStageNotesReady = 3;

// Model resolution and the transcription, as both audio steps run them.
std::expected<std::vector<EditorNote>, std::string> transcribe_take(
    const pcm::AudioBuffer& audio, Tuning tuning, const pcm::CancelToken& cancel,
    vst3::JobProgress& progress, const TrustedModels& trusted, const char* no_notes) {
  // Resolved before the stage changes, so the job still shows kStagePreparing if this fails.
  auto models = resolve_transcription_models(trusted);
  if (!models) return std::unexpected(models.error());
  progress.set_stage(kStageTranscribing);
  auto notes = transcribe_bass(audio, tuning, *models, trusted, cancel, [&progress](float x) {
    // Scales the transcription to at most 0.9, below the 0.92 set once the notes are ready, so
    // that the last step moves forward. Zero is not reported.
    if (x > 0.0f) progress.set_fraction(0.9f * x);
  });
  if (!notes) return std::unexpected(notes.error());
  // An empty result is treated as an error, with a text that fits the caller's source.
  if (notes->empty()) return std::unexpected(std::string(no_notes));
  progress.set_stage_and_fraction(kStageNotesReady, 0.92f);
  sort_notes(*notes);
  return std::move(*notes);
}

}  // namespace

float session_tempo(double tempo_bpm) noexcept {
  // Tested before the clamp because NaN would pass through std::clamp unchanged. Finite values are
  // limited: 300 becomes 240 and 0 becomes 40.
  if (!std::isfinite(tempo_bpm)) return static_cast<float>(base::kDefaultTempoBpm);
  return static_cast<float>(std::clamp(tempo_bpm, 40.0, 240.0));
}

std::string imported_title(const std::filesystem::path& path) {
  return file_title(path, "Imported Bass Stem");
}

std::expected<BassStepResult, std::string> transcribe_captured_audio(
    const vst3::CapturedAudio& take, Tuning tuning, const pcm::CancelToken& cancel,
    vst3::JobProgress& progress, const TrustedModels& trusted) {
  // A zero rate is refused along with an empty take, as no time could be derived from its samples.
  if (take.samples.empty() || take.sample_rate == 0)
    return std::unexpected(std::string(
        "No audio was captured. Play bass audio through the track while Capture is active."));
  progress.set_stage(kStagePreparing);
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), take.samples, take.sample_rate);
  auto notes = transcribe_take(audio, tuning, cancel, progress, trusted,
                               "No bass notes were detected in the captured audio.");
  if (!notes) return std::unexpected(notes.error());
  // The title stays empty, since a capture has no file name to take it from.
  return BassStepResult{{}, std::move(*notes), session_tempo(take.tempo)};
}

std::expected<BassStepResult, std::string> convert_captured_midi(const vst3::CapturedMidi& take,
                                                                 Tuning tuning) {
  if (take.notes.empty()) return std::unexpected(std::string("No MIDI bass notes were captured."));
  std::vector<TranscribedNote> line;
  line.reserve(take.notes.size());
  // Converts milliseconds to seconds and lengthens very short notes to 40 ms: a start of 1500 and
  // a duration of 10 become 1.5 s and 0.04 s. Pitch and velocity are capped at 127, the highest
  // MIDI data value.
  for (const vst3::CapturedNote& n : take.notes)
    line.push_back({static_cast<double>(n.start_ms) / 1000.0,
                    static_cast<double>(std::max<std::uint64_t>(n.duration_ms, 40)) / 1000.0,
                    std::min<std::uint8_t>(n.pitch, 127), std::min<std::uint8_t>(n.velocity, 127)});
  auto notes = build_editor_notes(line, tuning);
  sort_notes(notes);
  return BassStepResult{{}, std::move(notes), session_tempo(take.tempo)};
}

std::expected<BassStepResult, std::string> transcribe_audio_file(const std::filesystem::path& path,
                                                                 Tuning tuning, double tempo_bpm,
                                                                 const pcm::CancelToken& cancel,
                                                                 vst3::JobProgress& progress,
                                                                 const TrustedModels& trusted) {
  progress.set_stage(kStagePreparing);
  // kAudioFileLimits bounds the decode, and a failure names the path in the error text.
  auto audio = codec::decode_audio_file_with_limits(path, kAudioFileLimits);
  if (!audio)
    return std::unexpected("Failed to decode '" + path.string() + "': " + audio.error().message());
  auto notes = transcribe_take(*audio, tuning, cancel, progress, trusted,
                               "No bass notes were detected in the audio file.");
  if (!notes) return std::unexpected(notes.error());
  // The tempo comes from the caller here, not from a capture, but passes through the same limits.
  return BassStepResult{imported_title(path), std::move(*notes), session_tempo(tempo_bpm)};
}

}  // namespace grumbolt
