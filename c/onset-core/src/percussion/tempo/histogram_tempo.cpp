// The interval histogram of the hits, its fusion with the audio's autocorrelation
// estimate, and the tempo the drum pass takes.

#include <algorithm>
#include <cmath>
#include <vector>

#include "bpm/onset_tempo.h"
#include "onset/drum_tempo.h"

namespace onset {
namespace {

constexpr double kMsPerMinute = 60000.0;
// Fewer voting times than this and the histogram does not run; fewer kicks and
// snares than this and every hit votes.
constexpr std::size_t kLeastVotingTimes = 4;
// Each time votes with the intervals to this many times after it.
constexpr std::size_t kVotingNeighbours = 4;
// Intervals shorter (flams, fast sixteenths) or longer than these never vote, ms.
constexpr double kShortestVotingInterval = 160.0;
constexpr double kLongestVotingInterval = 2600.0;
// An interval votes for a beat when it is 1 to 4 beats long, within this share of a
// beat of a whole number of them.
constexpr double kLeastBeats = 1.0;
constexpr double kMostBeats = 4.0;
constexpr double kBeatTolerance = 0.08;
// The vote falls off as exp(-error^2 / kVoteWidth).
constexpr double kVoteWidth = 0.0012;
// Intervals of one or two beats vote in full, three or four beats with this weight.
constexpr double kLongIntervalWeight = 0.55;
constexpr double kWholeBeatSlack = 0.1;
// A mild preference (at most +8 %) for beats around 115 BPM, 45 BPM wide.
constexpr double kPreferredBpm = 115.0;
constexpr double kPreferenceWidthBpm = 45.0;
constexpr double kPreferenceGain = 0.08;
// Candidate beats: i / 2 BPM for i in 130..370 (65 to 185 BPM in half steps).
constexpr int kFirstHalfBpm = 130;
constexpr int kLastHalfBpm = 370;
constexpr float kDefaultHistogramBpm = 120.0f;
constexpr double kConfidentScore = 2.2;
// Two tempos this close (BPM) are one tempo, or one tempo and its double or half.
constexpr float kSameTempoBpm = 4.0f;
// An audio estimate at least this confident may win a disagreement.
constexpr float kConfidentEstimate = 0.45f;

// Kick and snare times (all hits when there are fewer than 4 of those), ascending and
// without exact duplicates: the times whose intervals vote for a beat.
std::vector<double> voting_times(std::span<const DrumScoreEvent> events) {
  std::vector<double> times;
  for (const DrumScoreEvent& e : events)
    if (e.piece == DrumPiece::kick || e.piece == DrumPiece::snare)
      times.push_back(static_cast<double>(e.timestampMs));
  if (times.size() < kLeastVotingTimes) {
    times.clear();
    for (const DrumScoreEvent& e : events) times.push_back(static_cast<double>(e.timestampMs));
  }
  std::stable_sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// The weighted score the intervals of `times` give a beat of `bpm`.
double weighted_vote(const std::vector<double>& times, double bpm) {
  const std::size_t count = times.size();
  const double beat = kMsPerMinute / bpm;
  double score = 0.0;
  for (std::size_t j = 0; j < count; ++j) {
    for (std::size_t k = j + 1; k < std::min(j + kVotingNeighbours + 1, count); ++k) {
      const double interval = times[k] - times[j];
      if (interval < kShortestVotingInterval || interval > kLongestVotingInterval) continue;
      const double ratio = interval / beat;
      const double beats = std::round(ratio);
      if (beats < kLeastBeats || beats > kMostBeats) continue;
      const double err = std::fabs(ratio - beats);
      if (!(err < kBeatTolerance)) continue;
      const bool short_interval =
          std::fabs(beats - 1.0) < kWholeBeatSlack || std::fabs(beats - 2.0) < kWholeBeatSlack;
      score += std::exp(err * err / -kVoteWidth) * (short_interval ? 1.0 : kLongIntervalWeight);
    }
  }
  const double preference = (bpm - kPreferredBpm) / kPreferenceWidthBpm;
  return score * (1.0 + kPreferenceGain * std::exp(-(preference * preference)));
}

}  // namespace

double tempo_vote(std::span<const DrumScoreEvent> events, float bpm) {
  if (!(bpm > 0.0f) || !std::isfinite(bpm)) return 0.0;
  return weighted_vote(voting_times(events), static_cast<double>(bpm));
}

std::optional<HistogramTempo> tempo_histogram(std::span<const DrumScoreEvent> events) {
  const std::vector<double> times = voting_times(events);
  if (times.size() < kLeastVotingTimes) return std::nullopt;
  HistogramTempo best{.bpm = kDefaultHistogramBpm};
  for (int i = kFirstHalfBpm; i <= kLastHalfBpm; ++i) {
    const double bpm = i / 2.0;
    const double weighted = weighted_vote(times, bpm);
    if (weighted > best.score) {
      best.score = weighted;
      best.bpm = static_cast<float>(bpm);
    }
  }
  best.confident = best.score >= kConfidentScore;
  return best;
}

std::optional<float> fuse_tempo(std::optional<std::pair<float, float>> onset_estimate,
                                std::optional<HistogramTempo> histogram,
                                std::span<const DrumScoreEvent> events) {
  const bool confident = histogram && histogram->confident;
  if (!onset_estimate) return confident ? std::optional<float>(histogram->bpm) : std::nullopt;
  const auto [o, e] = *onset_estimate;
  if (!confident) return o;
  const float u = histogram->bpm;
  if (std::fabs(2.0f * o - u) <= kSameTempoBpm || std::fabs(o / 2.0f - u) <= kSameTempoBpm)
    return u;
  if (std::fabs(o - u) <= kSameTempoBpm) return (o + u) / 2.0f;
  // The two disagree. A confident autocorrelation can lock onto a lag that is no beat
  // of the pattern at all (five triplet eighths of a half-time groove read as 82 BPM
  // against the hits' 68), so it only wins when the hits themselves vote for its beat
  // at least as strongly as for the histogram's best.
  if (e >= kConfidentEstimate && tempo_vote(events, o) >= histogram->score) return o;
  return u;
}

std::optional<float> drum_pass_tempo(std::span<const float> mono, std::uint32_t rate,
                                     std::span<const DrumScoreEvent> events) {
  if (const auto metrical = metrical_tempo(events)) return metrical;
  std::optional<std::pair<float, float>> onset_estimate;
  if (const auto estimate = bpm::estimate_onset_tempo(mono, rate))
    onset_estimate = std::pair{estimate->bpm, estimate->confidence};
  return fuse_tempo(onset_estimate, tempo_histogram(events), events);
}

}  // namespace onset
