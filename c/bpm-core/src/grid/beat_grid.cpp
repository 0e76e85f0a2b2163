/*
 * Turns audio into a tempo and beat list: it mixes to mono, runs the tempo library, and compares
 * the library's tempo with one measured from energy peaks. If the two differ by a factor of two,
 * the peak tempo wins and an even grid replaces the tracked beats. Either way the beats pass
 * through one cleaning step, which keeps them or builds an even grid and records why. The
 * functions share no state; each works on its arguments alone.
 */
#include "bpm/beat_grid.h"

#include <algorithm>
#include <cmath>

namespace bpm::grid {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// NaN needs its own branch because std::clamp would hand it back unchanged.
float clamp01(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

bool positive_finite(double x) { return std::isfinite(x) && x > 0.0; }

// Beats at phase + i x period up to the duration, stopping at a step that
// does not advance.
std::vector<GridBeat> walk_grid(double phase, double period, double duration, float confidence) {
  std::vector<GridBeat> beats;
  const float q = clamp01(confidence);
  double t = phase;
  for (std::uint64_t i = 0; t <= duration; ++i) {
    beats.push_back({i, static_cast<float>(t), q});
    // Computed from the index rather than by adding to t, so rounding errors do not pile up over a
    // long take. The end is inclusive: a period of 0.5 over 2 s gives five beats, 0 to 2.0.
    const double next = phase + static_cast<double>(i + 1) * period;
    if (!(next > t)) break;
    t = next;
  }
  return beats;
}

}  // namespace

std::vector<float> downmix_to_mono(const pcm::AudioBuffer& audio) {
  const std::uint64_t c = audio.channels();
  // A buffer without channels gives an empty result, which analyze_tempo reports as empty audio.
  if (c <= 1) return c == 1 ? audio.samples : std::vector<float>{};
  const std::uint64_t frames = audio.frames();
  std::vector<float> mono(frames);
  for (std::uint64_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (std::uint64_t ch = 0; ch < c; ++ch)
      sum += audio.planar ? audio.samples[ch * frames + f] : audio.samples[f * c + ch];
    mono[f] = sum / static_cast<float>(c);
  }
  return mono;
}

std::optional<TempoCandidate> onset_interval_candidate(std::span<const float> mono,
                                                       std::uint32_t sample_rate) {
  constexpr std::size_t kFrame = 1024, kHop = 512;
  if (sample_rate == 0 || mono.size() < kFrame) return std::nullopt;
  std::vector<float> rms;
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s + kFrame <= mono.size(); s += kHop) {
    float sum = 0.0f;
    for (std::size_t i = s; i < s + kFrame; ++i) sum += mono[i] * mono[i];
    rms.push_back(std::sqrt(sum / static_cast<float>(kFrame)));
    starts.push_back(s);
  }
  if (rms.size() < 3) return std::nullopt;
  const float largest = *std::max_element(rms.begin(), rms.end());
  if (!(largest > kEpsilon)) return std::nullopt;
  const auto gap = static_cast<std::size_t>(std::floor(0.15 * sample_rate));
  std::vector<std::size_t> peaks;
  // Starting at 0 makes the minimum gap apply to the first peak too: none is taken in the first
  // 0.15 s.
  std::size_t last = 0;
  for (std::size_t k = 1; k + 1 < rms.size(); ++k) {
    // Equal neighbours are allowed, so every frame of a flat top qualifies, and the gap then thins
    // them out.
    if (rms[k] >= 0.35f * largest && rms[k] >= rms[k - 1] && rms[k] >= rms[k + 1] &&
        starts[k] >= last + gap) {
      peaks.push_back(starts[k]);
      last = starts[k];
    }
  }
  if (peaks.size() < 4) return std::nullopt;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    const double d = static_cast<double>(peaks[i] - peaks[i - 1]) / sample_rate;
    if (d > 0.05) intervals.push_back(d);
  }
  if (intervals.empty()) return std::nullopt;
  std::sort(intervals.begin(), intervals.end());
  // With an even count this takes the upper of the two middle values: 0.5, 0.5, 0.6, 0.6 gives 0.6
  // s, or 100 BPM.
  const auto tempo = static_cast<float>(60.0 / intervals[intervals.size() / 2]);
  if (!(tempo >= 40.0f && tempo <= 240.0f)) return std::nullopt;
  return TempoCandidate{std::string(kOnsetIntervalSource), "onset_peak_interval", tempo, 0.7f,
                        false};
}

std::vector<TempoCandidate> metrical_check_candidates(float bpm, float confidence,
                                                      const TempoRange& range) {
  std::vector<TempoCandidate> out;
  const float q = clamp01(0.75f * confidence);
  // For 80 BPM in 60 to 168, the half, 40, is dropped and the double, 160, is listed.
  const std::pair<float, const char*> readings[] = {{0.5f * bpm, "half_time"},
                                                    {2.0f * bpm, "double_time"}};
  for (const auto& [tempo, method] : readings)
    if (tempo >= range.min_bpm && tempo <= range.max_bpm)
      out.push_back({std::string(kMetricalCheckSource), method, tempo, q, false});
  return out;
}

