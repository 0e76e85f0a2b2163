#include "zephyne/service/capture_conversion.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "base/utf8.h"
#include "onset/drum_analysis.h"
#include "onset/gm_drum_map.h"
#include "vst3/beat_time.h"
#include "zephyne/infra/source_audio.h"
#include "zephyne/service/transcription.h"

namespace zephyne {

namespace {

// Job stages as the editor names them: decoding, detecting, engraving.
constexpr std::uint8_t kStageDecoding = 1;
constexpr std::uint8_t kStageDetecting = 2;
constexpr std::uint8_t kStageEngraving = 3;
constexpr float kAnalysedFraction = 0.94f;
// The job's fraction during the first analysis (its own fraction x this) and the
// retry (from the first's end, x its share).
constexpr float kFirstRunShare = 0.72f;
constexpr float kRetryShare = 0.2f;

// The noise gate: windows of a fortieth of a second (25 ms), at least 64 frames, every
// half window; the reference level is the 98th percentile of the windows' levels.
constexpr std::uint32_t kGateWindowsPerSecond = 40;
constexpr std::uint64_t kLeastGateWindow = 64;
constexpr double kReferencePercentile = 0.98;
// A reference below this is no take at all: the whole buffer is silenced.
constexpr float kSilentReference = 0.004f;
// The threshold: this share of the reference, never below the floor.
constexpr float kThresholdShare = 0.032f;
constexpr float kThresholdFloor = 0.0042f;
// A level at the threshold holds the gate open this many windows; one at half of it
// (kHoldLevelShare), while open, this many.
constexpr int kOpenHold = 10;
constexpr int kSustainHold = 5;
constexpr float kHoldLevelShare = 0.5f;

// The range a handed-over or captured MIDI tempo is taken to (BPM).
constexpr double kSlowestTakenTempo = 40.0;
constexpr double kFastestTakenTempo = 240.0;
constexpr float kUnknownTempo = static_cast<float>(base::kDefaultTempoBpm);
// Metres: at most 16 beats a bar, a beat of a half, quarter, eighth or sixteenth.
constexpr std::uint16_t kMostBeatsPerBar = 16;
constexpr std::uint8_t kCommonBeat = 4;

// Captured MIDI notes last 40 ms to 2 s; a captured MIDI score lasts at least 2 s.
constexpr std::uint64_t kShortestMidiHit = 40;
constexpr std::uint64_t kLongestMidiHit = 2000;
constexpr std::uint64_t kShortestMidiScore = 2000;
constexpr std::uint8_t kLoudestVelocity = 127;

// The schedule: General MIDI percussion, each hit sounding 60 ms to 1.5 s and at
// least 0.08 beats.
constexpr std::uint64_t kShortestScheduledMs = 60;
constexpr std::uint64_t kLongestScheduledMs = 1500;
constexpr double kShortestScheduledBeats = 0.08;

// Sample of channel `c` in frame `f`, in either storage order.
float sample_at(const pcm::AudioBuffer& a, std::uint64_t frames, std::uint64_t f, std::uint64_t c) {
  return a.planar ? a.samples[c * frames + f] : a.samples[f * a.channels() + c];
}

float clamped_unit(float x) noexcept {
  return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
}

std::string failure_text(const AnalysisFailure& failure) {
  return failure.kind == AnalysisFailure::Kind::cancelled ? std::string(kCancelledText)
                                                          : failure.message;
}

bool tempo_in_host_range(double tempo) noexcept {
  return base::kScoreTempoRange.holds(tempo);
}

std::uint8_t clamped_velocity(std::uint8_t velocity) noexcept {
  return std::clamp<std::uint8_t>(velocity, 1, kLoudestVelocity);
}

}  // namespace

std::vector<bool> gate_passes(std::span<const float> levels, float threshold) {
  std::vector<bool> passes(levels.size(), false);
  bool open = false;
  int hold = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] >= threshold) {
      open = true;
      hold = kOpenHold;
    } else if (open) {
      if (levels[i] >= threshold * kHoldLevelShare)
        hold = kSustainHold;
      else if (hold == 0)
        open = false;
      else
        --hold;
    }
    if (open) {
      passes[i] = true;
      if (i > 0) passes[i - 1] = true;
    }
  }
  return passes;
}

