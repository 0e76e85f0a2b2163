/*
 * Turns a captured take or an audio file into a single-track score. Both converters prepare a
 * buffer, hand it to transcribe_audio_buffer, then set the tempo and let score_refusal check the
 * result. The transcription conforms and gates the audio, tries the model if there is one, and
 * otherwise detects pitches directly; settle_notes tidies the notes of either route. The cancel
 * token is polled between the costly steps, and failures end up as text for display.
 */
#include "brisquel/service/pluginconvert/audio_conversions.h"

#include <algorithm>
#include <cmath>

#include "base/read_file.h"
#include "base/tempo_range.h"
#include "brisquel/domain/score_json.h"
#include "brisquel/domain/score_rules.h"
#include "brisquel/infra/audio/silence.h"
#include "brisquel/service/pluginconvert/conversions.h"
#include "brisquel/service/pluginconvert/melody_road.h"
#include "codec/conform.h"

namespace brisquel {
namespace {

// The conformed samples are treated as having this rate throughout, so it has to agree with
// codec::kChordModelInput.
constexpr std::uint32_t kAnalysisRate = 22050;
constexpr std::uint64_t kMaxAudioFileBytes = 536'870'912;  // 512 MiB, inclusive

std::string cancelled() {
  return "Cancelled";
}

// The reader's text without the path it ends with ("not a regular file"), since the
// shown text names the file already.
std::string reason_without_path(const base::ReadFileError& e) {
  std::string text = e.message();
  const std::string suffix = ": " + e.path.string();
  // A message that does not end in the path is left whole.
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return text;
}

// What either transcriber found, made into the melody's notes: a sung note that
// its own attack or release or a vibrato swing split is one (the pieces of one
// pitch joined first, so that a swing is judged against the whole note, and
// again where joining a swing made two pieces of one pitch meet; joined before
// the overtones, so that the whole note's length counts against them), a
// partial the model heard as a note of its own is none, and a note must start
// where the gated signal has energy.
std::vector<MidiNote> settle_notes(std::vector<MidiNote> notes, const GatedSignal& gated) {
  notes = join_split_notes(std::move(notes), gated.samples, kAnalysisRate);
  notes = join_vibrato_swings(std::move(notes), gated.samples, kAnalysisRate);
  notes = join_split_notes(std::move(notes), gated.samples, kAnalysisRate);
  notes = drop_overtone_notes(std::move(notes), gated.samples, kAnalysisRate);
  return keep_notes_with_onset(std::move(notes), gated, kAnalysisRate);
}

}  // namespace

// Shows only the file name, not its folder. A cancelled load gives the same bare text as a
// cancellation anywhere else here, and Unreadable leaves the switch for the shared last line.
std::string error_text(const AudioFileError& e, const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  switch (e.kind) {
    case AudioFileError::Kind::Cancelled:
      return cancelled();
    case AudioFileError::Kind::TooLong:
      return "Cannot transcribe " + name + ": " + e.reason;
    case AudioFileError::Kind::Unreadable:
      break;
  }
  return "Cannot read " + name + ": " + e.reason;
}

// The frame cap is 3600 seconds times 384000 Hz, so it does not bite before the duration cap does.
// The sample cap can: an hour of mono at 44100 Hz would be 158,760,000 samples, over the
// 120,000,000 allowed.
codec::AudioDecodeLimits melody_file_limits() {
  codec::AudioDecodeLimits l;
  l.max_encoded_bytes = kMaxAudioFileBytes;
  l.max_channels = 2;
  l.max_duration_seconds = 3600;
  l.max_frames = 1'382'400'000;
  l.max_samples = 120'000'000;
  l.min_sample_rate = 8000;
  l.max_sample_rate = 384000;
  return l;
}

std::expected<SingleTrackScore, std::string> transcribe_audio_buffer(
    const pcm::AudioBuffer& audio, double duration_s, const std::string& title,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress, const ModelBranch& model) {
  if (cancel.is_cancelled()) return std::unexpected(cancelled());
  // The source buffer stays as it was, because the request below reports its rate and channels
  // rather than those of the conformed copy.
  auto analysis = codec::conform_audio(audio, codec::kChordModelInput);
  if (!analysis) return std::unexpected(std::string("Unreadable"));
  if (cancel.is_cancelled()) return std::unexpected(cancelled());
  if (is_silent(*analysis))
    return std::unexpected(
        std::string("Audio recording is silent; play a melody before stopping capture."));
  // Two layers of result: an outer error carries its own text, while an empty inner value means
  // that nothing rose above the noise floor.
  auto gate = noise_gate(analysis->samples, kAnalysisRate, cancel);
  if (!gate) return std::unexpected(std::move(gate.error()));
  const std::string floor_text = "No audible melody signal found above background noise floor.";
  if (!gate->has_value()) return std::unexpected(floor_text);
  // A reference into `gate`, which must therefore stay alive until the notes are finished.
  GatedSignal& gated = **gate;
  pcm::AudioBuffer gated_audio(pcm::ChannelLayout::mono(), gated.samples, kAnalysisRate);
  // Silence is tested again because gating may remove all that the first test heard; the message
  // then speaks of the noise floor instead of an empty recording.
  if (is_silent(gated_audio)) return std::unexpected(floor_text);

  TranscriptionRequest request;
  request.title = title;
  request.fingerprint = source_fingerprint(duration_s);
  // Very short takes are given a minimum length. For 0.1 s the request says 0.2, while a score
  // from the direct route says 0.5.
  request.duration_s = std::max(duration_s, 0.2);
  request.source_rate = audio.sample_rate;
  request.source_channels = static_cast<std::uint16_t>(audio.channels());
  progress.set_stage(2);

  // The model gets the gated audio, so both routes work from the same signal.
  if (model) {
    auto scored = model(gated_audio, request, cancel, progress);
    if (scored) {
      scored->notes = start_notes_at_level_rise(settle_notes(std::move(scored->notes), gated),
                                                gated.samples, kAnalysisRate);
      progress.set_stage_and_fraction(3, 0.94f);
      return std::move(*scored);
    }
    // Error 0 stands for cancellation and ends the job. Any other error falls through to direct
    // pitch detection, so a failing model does not fail the conversion.
    if (scored.error() == 0) return std::unexpected(cancelled());
  }

  if (cancel.is_cancelled()) return std::unexpected(cancelled());
  auto notes = direct_pitch_notes(gated.samples, kAnalysisRate, cancel);
  if (!notes) return std::unexpected(std::move(notes.error()));
  // Emptiness is tested after settling, since detected notes may all be dropped as overtones or
  // for lack of an onset.
  std::vector<MidiNote> kept = settle_notes(std::move(*notes), gated);
  if (kept.empty())
    return std::unexpected(
        std::string("No clear pitched melody was detected in the captured audio."));
  progress.set_stage_and_fraction(3, 0.94f);
  SingleTrackScore score;
  score.sourceDurationS = std::max(duration_s, 0.5);
  score.notes = std::move(kept);
  score.transcriptionVersion = "direct-pitch";
  score.sourceFingerprint = request.fingerprint;
  // A starting value: convert_captured_audio replaces it with the take's tempo, and
  // convert_audio_file does so only when given a usable host tempo.
  score.tempoBpm = 120.0;
  normalize_score(score);
  return score;
}

// Reads the file, decodes it and cleans the samples, with a cancel check before and after each
// slow step. A buffer that comes back has at least one channel and one full frame.
std::expected<pcm::AudioBuffer, AudioFileError> load_audio_file(
    const std::filesystem::path& path, const pcm::CancelToken& cancel,
    const codec::AudioDecodeLimits& limits) {
  using Kind = AudioFileError::Kind;
  const AudioFileError stopped{Kind::Cancelled, {}};
  if (cancel.is_cancelled()) return std::unexpected(stopped);
  auto bytes = base::read_regular_file_bytes(path, kMaxAudioFileBytes);
  if (!bytes) {
    const base::ReadFileError& e = bytes.error();
    return std::unexpected(AudioFileError{
        e.kind == base::ReadFileError::Kind::TooLarge ? Kind::TooLong : Kind::Unreadable,
        reason_without_path(e)});
  }
  if (cancel.is_cancelled()) return std::unexpected(stopped);
  // A view of the bytes without a copy, so `bytes` has to outlive the decoding.
  const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                          bytes->size());
  auto decoded = codec::decode_audio_bytes(raw, limits);
  if (!decoded) {
    const codec::AudioDecodeError& e = decoded.error();
    return std::unexpected(AudioFileError{
        e.kind == codec::AudioDecodeError::Kind::LimitExceeded ? Kind::TooLong : Kind::Unreadable,
        e.message()});
  }
  // Fewer samples than channels is not even one frame: a stereo result with a single sample is
  // rejected.
  if (decoded->channels() == 0 || decoded->samples.size() < decoded->channels())
    return std::unexpected(AudioFileError{Kind::Unreadable, "the file holds no audio"});
  for (float& s : decoded->samples) {
    // One NaN or infinity would spread through the later sums and filters, so such samples become
    // silence.
    if (!std::isfinite(s)) s = 0.0f;
  }
  if (cancel.is_cancelled()) return std::unexpected(stopped);
  return std::move(*decoded);
}

