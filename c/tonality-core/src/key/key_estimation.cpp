/*
 * Finds the musical key over time and for the whole song. The duration is cut into
 * half-overlapping windows, each gets a confidence for 24 keys and for no key, and a best-path
 * search picks one per window so that brief doubts do not flip the key. Equal neighbours are
 * merged, weak segments are turned into no key, and the rest vote by length times confidence. If
 * none can vote, the whole-song profile decides.
 */
#include "tonality/key_estimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "key_fit.h"
#include "spectrum/pitch_profile.h"

namespace tonality {

namespace {

using spectrum::kEnergyFloor;

// Keys are numbered tonic * 2, plus 1 for minor: 15 is tonic 7, minor. The vote bins further down
// use the same numbering.
KeyMode mode_of(std::size_t key) {
  return key % 2 == 0 ? KeyMode::Major : KeyMode::Minor;
}
harmony::PitchClass tonic_of(std::size_t key) {
  return static_cast<harmony::PitchClass>(key / 2);
}

// Rewards standing still: a new tonic is 0.30 worse than keeping the key, so the new key's
// confidence must make that up over the windows it holds.
float transition(const KeyCandidate& from, const KeyCandidate& to) {
  const bool from_key = from.mode != KeyMode::None;
  const bool to_key = to.mode != KeyMode::None;
  if (!from_key && !to_key) return 0.08f;
  if (!from_key || !to_key) return -0.04f;
  if (from.tonic != to.tonic) return -0.12f;
  return from.mode == to.mode ? 0.18f : -0.04f;
}

// Rejects zero, subnormal, infinite, NaN and negative values.
bool usable_factor(double v) {
  return std::isnormal(v) && v > 0.0;
}

}  // namespace

float key_score(const KeyProfile& profile, harmony::PitchClass tonic, KeyMode mode) noexcept {
  if (mode == KeyMode::None) return 0.0f;
  return detail::key_fit(profile.weights, tonic, mode == KeyMode::Minor);
}

KeyEstimate key_from_profile(const KeyProfile& profile, const std::string& label) {
  std::array<float, 24> scores{};
  // Starting from zero means a negative or NaN score can never win.
  float best = 0.0f;
  std::size_t best_key = 24;  // none yet
  for (std::size_t k = 0; k < 24; ++k) {
    scores[k] = key_score(profile, tonic_of(k), mode_of(k));
    if (scores[k] > best) {
      best = scores[k];
      best_key = k;
    }
  }
  if (best_key == 24 || best <= kEnergyFloor) return KeyEstimate::none(label);
  float runner_up = 0.0f;
  for (std::size_t k = 0; k < 24; ++k) {
    if (k != best_key && scores[k] > runner_up) runner_up = scores[k];
  }
  // The lead over the runner-up as a share of the best: 0.8 against 0.6 gives 0.25.
  const float confidence = std::min(1.0f, std::max(best - runner_up, 0.0f) / best);
  return {label, confidence, mode_of(best_key), tonic_of(best_key)};
}

// For duration 10 and length 4 the step is 2, giving 0-4, 2-6, 4-8, 6-10 and 8-10. The duration
// must be finite, or the loop would not end; analyze_key checks this first.
std::vector<std::pair<float, float>> make_key_windows(float duration, float window_length) {
  // std::clamp would pass a NaN through, so it is replaced beforehand.
  const float length = std::isnan(window_length) ? 4.0f : std::clamp(window_length, 4.0f, 12.0f);
  std::vector<std::pair<float, float>> windows;
  if (!(duration > length)) {
    windows.emplace_back(0.0f, duration);
    return windows;
  }
  const float step = std::max(length / 2.0f, 1.0f);
  for (float s = 0.0f; s < duration; s += step) {
    windows.emplace_back(s, std::min(s + length, duration));
  }
  return windows;
}

std::vector<KeyCandidate> key_candidates_for_window(const KeyProfile& profile,
                                                    const KeyConfig& config,
                                                    const std::string& label) {
  std::vector<KeyCandidate> out;
  // Written as negated tests so that NaN strength or coverage also ends here, with no key as the
  // only choice.
  if (!(profile.strength >= 0.03f) || !(profile.coverage >= config.min_coverage)) {
    out.push_back({label, 0.0f, 0.0f, 0.0f, KeyMode::None, 0});
    return out;
  }
  std::array<float, 24> scaled{};
  // This factor cancels out of the confidence ratio below; it matters for the energy floor and the
  // 0.08 test.
  const float factor = std::max(profile.strength, 0.15f);
  float best = -std::numeric_limits<float>::infinity();
  float second = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < 24; ++k) {
    scaled[k] = key_score(profile, tonic_of(k), mode_of(k)) * factor;
    // A score equal to the best becomes second, so two keys tied at the top both end with no
    // confidence.
    if (scaled[k] > best) {
      second = best;
      best = scaled[k];
    } else if (scaled[k] > second) {
      second = scaled[k];
    }
  }
  const float strength = std::min(1.0f, std::max(profile.strength, 0.0f));
  out.reserve(25);
  for (std::size_t k = 0; k < 24; ++k) {
    const float s = scaled[k];
    // Only a key above the second score gets more than zero: 0.5 against 0.4 gives 0.2, and
    // strength 0.5 makes that 0.1.
    const float c = s > kEnergyFloor ? std::min(1.0f, std::max(s - second, 0.0f) / s) : 0.0f;
    out.push_back({label, 0.0f, 0.0f, c * strength, mode_of(k), tonic_of(k)});
  }
  // No key stands last, at index 24. A raw best of 0.4 at the lowest factor, 0.15, scales to 0.06,
  // under 0.08, so no key gets 0.5.
  out.push_back({label, 0.0f, 0.0f, best < 0.08f ? 0.5f : 0.0f, KeyMode::None, 0});
  return out;
}