HalfDoubleChoice choose_half_double_correction(float bpm, float confidence,
                                               std::span<const TempoCandidate> candidates,
                                               const TempoRange& range) {
  const auto onset = std::find_if(candidates.begin(), candidates.end(), [](const auto& c) {
    return c.method == "onset_peak_interval";
  });
  if (onset == candidates.end()) return {bpm, confidence, false};
  const float c = onset->bpm;
  const bool in_range = c >= range.min_bpm && c <= range.max_bpm;
  // A library tempo of 70 with a peak tempo of 141 is corrected, since 141 is within 2.5 of 140.
  // The result is the measured 141, not the doubled 140.
  if (!(in_range && (std::abs(c - 2.0f * bpm) <= 2.5f || std::abs(c - bpm / 2.0f) <= 2.5f)))
    return {bpm, confidence, false};
  const float own = 0.9f * onset->confidence;
  // std::max would return a NaN first argument, so NaN is replaced beforehand. A correction never
  // lowers a usable confidence.
  return {c, std::isnan(confidence) ? own : std::max(confidence, own), true};
}

void push_correction_candidate(std::vector<TempoCandidate>& candidates, float bpm,
                               float confidence) {
  // Clears every mark first, so that the appended entry is the only selected one.
  for (TempoCandidate& c : candidates) c.selected = false;
  candidates.push_back(
      {std::string(kHalfDoubleSource), "selected_correction", bpm, confidence, true});
}

std::vector<GridBeat> uniform_beat_grid(std::uint64_t samples, std::uint32_t sample_rate,
                                        float bpm, float confidence) {
  if (sample_rate == 0 || !positive_finite(bpm)) return {};
  const double period = 60.0 / static_cast<double>(bpm);
  return walk_grid(0.0, period, static_cast<double>(samples) / sample_rate, confidence);
}

float grid_regularity(std::span<const GridBeat> beats, float period_s) {
  if (beats.size() < 3 || !(period_s > 0.0f)) return beats.size() >= 2 ? 0.5f : 0.0f;
  float sum = 0.0f;
  std::size_t count = 0;
  for (std::size_t i = 1; i < beats.size(); ++i) {
    const float d = beats[i].time - beats[i - 1].time;
    if (!(std::isfinite(d) && d > 0.0f)) continue;
    // The cap makes a long gap count as one full miss at most. With a period of 0.5, intervals of
    // 0.5 and 0.6 deviate by 0 and 0.2, which gives 0.9.
    sum += std::min(std::abs(d - period_s) / period_s, 1.0f);
    ++count;
  }
  if (count == 0) return 0.0f;
  return std::clamp(1.0f - sum / static_cast<float>(count), 0.0f, 1.0f);
}

