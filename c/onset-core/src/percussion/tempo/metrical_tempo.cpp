// The metrical reading of a take's tempo. The intervals between hits cannot tell a
// beat from its neighbours in the metre: sixteenth-note funk at 96 BPM is full of
// three-sixteenth gaps (a beat of 128), a 12/8 shuffle at 76 of two-triplet gaps (114),
// a half-time groove at 136 has its snare once a bar (68), and 16th kicks at 180 pack
// a beat of 90 with eighths. So the reading first finds the step the drummer
// subdivides by, which the hits show unambiguously, and then asks which beat of two,
// three or four such steps the kicks and snares play as a beat.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "onset/drum_tempo.h"

namespace onset {
namespace {

constexpr double kMsPerMinute = 60000.0;
constexpr double kFullVelocity = 127.0;

// Hits this close (ms) to an onset's first hit sound with it.
constexpr double kSameOnsetMs = 10.0;
constexpr std::size_t kLeastOnsets = 8;
// With fewer kicks and snares than this, every onset votes on the beat.
constexpr std::size_t kLeastStrokes = 8;

// The step search: periods from sixteenths at 250 BPM to eighths at 47 BPM, read from
// the pairs of onsets at most kPairReachMs apart (a drummer's tempo drifts over a take;
// within a bar or so it holds), their distances binned to kDeltaBinMs.
constexpr double kShortestStepMs = 60.0;
constexpr double kLongestStepMs = 640.0;
constexpr double kStepSearchMs = 2.0;
constexpr double kPairReachMs = 1500.0;
constexpr double kDeltaBinMs = 0.5;
// A step is a peak of the coherence over the periods within this reach (ms)...
constexpr double kPeakReachMs = 6.0;
// ...and the step is the longest peak reaching this share of the best one: every grid
// the hits fit, their halves and thirds fit as well, so the coarsest is the one played.
constexpr double kStepShare = 0.8;
// Below this best coherence the hits hold no regular pulse.
constexpr double kLeastCoherence = 0.3;

// The step found on the 2 ms search grid is refined over the whole take to within
// kRefineReach of it, in steps of kCoarseRefine and then kFineRefine (shares of it).
constexpr double kRefineReach = 0.03;
constexpr double kCoarseRefine = 0.0005;
constexpr double kFineRefine = 0.00005;

// Beats of two (eighths), three (triplets) or four (sixteenths) steps, within the tempo
// range a drum groove is read in; a pulse of 150 BPM or slower may be the beat itself
// (kicks and snares alternating on quarter notes). A slow eighth-note groove (below
// some 68 BPM) therefore reads at double tempo, as many listeners hear it too.
constexpr std::array<int, 4> kStepsPerBeat{1, 2, 3, 4};
constexpr double kShortestOneStepBeatMs = 400.0;
constexpr double kSlowestBpm = 40.0;
constexpr double kFastestBpm = 240.0;
// The pattern is looked for again one bar and two bars on (4/4), within kRecurrenceMs.
constexpr double kBeatsPerBar = 4.0;
constexpr double kRecurrenceMs = 30.0;
// Kick and snare pairs half a beat to four beats apart are on whole beats from each
// other within kOnBeatTolerance of a beat; pairs at random distances are so as often
// as kOnBeatChance, and only what lies above that counts.
constexpr double kShortestBeatPair = 0.5;
constexpr double kLongestBeatPair = 4.0;
constexpr double kOnBeatTolerance = 0.08;
constexpr double kOnBeatChance = 2.0 * kOnBeatTolerance;
// Strong snares (at least kStrongSnareShare of the loudest tenth's velocity; ghosts
// are not) come every second beat on a backbeat, within kBackbeatTolerance.
constexpr double kLoudSnareQuantile = 0.9;
constexpr double kStrongSnareShare = 0.7;
constexpr std::size_t kLeastStrongSnares = 4;
constexpr double kBackbeatTolerance = 0.06;
// The backbeat is the surest single cue to the beat (it settles an eighth-note groove
// at 66 BPM against the same hits read at 132): it counts twice.
constexpr double kBackbeatWeight = 2.0;
// The likelihood of a beat: a bell over octaves around 110 BPM.
constexpr double kLikeliestBpm = 110.0;
constexpr double kLikelyOctaves = 0.6;

// How much a hit tells of the metre: kicks and snares carry the bar, toms and crashes
// less, the time-keeping cymbals least.
double piece_weight(DrumPiece piece) noexcept {
  constexpr double kBarPiece = 1.0, kAccentPiece = 0.7, kTimePiece = 0.5;
  switch (piece) {
    case DrumPiece::kick:
    case DrumPiece::snare:
      return kBarPiece;
    case DrumPiece::crash:
    case DrumPiece::low_tom:
    case DrumPiece::mid_tom:
    case DrumPiece::high_tom:
      return kAccentPiece;
    default:
      return kTimePiece;
  }
}

double velocity_share(const DrumScoreEvent& e) noexcept {
  return static_cast<double>(e.velocity) / kFullVelocity;
}

struct Onset {
  double ms = 0.0;
  double weight = 0.0;
};

// A kick or a snare (or, with too few of those, any onset) voting on the beat.
struct Stroke {
  double ms = 0.0;
  double weight = 0.0;
  int group = 0;  // strokes recur only onto strokes of their own group
};
constexpr int kAnyOnset = -1;

std::vector<const DrumScoreEvent*> by_time(std::span<const DrumScoreEvent> events) {
  std::vector<const DrumScoreEvent*> sorted;
  sorted.reserve(events.size());
  for (const DrumScoreEvent& e : events) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->timestampMs < b->timestampMs; });
  return sorted;
}