std::optional<NoiseGatePlan> plan_noise_gate(const pcm::AudioBuffer& audio) {
  const std::uint64_t c = audio.channels();
  if (c == 0 || audio.samples.size() < c || audio.sample_rate == 0) return std::nullopt;
  const std::uint64_t frames = audio.frames();
  NoiseGatePlan plan;
  plan.window =
      std::max<std::uint64_t>(audio.sample_rate / kGateWindowsPerSecond, kLeastGateWindow);
  plan.hop = plan.window / 2;
  for (std::uint64_t p = 0; p < frames; p += plan.hop) {
    const std::uint64_t end = std::min(p + plan.window, frames);
    double sum = 0.0;
    for (std::uint64_t f = p; f < end; ++f) {
      double m = 0.0;
      for (std::uint64_t ch = 0; ch < c; ++ch) m += sample_at(audio, frames, f, ch);
      m /= static_cast<double>(c);
      sum += m * m;
    }
    plan.levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(end - p))));
  }
  const std::size_t count = plan.levels.size();
  std::vector<float> sorted = plan.levels;
  std::sort(sorted.begin(), sorted.end(),
            [](float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
  plan.reference = sorted[base::saturating_round<std::size_t>(static_cast<double>(count - 1) *
                                                              kReferencePercentile)];
  plan.passes.assign(count, false);
  if (!(plan.reference >= kSilentReference)) {
    plan.silence_all = true;
    return plan;
  }
  plan.threshold = std::max(plan.reference * kThresholdShare, kThresholdFloor);
  plan.passes = gate_passes(plan.levels, plan.threshold);
  return plan;
}

void apply_noise_gate(pcm::AudioBuffer& audio) {
  const auto plan = plan_noise_gate(audio);
  if (!plan) return;
  if (plan->silence_all) {
    std::fill(audio.samples.begin(), audio.samples.end(), 0.0f);
    return;
  }
  const std::uint64_t c = audio.channels();
  const std::uint64_t frames = audio.frames();
  const std::uint64_t last = plan->passes.size() - 1;
  for (std::uint64_t f = 0; f < frames; ++f) {
    if (plan->passes[std::min(f / plan->hop, last)]) continue;
    for (std::uint64_t ch = 0; ch < c; ++ch)
      (audio.planar ? audio.samples[ch * frames + f] : audio.samples[f * c + ch]) = 0.0f;
  }
}

static void raise_to_analysis_level(pcm::AudioBuffer& audio) {
  const float gain = onset::drum_level_gain(audio.to_mono().samples);
  if (gain == 1.0f) return;
  for (float& v : audio.samples) v = std::clamp(v * gain, -1.0f, 1.0f);
}

std::expected<onset::DrumScore, std::string> transcribe_gated(
    pcm::AudioBuffer audio, const std::string& title, const AnalysisOptions& options,
    const pcm::CancelToken& token, vst3::JobProgress& progress,
    const std::optional<KnownClock>& clock) {
  // The gate's floors are absolute levels, while the analysis judges a take only
  // after raising it to a fixed peak. Gated at its own level, a take 24 dB quieter
  // would lose every hit below the floors that the same take at full level keeps,
  // so the take is raised to the analysis level first (the analysis then leaves it).
  raise_to_analysis_level(audio);
  apply_noise_gate(audio);
  AnalysisOptions first = options;
  first.autoSeparate = false;
  auto result = transcribe_drum_audio(
      audio, true, title, first, token,
      [&](float x) {
        x = clamped_unit(x);
        if (x > 0.0f) progress.set_fraction(kFirstRunShare * x);
      },
      clock);
  if (result) return std::move(*result);
  const bool retry_may_find = result.error().kind == AnalysisFailure::Kind::no_onsets &&
                              options.sensitivity < kRetrySensitivity;
  if (!retry_may_find) return std::unexpected(failure_text(result.error()));

  AnalysisOptions retry = first;
  retry.sensitivity = kRetrySensitivity;
  auto second = transcribe_drum_audio(
      audio, true, title, retry, token,
      [&](float x) { progress.set_fraction(kFirstRunShare + kRetryShare * clamped_unit(x)); },
      clock);
  if (!second) return std::unexpected(failure_text(second.error()));
  return std::move(*second);
}

onset::TimeSignature host_time_signature(std::uint16_t numerator,
                                         std::uint16_t denominator) noexcept {
  const auto num =
      static_cast<std::uint8_t>(std::clamp<std::uint16_t>(numerator, 1, kMostBeatsPerBar));
  const bool power =
      denominator == 2 || denominator == 4 || denominator == 8 || denominator == kMostBeatsPerBar;
  return {num, power ? static_cast<std::uint8_t>(denominator) : kCommonBeat};
}

std::expected<onset::DrumScore, std::string> convert_captured_audio(const vst3::CapturedAudio& take,
                                                                    const AnalysisOptions& options,
                                                                    const pcm::CancelToken& token,
                                                                    vst3::JobProgress& progress) {
  if (take.samples.empty() || take.sample_rate == 0)
    return std::unexpected(std::string(kNoAudioCapturedText));
  progress.set_stage(kStageDecoding);
  pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), take.samples, take.sample_rate);
  progress.set_stage(kStageDetecting);
  // A host tempo names the score's tempo, and the hits are snapped to the host's own
  // grid: its beat lines, placed by where the take began on the host's timeline.
  std::optional<KnownClock> clock;
  if (tempo_in_host_range(take.tempo))
    clock = KnownClock{.tempo_bpm = static_cast<float>(take.tempo), .origin_beats = take.origin};
  auto score =
      transcribe_gated(std::move(audio), "Captured Drum Take", options, token, progress, clock);
  if (!score) return score;
  progress.set_stage_and_fraction(kStageEngraving, kAnalysedFraction);
  if (clock) score->tempoBpm = clock->tempo_bpm;
  score->timeSignature = host_time_signature(take.numerator, take.denominator);
  score->normalize();
  return score;
}