// Returns one index per window. An index may lie outside an empty list, which merge_key_segments
// skips.
std::vector<std::size_t> decode_key_sequence(std::span<const std::vector<KeyCandidate>> windows) {
  constexpr float kMinusInf = -std::numeric_limits<float>::infinity();
  std::vector<std::size_t> result(windows.size(), 0);
  if (windows.empty()) return result;
  std::vector<float> path;
  for (const KeyCandidate& c : windows[0]) path.push_back(c.confidence);
  std::vector<std::vector<std::size_t>> back(windows.size());
  for (std::size_t t = 1; t < windows.size(); ++t) {
    std::vector<float> next(windows[t].size(), kMinusInf);
    back[t].assign(windows[t].size(), 0);
    for (std::size_t j = 0; j < windows[t].size(); ++j) {
      const KeyCandidate& cur = windows[t][j];
      float best = kMinusInf;
      std::size_t arg = 0;
      for (std::size_t l = 0; l < windows[t - 1].size(); ++l) {
        // Tries every pair of neighbouring candidates; the strict comparison below gives ties to
        // the lowest previous index.
        const float v = path[l] + cur.confidence + transition(windows[t - 1][l], cur);
        if (v > best) {
          best = v;
          arg = l;
        }
      }
      next[j] = best;
      back[t][j] = arg;
    }
    path = std::move(next);
  }
  float best = kMinusInf;
  std::size_t state = 0;
  for (std::size_t j = 0; j < path.size(); ++j) {
    // Ties at the end go to the last index, which in a full list is the no-key entry.
    if (path[j] >= best) {
      best = path[j];
      state = j;
    }
  }
  for (std::size_t t = windows.size(); t-- > 0;) {
    result[t] = state;
    if (t > 0 && state < back[t].size()) state = back[t][state];
  }
  return result;
}

std::vector<KeySegment> merge_key_segments(std::span<const std::pair<float, float>> windows,
                                           std::span<const std::vector<KeyCandidate>> candidates,
                                           std::span<const std::size_t> path,
                                           const std::string& label) {
  std::vector<KeySegment> segments;
  const std::size_t n = std::min({windows.size(), candidates.size(), path.size()});
  for (std::size_t w = 0; w < n; ++w) {
    // A skipped window does not end a run: the next one with the same key still extends the last
    // segment.
    if (path[w] >= candidates[w].size()) continue;
    const KeyCandidate& c = candidates[w][path[w]];
    if (!segments.empty() && segments.back().mode == c.mode && segments.back().tonic == c.tonic) {
      KeySegment& last = segments.back();
      // Windows overlap, so segments can too: different keys in 0-4 and 2-6 give segments that
      // share 2 to 4.
      last.end = windows[w].second;
      // A merged segment carries its highest window confidence, not an average, and a NaN gives
      // way to the next value.
      if (std::isnan(last.confidence) || c.confidence > last.confidence) {
        last.confidence = c.confidence;
      }
      continue;
    }
    segments.push_back({label, windows[w].first, windows[w].second, c.confidence, c.mode, c.tonic});
  }
  return segments;
}

