#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "fft/aligned_buffer.h"
#include "fft/real_forward_fft.h"
#include "tamblin/harmony_job.h"
#include "tonality/posterior.h"
#include "tonality/spectral_chord_config.h"
#include "tonality/tonal_spectral_input.h"

namespace tamblin {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
constexpr double kLowestHz = 55.0;
constexpr double kHighestHz = 5000.0;

float sum12(const std::array<float, 12>& v) {
  float s = 0.0f;
  for (float x : v) s += x;
  return s;
}

// Share of a window's key profile taken from the song's tonal context rather than
// from the window itself. A four-chord loop puts two chords in every 4 s window,
// and a pair such as I-V or IV-I fits the key of its upper chord about as well as
// the song's (C and G read G major); blending in the whole song keeps each window
// close to the song's key while a lasting change of key still moves it.
constexpr float kContextShare = 0.65f;
// The song's first chord, where the tonic is usually stated, counts this much more
// than the rest in the context: a loop such as Am-F-C-G has the pitch classes of
// its relative major and only its opening tells the two apart. Two seconds hold
// one chord of most songs; four held two and let the second one lead.
constexpr double kOpeningSeconds = 2.0;
constexpr float kOpeningWeight = 0.5f;

// The key profiles of the smoothed frames: a window's weights are the mean
// chroma of the frames that overlap it blended with the song's context (above),
// its strength the share of those frames that carry any chroma, its coverage
// their mean RMS level.
class FrameKeySource final : public tonality::KeyProfileSource {
 public:
  FrameKeySource(std::span<const FeatureFrame> frames, float duration, double frame_seconds)
      : frames_(frames), duration_(duration), frame_seconds_(frame_seconds) {
    const tonality::KeyProfile whole = over(0, frames_.size());
    const tonality::KeyProfile opening = profile_of(0.0, kOpeningSeconds);
    for (std::size_t b = 0; b < 12; ++b)
      context_[b] =
          (whole.weights[b] + kOpeningWeight * opening.weights[b]) / (1.0f + kOpeningWeight);
  }
  float duration() const override { return duration_; }
  tonality::KeyProfile profile(float start, float end) const override {
    tonality::KeyProfile p = profile_of(start, end);
    for (std::size_t b = 0; b < 12; ++b)
      p.weights[b] = (1.0f - kContextShare) * p.weights[b] + kContextShare * context_[b];
    return p;
  }
  tonality::KeyProfile whole_song_profile() const override {
    tonality::KeyProfile p = over(0, frames_.size());
    p.weights = context_;
    return p;
  }

 private:
  tonality::KeyProfile profile_of(double start, double end) const {
    std::size_t first = 0, last = 0;
    if (frame_seconds_ > 0.0) {
      // Frame i covers [i, i + 1) frame lengths: it overlaps the range when it
      // starts before the range's end and ends after its start.
      first = static_cast<std::size_t>(std::max(0.0, std::floor(start / frame_seconds_)));
      last = static_cast<std::size_t>(std::max(0.0, std::ceil(end / frame_seconds_)));
    }
    return over(std::min(first, frames_.size()), std::min(last, frames_.size()));
  }
  tonality::KeyProfile over(std::size_t first, std::size_t last) const {
    tonality::KeyProfile p;
    if (last <= first) return p;
    std::size_t voiced = 0;
    double level = 0.0;
    for (std::size_t i = first; i < last; ++i) {
      for (std::size_t b = 0; b < 12; ++b) p.weights[b] += frames_[i].chroma[b];
      if (sum12(frames_[i].chroma) > kEpsilon) ++voiced;
      level += frames_[i].rms;
    }
    const float n = static_cast<float>(last - first);
    for (float& w : p.weights) w /= n;
    p.strength = static_cast<float>(voiced) / n;
    p.coverage = static_cast<float>(level / n);
    return p;
  }