std::expected<onset::DrumScore, std::string> convert_audio_file(const std::filesystem::path& path,
                                                                const AnalysisOptions& options,
                                                                std::optional<double> tempo,
                                                                const pcm::CancelToken& token,
                                                                vst3::JobProgress& progress) {
  progress.set_stage(kStageDecoding);
  auto audio = load_source_audio(path);
  if (!audio) return std::unexpected(std::move(audio.error()));
  std::string title = path.stem().string();
  if (!base::is_valid_utf8(title)) title = "Imported Drum Stem";
  progress.set_stage(kStageDetecting);
  // A handed-over tempo is the score's, and its grid's; where the stem's bars begin
  // the hand-over does not say, so the grid takes the hits' phase.
  std::optional<KnownClock> clock;
  if (tempo && tempo_in_host_range(*tempo))
    clock = KnownClock{.tempo_bpm = static_cast<float>(
                           std::clamp(*tempo, kSlowestTakenTempo, kFastestTakenTempo))};
  auto score = transcribe_gated(std::move(*audio), title, options, token, progress, clock);
  if (!score) return score;
  progress.set_stage_and_fraction(kStageEngraving, kAnalysedFraction);
  if (clock) {
    score->tempoBpm = clock->tempo_bpm;
    score->normalize();
  }
  return score;
}

std::expected<onset::DrumScore, std::string> convert_captured_midi(const vst3::CapturedMidi& take,
                                                                   const std::string& title) {
  if (take.notes.empty()) return std::unexpected(std::string(kNoMidiCapturedText));
  onset::DrumScore score;
  score.title = title;
  score.tempoBpm =
      std::isfinite(take.tempo)
          ? static_cast<float>(std::clamp(take.tempo, kSlowestTakenTempo, kFastestTakenTempo))
          : kUnknownTempo;
  score.timeSignature = host_time_signature(take.numerator, take.denominator);
  std::uint64_t end = kShortestMidiScore;
  score.events.reserve(take.notes.size());
  std::uint64_t n = 0;
  for (const vst3::CapturedNote& note : take.notes) {
    const onset::DrumKeyHit hit = onset::hit_for_drum_key(note.pitch);
    onset::DrumScoreEvent e;
    e.id = "midi-cap-" + std::to_string(++n);
    e.timestampMs = note.start_ms;
    e.durationMs = std::clamp(note.duration_ms, kShortestMidiHit, kLongestMidiHit);
    e.piece = hit.piece;
    e.articulation = hit.articulation;
    e.velocity = clamped_velocity(note.velocity);
    e.confidence = 1.0f;
    e.source = onset::HitSource::midi;
    score.events.push_back(std::move(e));
    end = std::max(end, base::saturating_add(note.start_ms, note.duration_ms));
  }
  score.durationMs = end;
  score.normalize();
  return score;
}

vst3::PreviewSequence build_schedule_notes(const onset::DrumScore& score,
                                           std::uint64_t schedule_number, double origin_beats) {
  const double tempo = base::kScoreTempoRange.clamp_or_default(double{score.tempoBpm});
  std::vector<vst3::SequenceNote> notes;
  notes.reserve(score.events.size());
  for (const onset::DrumScoreEvent& e : score.events) {
    const double start = vst3::ms_to_beats(static_cast<double>(e.timestampMs), tempo).beats;
    const double length =
        vst3::ms_to_beats(static_cast<double>(
                              std::clamp(e.durationMs, kShortestScheduledMs, kLongestScheduledMs)),
                          tempo)
            .beats;
    notes.push_back({start, start + std::max(length, kShortestScheduledBeats),
                     onset::kGmDrumChannel, onset::gm_note(e.piece, e.articulation),
                     clamped_velocity(e.velocity)});
  }
  return vst3::PreviewSequence::build(schedule_number, origin_beats, tempo, std::move(notes));
}

}  // namespace zephyne