std::vector<Onset> merged_onsets(const std::vector<const DrumScoreEvent*>& sorted) {
  std::vector<Onset> onsets;
  double first = 0.0;
  for (const DrumScoreEvent* e : sorted) {
    const auto ms = static_cast<double>(e->timestampMs);
    const double weight = piece_weight(e->piece) * velocity_share(*e);
    if (!onsets.empty() && ms - first <= kSameOnsetMs) {
      onsets.back().weight += weight;
      continue;
    }
    first = ms;
    onsets.push_back({.ms = ms, .weight = weight});
  }
  return onsets;
}

std::vector<Stroke> voting_strokes(const std::vector<const DrumScoreEvent*>& sorted,
                                   const std::vector<Onset>& onsets) {
  std::vector<Stroke> strokes;
  for (const DrumScoreEvent* e : sorted)
    if (e->piece == DrumPiece::kick || e->piece == DrumPiece::snare)
      strokes.push_back({.ms = static_cast<double>(e->timestampMs),
                         .weight = velocity_share(*e),
                         .group = static_cast<int>(e->piece)});
  if (strokes.size() >= kLeastStrokes) return strokes;
  strokes.clear();
  for (const Onset& o : onsets)
    strokes.push_back({.ms = o.ms, .weight = o.weight, .group = kAnyOnset});
  return strokes;
}

// The products of the weights of every pair of onsets, by their distance.
std::vector<double> pair_distances(const std::vector<Onset>& onsets) {
  std::vector<double> bins(static_cast<std::size_t>(kPairReachMs / kDeltaBinMs) + 1, 0.0);
  for (std::size_t i = 0; i < onsets.size(); ++i)
    for (std::size_t j = i + 1; j < onsets.size(); ++j) {
      const double distance = onsets[j].ms - onsets[i].ms;
      if (distance > kPairReachMs) break;
      bins[static_cast<std::size_t>(std::lround(distance / kDeltaBinMs))] +=
          onsets[i].weight * onsets[j].weight;
    }
  return bins;
}

// How well the pairs sit a whole number of `period`s apart: 1 when all do, 0 at random.
double pair_coherence(const std::vector<double>& bins, double period) {
  double sum = 0.0, total = 0.0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    if (bins[k] == 0.0) continue;
    const double distance = static_cast<double>(k) * kDeltaBinMs;
    sum += bins[k] * std::cos(2.0 * std::numbers::pi * distance / period);
    total += bins[k];
  }
  return total > 0.0 ? sum / total : 0.0;
}

// The subdivision step (ms), or none when no period stands out.
std::optional<double> pulse_step(const std::vector<Onset>& onsets) {
  const std::vector<double> bins = pair_distances(onsets);
  std::vector<double> coherence;
  for (double p = kShortestStepMs; p <= kLongestStepMs; p += kStepSearchMs)
    coherence.push_back(pair_coherence(bins, p));
  const double best = *std::max_element(coherence.begin(), coherence.end());
  if (!(best >= kLeastCoherence)) return std::nullopt;
  const auto reach = static_cast<std::ptrdiff_t>(std::lround(kPeakReachMs / kStepSearchMs));
  const auto count = static_cast<std::ptrdiff_t>(coherence.size());
  for (std::ptrdiff_t i = count - 1; i >= 0; --i) {
    if (coherence[i] < kStepShare * best) continue;
    bool peak = true;
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - reach);
         j <= std::min(count - 1, i + reach); ++j)
      peak = peak && coherence[j] <= coherence[i];
    if (peak) return kShortestStepMs + static_cast<double>(i) * kStepSearchMs;
  }
  return std::nullopt;
}

// How closely every onset of the take sits on one grid of `period` ms.
double grid_strength(const std::vector<Onset>& onsets, double period) {
  double c = 0.0, s = 0.0, total = 0.0;
  for (const Onset& o : onsets) {
    const double angle = 2.0 * std::numbers::pi * std::fmod(o.ms, period) / period;
    c += o.weight * std::cos(angle);
    s += o.weight * std::sin(angle);
    total += o.weight;
  }
  return total > 0.0 ? std::hypot(c, s) / total : 0.0;
}

double refined_step(const std::vector<Onset>& onsets, double step) {
  const auto best_near = [&](double centre, double share, int reach) {
    double best = centre, best_strength = -1.0;
    for (int k = -reach; k <= reach; ++k) {
      const double period = centre * (1.0 + share * k);
      const double strength = grid_strength(onsets, period);
      if (strength > best_strength) {
        best_strength = strength;
        best = period;
      }
    }
    return best;
  };
  const double coarse =
      best_near(step, kCoarseRefine, static_cast<int>(std::lround(kRefineReach / kCoarseRefine)));
  return best_near(coarse, kFineRefine, static_cast<int>(std::lround(kCoarseRefine / kFineRefine)));
}