// Drops unusable and crowded beats, then decides whether the rest can stand. The input order is
// judged before sorting, since sorting would hide that it was wrong.
TempoAnalysis sanitize_beat_grid(std::span<const GridBeat> beats, std::uint64_t samples,
                                 std::uint32_t sample_rate, float bpm, float confidence,
                                 bool corrected) {
  TempoAnalysis out;
  out.beat_period = bpm > 0.0f ? 60.0f / bpm : 0.0f;
  const float d =
      sample_rate == 0 ? 0.0f : static_cast<float>(samples) / static_cast<float>(sample_rate);
  bool monotonic = true;
  for (std::size_t i = 1; i < beats.size(); ++i)
    if (!(beats[i].time > beats[i - 1].time)) monotonic = false;

  std::vector<GridBeat> valid;
  for (const GridBeat& b : beats)
    if (std::isfinite(b.time) && b.time >= 0.0f) valid.push_back(b);
  // A stable sort keeps beats of equal time in input order, so the spacing step below retains the
  // earlier entry.
  std::stable_sort(valid.begin(), valid.end(),
                   [](const GridBeat& a, const GridBeat& b) { return a.time < b.time; });
  // At 120 BPM beats closer than 0.175 s are crowded. The floor of 0.02 s still applies when the
  // tempo is not positive and the period is 0.
  const float spacing = std::max(0.35f * out.beat_period, 0.02f);
  std::vector<GridBeat> kept;
  for (const GridBeat& b : valid) {
    // Measures from the last beat kept, not the last one seen, so a run of close beats cannot
    // drift through. Indices are renumbered without holes.
    if (!kept.empty() && b.time - kept.back().time < spacing) continue;
    kept.push_back(b);
    kept.back().index = kept.size() - 1;
  }
  const bool changed = kept.size() != beats.size();
  const float r = grid_regularity(kept, out.beat_period);

  const char* repair = nullptr;
  bool uniform = true;
  // The first matching reason wins. A correction comes before all others because it calls for an
  // even grid whatever the beats look like. Only the last branch keeps the cleaned beats.
  if (corrected) {
    repair = "corrected";
  } else if (kept.size() < 2) {
    repair = "fallback";
  } else if (!monotonic) {
    repair = "remap";
  } else if (r < 0.15f) {
    repair = changed ? "duplicate" : "fallback";
  } else {
    uniform = false;
    repair = changed ? "duplicate" : nullptr;
  }
  out.mode = repair ? repair : "";
  if (uniform) {
    out.grid = corrected ? "corrected_uniform_grid" : "fallback_uniform_grid";
    out.repaired = true;
    const float anchor = kept.empty() ? 0.0f : std::min(kept.front().time, d);
    const double period = bpm > 0.0f ? 60.0 / static_cast<double>(bpm) : 0.0;
    if (sample_rate != 0 && positive_finite(bpm) && positive_finite(period)) {
      const double duration = static_cast<double>(samples) / sample_rate;
      // The float anchor can round to just past the double duration, so it is clamped again here.
      const double w = std::isfinite(anchor) ? std::clamp<double>(anchor, 0.0, duration) : 0.0;
      // Moves the anchor back by whole periods so the grid also covers the time before the first
      // kept beat: an anchor of 1.3 s with a period of 0.5 starts the grid at 0.3.
      const double phase = std::max(0.0, w - std::floor(w / period) * period);
      out.beats = walk_grid(phase, period, duration, confidence);
    }
  } else {
    out.grid = std::string(kLibraryGridLabel);
    out.repaired = changed;
    out.beats = std::move(kept);
  }
  out.first_beat = out.beats.empty() ? 0.0f : out.beats.front().time;
  // Measured again on the beats returned, because r above describes the cleaned input even when an
  // even grid has replaced it.
  out.regularity = grid_regularity(out.beats, out.beat_period);
  out.monotonic = true;
  for (std::size_t i = 1; i < out.beats.size(); ++i)
    if (!(out.beats[i].time > out.beats[i - 1].time)) out.monotonic = false;
  return out;
}

TempoAnalysis build_tempo_analysis(const LibraryTempo& library, std::span<const float> mono,
                                   std::uint32_t sample_rate, const TempoRange& range) {
  std::vector<TempoCandidate> candidates;
  // Relabelling the library's entries as "selected" or "candidate" also means none of them can
  // pass for the peak entry, which is looked up by method name.
  for (const TempoCandidate& c : library.candidates)
    candidates.push_back({std::string(kTempogramLabel), c.selected ? "selected" : "candidate",
                          c.bpm, clamp01(c.confidence), c.selected});
  if (auto onset = onset_interval_candidate(mono, sample_rate)) candidates.push_back(*onset);
  // Must come before the half and double readings are added, or those could fill the list and
  // leave the library's own tempo out.
  if (candidates.empty())
    candidates.push_back({std::string(kLibraryLabel), "selected", library.bpm,
                          clamp01(library.confidence), true});
  for (auto& c : metrical_check_candidates(library.bpm, library.confidence, range))
    candidates.push_back(std::move(c));
  const HalfDoubleChoice choice =
      choose_half_double_correction(library.bpm, library.confidence, candidates, range);
  if (choice.corrected) push_correction_candidate(candidates, choice.bpm, choice.confidence);

  std::vector<GridBeat> beats;
  // Tracked beats follow the rejected tempo, so a correction discards them and starts from an even
  // grid. Otherwise each beat carries the tracker's stability as its confidence.
  if (choice.corrected) {
    beats = uniform_beat_grid(mono.size(), sample_rate, choice.bpm, choice.confidence);
  } else {
    const float q = clamp01(library.stability);
    for (std::size_t i = 0; i < library.beats.size(); ++i) beats.push_back({i, library.beats[i], q});
  }
  TempoAnalysis out = sanitize_beat_grid(beats, mono.size(), sample_rate, choice.bpm,
                                         choice.confidence, choice.corrected);
  out.algorithm = std::string(kLibraryLabel);
  out.candidates = std::move(candidates);
  out.bpm = choice.bpm;
  out.confidence = clamp01(choice.confidence);
  return out;
}

std::expected<TempoAnalysis, std::string> analyze_tempo(const pcm::AudioBuffer& audio,
                                                        const TempoRange& range) {
  const std::vector<float> mono = downmix_to_mono(audio);
  if (mono.empty()) return std::unexpected(std::string("cannot analyze tempo for empty audio"));
  auto library = run_tempo_library(mono, audio.sample_rate);
  if (!library) return std::unexpected(std::string(kLibraryFailurePrefix) + library.error());
  return build_tempo_analysis(*library, mono, audio.sample_rate, range);
}

}  // namespace bpm::grid