std::optional<KeyEstimate> key_from_segments(std::span<const KeySegment> segments) {
  // The vote for one key: its summed weight, its highest segment confidence, and the index of its
  // first counted segment, which settles ties and supplies the label.
  struct Bin {
    double total = 0.0;
    float confidence = 0.0f;
    std::size_t first = 0;
    bool used = false;
  };
  std::array<Bin, 24> bins{};
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const KeySegment& seg = segments[s];
    if (seg.mode == KeyMode::None || seg.tonic >= 12) continue;
    float length = seg.end - seg.start;
    float confidence = seg.confidence;
    length = std::isnan(length) ? 0.0f : std::max(length, 0.0f);
    confidence = std::isnan(confidence) ? 0.0f : std::max(confidence, 0.0f);
    // Long and fairly sure beats short and surer: 20 seconds at 0.3 weigh 6, 8 seconds at 0.5
    // weigh 4.
    const double weight = static_cast<double>(length * confidence);
    if (!usable_factor(weight) || !std::isfinite(weight)) continue;
    Bin& bin = bins[seg.tonic * 2 + (seg.mode == KeyMode::Minor ? 1 : 0)];
    if (!bin.used) {
      bin.used = true;
      bin.first = s;
      bin.confidence = seg.confidence;
    } else if (seg.confidence > bin.confidence) {
      bin.confidence = seg.confidence;
    }
    bin.total += weight;
  }
  const Bin* winner = nullptr;
  for (const Bin& bin : bins) {
    if (!bin.used) continue;
    // Equal totals go to the key heard first, whatever its bin number.
    if (winner == nullptr || bin.total > winner->total ||
        (bin.total == winner->total && bin.first < winner->first)) {
      winner = &bin;
    }
  }
  if (winner == nullptr) return std::nullopt;
  const KeySegment& first = segments[winner->first];
  return KeyEstimate{first.label, winner->confidence, first.mode, first.tonic};
}

KeyAnalysis analyze_key(const KeyProfileSource& input, const KeyConfig& config,
                        const std::string& label) {
  KeyAnalysis analysis{KeyEstimate::none(label), {}};
  const float duration = input.duration();
  // Guards the window loop, which needs a finite duration; the early result has no key and no
  // segments.
  if (!std::isfinite(duration) || !(duration > 0.0f)) return analysis;
  const auto windows = make_key_windows(duration, config.window_length);
  std::vector<std::vector<KeyCandidate>> candidates;
  candidates.reserve(windows.size());
  for (const auto& [start, end] : windows) {
    candidates.push_back(key_candidates_for_window(input.profile(start, end), config, label));
  }
  const auto path = decode_key_sequence(candidates);
  analysis.segments = merge_key_segments(windows, candidates, path, label);
  // The configured minimum can raise this limit but not take it below 0.04.
  const float floor = std::max(config.min_segment_confidence, 0.04f);
  for (KeySegment& seg : analysis.segments) {
    // Weak or NaN segments stay in the list as no key, so their time range is kept, but they no
    // longer vote. Neighbours that become alike are not merged again.
    if (!(seg.confidence >= floor)) {
      seg.mode = KeyMode::None;
      seg.tonic = 0;
      seg.confidence = 0.0f;
    }
  }
  if (auto key = key_from_segments(analysis.segments)) {
    analysis.key = std::move(*key);
  } else {
    // Reached when no segment had a usable weight, for instance when all were blanked above.
    analysis.key = key_from_profile(input.whole_song_profile(), label);
  }
  return analysis;
}

}  // namespace tonality