// The share of the strokes' weight heard again, on the same piece, `lag` ms later.
double recurrence(const std::vector<Stroke>& strokes, double lag) {
  const double end = strokes.back().ms;
  double heard = 0.0, total = 0.0;
  for (const Stroke& s : strokes) {
    const double target = s.ms + lag;
    if (target > end + kRecurrenceMs) continue;
    total += s.weight;
    auto it = std::lower_bound(strokes.begin(), strokes.end(), target - kRecurrenceMs,
                               [](const Stroke& x, double ms) { return x.ms < ms; });
    const Stroke* nearest = nullptr;
    for (; it != strokes.end() && it->ms <= target + kRecurrenceMs; ++it)
      if (it->group == s.group &&
          (!nearest || std::fabs(it->ms - target) < std::fabs(nearest->ms - target)))
        nearest = &*it;
    if (nearest) heard += std::min(s.weight, nearest->weight);
  }
  return total > 0.0 ? heard / total : 0.0;
}

// How often pairs of strokes lie a whole number of beats apart, above chance (0..1).
double on_beat_share(const std::vector<Stroke>& strokes, double beat) {
  double on = 0.0, total = 0.0;
  for (std::size_t i = 0; i < strokes.size(); ++i)
    for (std::size_t j = i + 1; j < strokes.size(); ++j) {
      const double beats = (strokes[j].ms - strokes[i].ms) / beat;
      if (beats > kLongestBeatPair) break;
      if (beats < kShortestBeatPair) continue;
      const double weight = strokes[i].weight * strokes[j].weight;
      total += weight;
      if (std::fabs(beats - std::round(beats)) < kOnBeatTolerance) on += weight;
    }
  if (!(total > 0.0)) return 0.0;
  return std::max(0.0, (on / total - kOnBeatChance) / (1.0 - kOnBeatChance));
}

// The share of the gaps between strong snares that are two beats long.
double backbeat_share(const std::vector<const DrumScoreEvent*>& sorted, double beat) {
  std::vector<const DrumScoreEvent*> snares;
  for (const DrumScoreEvent* e : sorted)
    if (e->piece == DrumPiece::snare) snares.push_back(e);
  if (snares.size() < kLeastStrongSnares) return 0.0;
  std::vector<std::uint8_t> velocities;
  for (const DrumScoreEvent* e : snares) velocities.push_back(e->velocity);
  std::sort(velocities.begin(), velocities.end());
  const double loud = velocities[static_cast<std::size_t>(
      kLoudSnareQuantile * static_cast<double>(velocities.size() - 1))];
  std::vector<double> strong;
  for (const DrumScoreEvent* e : snares)
    if (e->velocity >= kStrongSnareShare * loud)
      strong.push_back(static_cast<double>(e->timestampMs));
  if (strong.size() < kLeastStrongSnares) return 0.0;
  std::size_t backbeats = 0;
  for (std::size_t i = 1; i < strong.size(); ++i)
    if (std::fabs((strong[i] - strong[i - 1]) / (2.0 * beat) - 1.0) <= kBackbeatTolerance)
      ++backbeats;
  return static_cast<double>(backbeats) / static_cast<double>(strong.size() - 1);
}

double beat_likelihood(double bpm) noexcept {
  const double octaves = std::log2(bpm / kLikeliestBpm) / kLikelyOctaves;
  return std::exp(-0.5 * octaves * octaves);
}

}  // namespace

std::optional<float> metrical_tempo(std::span<const DrumScoreEvent> events) {
  const std::vector<const DrumScoreEvent*> sorted = by_time(events);
  const std::vector<Onset> onsets = merged_onsets(sorted);
  if (onsets.size() < kLeastOnsets) return std::nullopt;
  const std::optional<double> found = pulse_step(onsets);
  if (!found) return std::nullopt;
  const double step = refined_step(onsets, *found);
  const std::vector<Stroke> strokes = voting_strokes(sorted, onsets);
  std::optional<double> best_bpm;
  double best_score = 0.0;
  for (int steps : kStepsPerBeat) {
    if (steps == 1 && step < kShortestOneStepBeatMs) continue;
    const double beat = step * steps;
    const double bpm = kMsPerMinute / beat;
    if (bpm < kSlowestBpm || bpm > kFastestBpm) continue;
    const double bar = kBeatsPerBar * beat;
    const double score =
        (std::max(recurrence(strokes, bar), recurrence(strokes, 2.0 * bar)) +
         on_beat_share(strokes, beat) + kBackbeatWeight * backbeat_share(sorted, beat)) *
        beat_likelihood(bpm);
    if (score > best_score) {
      best_score = score;
      best_bpm = bpm;
    }
  }
  if (!best_bpm) return std::nullopt;
  return static_cast<float>(*best_bpm);
}

}  // namespace onset