  std::span<const FeatureFrame> frames_;
  float duration_;
  double frame_seconds_;
  std::array<float, 12> context_{};
};

// The pitch classes of a frame's spectral peaks between 55 and 5000 Hz, each peak
// weighted by its magnitude m against the frame's largest M, peaks below M / 100
// (-40 dB) left out. Summing every bin's power let a low note's leakage, whose
// bins are wider than a semitone there, light the semitones beside it. A
// log-compressed weight counted a note's third and fifth partials almost as much
// as the note itself, which moved every profile towards the key a fifth up; the
// linear weight keeps the fundamentals ahead of their overtones.
void add_peak_chroma(std::span<const float> magnitude, std::uint32_t sample_rate, std::size_t frame,
                     std::array<float, 12>& chroma) {
  float largest = 0.0f;
  for (float m : magnitude) largest = std::max(largest, m);
  if (!(largest > 0.0f)) return;
  const double bin_hz = static_cast<double>(sample_rate) / static_cast<double>(frame);
  for (std::size_t k = 1; k + 1 < magnitude.size(); ++k) {
    const float m = magnitude[k];
    if (!(m > magnitude[k - 1] && m >= magnitude[k + 1] && m > 0.01f * largest)) continue;
    // Parabolic refinement on log magnitudes places the peak between bins.
    const double a = std::log(std::max(magnitude[k - 1], 1e-12f));
    const double b = std::log(m);
    const double c = std::log(std::max(magnitude[k + 1], 1e-12f));
    const double d = a - 2.0 * b + c;
    const double offset = std::abs(d) > 1e-8 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    const double hz = (static_cast<double>(k) + offset) * bin_hz;
    if (hz < kLowestHz || hz > kHighestHz) continue;
    const long midi = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
    chroma[static_cast<std::size_t>(midi % 12)] += m / largest;
  }
}

// Frames either side of a frame and bins either side of a bin that the transient
// test reads.
constexpr std::size_t kTimeReach = 3;
constexpr std::size_t kBinReach = 8;

float median_of(std::vector<float>& values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

// The spectra of the frames around the one being read: frame f sits in row
// f % kRingRows, so memory holds seven spectra whatever the song's length.
constexpr std::size_t kRingRows = 2 * kTimeReach + 1;

// Keeps the bins of frame `at` whose median over the neighbouring frames
// (first .. last - 1, all held in the ring) exceeds their median over
// neighbouring bins: held tones persist in time, while a drum hit spreads along
// the spectrum for a moment. Drum kits otherwise put peaks on every pitch class
// and flatten the key profile of a drum-led song.
void keep_sustained(const std::vector<std::vector<float>>& ring, std::size_t at, std::size_t first,
                    std::size_t last, std::vector<float>& out, std::vector<float>& scratch) {
  const std::vector<float>& row = ring[at % kRingRows];
  out.assign(row.size(), 0.0f);
  for (std::size_t k = 0; k < row.size(); ++k) {
    scratch.clear();
    for (std::size_t t = first; t < last; ++t) scratch.push_back(ring[t % kRingRows][k]);
    const float across_time = median_of(scratch);
    scratch.clear();
    const std::size_t k0 = k >= kBinReach ? k - kBinReach : 0;
    const std::size_t k1 = std::min(row.size(), k + kBinReach + 1);
    for (std::size_t j = k0; j < k1; ++j) scratch.push_back(row[j]);
    const float across_bins = median_of(scratch);
    if (across_time > across_bins) out[k] = row[k];
  }
}

}  // namespace

std::expected<std::vector<FeatureFrame>, std::string> extract_frame_features(
    std::span<const float> mono, std::uint32_t sample_rate, std::size_t frame, std::size_t hop) {
  if (sample_rate == 0) return std::unexpected(std::string("unsupported sample rate: 0"));
  if (frame == 0 || hop == 0)
    return std::unexpected(std::string("frame length and hop must be positive"));
  std::vector<FeatureFrame> frames;
  if (mono.empty()) return frames;
  auto fft = fft::RealForwardFft::plan(frame);
  if (!fft) return std::unexpected(fft.error());
  fft::AlignedBuffer<float> input(frame);
  fft::AlignedBuffer<std::complex<float>> output((*fft)->bins());
  std::vector<float> magnitude((*fft)->bins());
  std::vector<float> window(frame);
  for (std::size_t i = 0; i < frame; ++i)
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / frame));

  // Bins up to one past the highest pitch read, so that its peak test sees a neighbour.
  const double bin_hz = static_cast<double>(sample_rate) / static_cast<double>(frame);
  const std::size_t bins =
      std::min(magnitude.size(), static_cast<std::size_t>(kHighestHz / bin_hz) + 2);
  const std::size_t count = mono.size() <= frame ? 1 : 1 + (mono.size() - frame + hop - 1) / hop;
  frames.resize(count);
  std::vector<std::vector<float>> ring(kRingRows, std::vector<float>(bins));
  std::vector<float> scratch;
  scratch.reserve(2 * std::max(kTimeReach, kBinReach) + 1);
  // Frame f's chroma is read once the spectra up to f + kTimeReach are in.
  const auto read_chroma = [&](std::size_t f) {
    const std::size_t first = f >= kTimeReach ? f - kTimeReach : 0;
    const std::size_t last = std::min(count, f + kTimeReach + 1);
    keep_sustained(ring, f, first, last, magnitude, scratch);
    FeatureFrame& out = frames[f];
    add_peak_chroma(magnitude, sample_rate, frame, out.chroma);
    const float total = sum12(out.chroma);
    if (total > kEpsilon)
      for (float& c : out.chroma) c /= total;
    else
      out.chroma.fill(0.0f);
  };
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t start = f * hop;
    double energy = 0.0;
    for (std::size_t i = 0; i < frame; ++i) {
      const float x = start + i < mono.size() ? mono[start + i] : 0.0f;
      energy += static_cast<double>(x) * x;
      input[i] = x * window[i];
    }
    (*fft)->execute(input, output);
    frames[f].rms = static_cast<float>(std::sqrt(energy / static_cast<double>(frame)));
    std::vector<float>& row = ring[f % kRingRows];
    for (std::size_t k = 0; k < bins; ++k) row[k] = std::abs(output[k]);
    if (f >= kTimeReach) read_chroma(f - kTimeReach);
  }
  for (std::size_t f = count > kTimeReach ? count - kTimeReach : 0; f < count; ++f) read_chroma(f);
  return frames;
}