std::expected<SingleTrackScore, std::string> convert_captured_audio(const vst3::CapturedAudio& take,
                                                                    const pcm::CancelToken& cancel,
                                                                    vst3::JobProgress& progress,
                                                                    const ModelBranch& model) {
  // The rate is a divisor for the duration below, so zero must be turned away first.
  if (take.samples.empty() || take.sample_rate == 0)
    return std::unexpected(std::string("Captured audio buffer is empty."));
  progress.set_stage(1);
  const pcm::AudioBuffer buffer(pcm::ChannelLayout::mono(), take.samples, take.sample_rate);
  const double duration =
      static_cast<double>(take.samples.size()) / static_cast<double>(take.sample_rate);
  auto score =
      transcribe_audio_buffer(buffer, duration, "Captured Melody", cancel, progress, model);
  if (!score) return score;
  // Set before score_refusal, so that the check sees the score with its final tempo.
  score->tempoBpm = base::kScoreTempoRange.clamp_or_default(take.tempo);
  if (auto refused = score_refusal(*score)) return std::unexpected(std::move(*refused));
  return score;
}

std::expected<JobScore, std::string> convert_audio_file(const std::filesystem::path& path,
                                                        std::optional<float> host_tempo,
                                                        const pcm::CancelToken& cancel,
                                                        vst3::JobProgress& progress,
                                                        const ModelBranch& model) {
  progress.set_stage(1);
  auto audio = load_audio_file(path, cancel, melody_file_limits());
  if (!audio) return std::unexpected(error_text(audio.error(), path));
  std::string title = file_title(path);
  // The divisor must not be zero; the channel count needs no such guard, since load_audio_file
  // refuses audio without channels.
  const double rate = audio->sample_rate == 0 ? 1.0 : static_cast<double>(audio->sample_rate);
  // The sample count covers all channels, so 882,000 samples of stereo at 44100 Hz last 10
  // seconds.
  const double duration =
      static_cast<double>(audio->samples.size()) / (rate * static_cast<double>(audio->channels()));
  auto score = transcribe_audio_buffer(*audio, duration, title, cancel, progress, model);
  if (!score) return std::unexpected(std::move(score.error()));
  // A missing or out-of-range host tempo leaves the score's own in place. An accepted one is still
  // clamped, as the score has its own range.
  if (host_tempo && base::kHostTempoRange.holds(*host_tempo))
    score->tempoBpm = base::kScoreTempoRange.clamp(static_cast<double>(*host_tempo));
  if (auto refused = score_refusal(*score)) return std::unexpected(std::move(*refused));
  return JobScore{std::move(*score), std::move(title)};
}

}  // namespace brisquel