void smooth_chroma(std::vector<FeatureFrame>& frames) {
  if (frames.size() < 3) return;
  const std::vector<FeatureFrame> input = frames;
  constexpr float kWeights[3] = {0.25f, 0.5f, 0.25f};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::array<float, 12> acc{};
    float used = 0.0f;
    for (int d = -1; d <= 1; ++d) {
      if ((d < 0 && i == 0) || (d > 0 && i + 1 == frames.size())) continue;
      const auto& chroma = input[i + d].chroma;
      const float w = kWeights[d + 1];
      for (std::size_t b = 0; b < 12; ++b) acc[b] += w * chroma[b];
      used += w;
    }
    if (used > kEpsilon)
      for (float& a : acc) a /= used;
    const float total = sum12(acc);
    if (total > kEpsilon)
      for (float& a : acc) a /= total;
    frames[i].chroma = acc;
  }
}

std::size_t feature_frame_samples(std::uint32_t sample_rate) noexcept {
  const double samples =
      static_cast<double>(kFeatureFrameSamples) * sample_rate / kFeatureFrameRate;
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(samples)));
}

tonality::KeyAnalysis track_song_key(std::span<const FeatureFrame> frames, float duration_seconds,
                                     double frame_seconds) {
  FrameKeySource source(frames, duration_seconds, frame_seconds);
  tonality::KeyConfig config;
  config.window_length = 4.0f;
  config.min_coverage = 0.005f;
  config.min_segment_confidence = 0.1f;
  return tonality::analyze_key(source, config, "key-tracker-v2");
}

namespace {

// The chord model's posterior frames; none when no pair is installed.
std::expected<std::vector<tonality::PosteriorFrame>, std::string> chord_posterior(
    const pcm::AudioBuffer& mono, const std::optional<ChordModelFiles>& chord_model,
    ProgressSink& progress, const tonality::BtcModelIdentities& identities) {
  progress.report(WorkerStage::ChordModel, std::nullopt);
  if (!chord_model || !tonality::btc_model_pair_present(chord_model->classifier)) {
    // Nothing to load or run: both stages pass, the inference's share done.
    progress.report(WorkerStage::Chords, tonality::kBtcProgressShare);
    return std::vector<tonality::PosteriorFrame>{};
  }
  auto models =
      tonality::load_btc_models(chord_model->classifier, chord_model->runtime, identities);
  if (!models) return std::unexpected(error_text(models.error()));
  auto posterior =
      tonality::infer_btc_posteriors(*models, mono, [&](const tonality::ChordInferenceProgress& p) {
        progress.report(StageRecord{WorkerStage::Chords, false, StageCounts{p.chunk, p.chunks}},
                        p.determinate ? std::optional<float>(p.fraction) : std::nullopt);
      });
  if (!posterior) return std::unexpected(error_text(posterior.error()));
  if (auto checked = tonality::validate_posterior(*posterior); !checked)
    return std::unexpected("BTC chord inference: " + error_text(checked.error()));
  return std::move(*posterior);
}

}  // namespace

float analysis_level_gain(std::span<const float> samples) {
  float peak = 0.0f;
  for (const float v : samples)
    if (std::isfinite(v)) peak = std::max(peak, std::abs(v));
  if (!(peak > 0.0f) || peak >= kAnalysisPeak) return 1.0f;
  return std::min(kAnalysisPeak / peak, kMaxAnalysisGain);
}

std::expected<HarmonyResult, std::string> analyze_harmony(
    const pcm::AudioBuffer& recorded, const std::optional<ChordModelFiles>& chord_model,
    ProgressSink& progress, const tonality::BtcModelIdentities& identities) {
  progress.report(WorkerStage::Key, std::nullopt);
  // The frame gates and thresholds read absolute levels: a quiet recording of the
  // same music would lose its decaying chords to "no chord". One gain brings a quiet
  // song's peak up to the analysis level first, so the level it was recorded at
  // changes nothing.
  const float gain = analysis_level_gain(recorded.samples);
  std::optional<pcm::AudioBuffer> raised;
  if (gain != 1.0f) {
    raised = recorded;
    for (float& v : raised->samples) v *= gain;
  }
  const pcm::AudioBuffer& audio = raised ? *raised : recorded;
  const pcm::AudioBuffer mono = audio.to_mono();
  const std::optional<pcm::AudioBuffer> side = audio.side_channel();
  const std::uint32_t rate = mono.sample_rate;
  const float duration =
      rate == 0 ? 0.0f : static_cast<float>(static_cast<double>(mono.samples.size()) / rate);

  const std::size_t frame = feature_frame_samples(rate);
  auto frames = extract_frame_features(mono.samples, rate, frame, frame);
  if (!frames) return std::unexpected("analysis failed: " + frames.error());
  smooth_chroma(*frames);
  const tonality::KeyAnalysis key =
      track_song_key(*frames, duration, rate == 0 ? 0.0 : static_cast<double>(frame) / rate);

  auto posterior = chord_posterior(mono, chord_model, progress, identities);
  if (!posterior) return std::unexpected(std::move(posterior.error()));

  progress.report(WorkerStage::Timeline, 0.92f);
  std::optional<std::span<const float>> side_samples;
  if (side) side_samples = std::span<const float>(side->samples);
  auto input = tonality::TonalSpectralInput::create(mono.samples, side_samples, rate, duration);
  if (!input) return std::unexpected(error_text(input.error()));
  tonality::SpectralChordConfig config;
  config.max_alternatives = 12;
  auto chords = tonality::analyze_chords(*input, config, key.segments, *posterior);
  if (!chords) return std::unexpected(error_text(chords.error()));

  HarmonyResult result;
  result.key = key_signature_record(key.key);
  auto events = std::make_shared<std::vector<ChordTimelineEvent>>();
  for (const auto& event : chords->events)
    if (auto record = timeline_event_record(event, key.key)) events->push_back(std::move(*record));
  result.chordTimeline = std::move(events);
  result.chordAlgorithm =
      posterior->empty() ? tonality::kSpectralChordLabel : tonality::kHybridChordLabel;
  progress.report(WorkerStage::Timeline, 1.0f);
  return result;
}

HarmonyJobHandler harmony_job_handler(tonality::BtcModelIdentities identities) {
  return [identities = std::move(identities)](
             const HarmonyInput& input,
             ProgressSink& progress) -> std::expected<HarmonyResult, std::string> {
    if (!input.audio) return std::unexpected(std::string("analysis failed: no audio"));
    return analyze_harmony(*input.audio, input.chord_model, progress, identities);
  };
}

}  // namespace tamblin
