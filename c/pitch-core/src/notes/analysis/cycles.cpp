// Vibrato-cycle marking: runs of alternating extrema whose periods, half cycles,
// swings and midpoints look like a steady vibrato mark the frames between them,
// so that the boundary scores leave those frames alone.

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "run_stages.h"

namespace pitch::run_stages {

namespace {

// A turn in the curve counts only once the pitch has moved back by at least this much, so smaller
// wobbles never reach the extrema list.
constexpr float kExtremumHysteresisCents = 49.5f;
constexpr float kShortestPeriodSeconds = 0.11764706f;  // 1 / 8.5 Hz
constexpr float kLongestPeriodSeconds = 0.2857143f;    // 1 / 3.5 Hz
constexpr float kShortestHalfCycleSeconds = 0.028f;
// This is far above the hysteresis, so a pair of extrema can be listed and still swing too little
// to count as vibrato.
constexpr float kMinHalfCycleSwingCents = 110.0f;

}  // namespace

// Converts the 3.5 to 8.5 Hz band into periods counted in decimated steps of at least 8 ms. With 5
// ms frames, 1.6 rounds up to a step of 2, a step lasts 10 ms, and the periods run from 12 to 29
// steps.
VibratoSearch vibrato_search(float frame_seconds) {
  VibratoSearch s;
  s.step = std::max<std::uint64_t>(base::saturating_ceil<std::uint64_t>(0.008f / frame_seconds), 1);
  const float step_seconds = static_cast<float>(s.step) * frame_seconds;
  s.min_period = std::max<std::uint64_t>(
      base::saturating_round<std::uint64_t>(1.0f / (8.5f * step_seconds)), 3);
  // With very long frames this can fall below min_period, which has a floor of 3. vibrato_at_frame
  // then finds no period to try and reports no vibrato.
  s.max_period = base::saturating_round<std::uint64_t>(1.0f / (3.5f * step_seconds));
  return s;
}

// An extremum is stored only when the curve has turned away from it, so the last running one is
// not reported: 0, 60, 0 cents gives frames 0 and 1. The indices rise strictly, which
// mark_vibrato_cycles relies on for its unsigned differences.
std::expected<std::vector<std::size_t>, NoteAnalysisError> find_extrema(
    std::span<const float> c, const pcm::CancelToken& cancel) {
  enum class State { Undecided, Rising, Falling };
  std::vector<std::size_t> extrema;
  State state = State::Undecided;
  std::size_t hi = 0, lo = 0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (cancelled_at(k, cancel)) return std::unexpected(NoteAnalysisError::cancelled());
    // Equal values move the running extremum to the later frame.
    switch (state) {
      // Until the first large move the direction is unknown, so both a highest and a lowest frame
      // are tracked.
      case State::Undecided:
        if (c[k] >= c[hi]) hi = k;
        if (c[k] <= c[lo]) lo = k;
        if (c[hi] - c[k] >= kExtremumHysteresisCents) {
          extrema.push_back(hi);
          state = State::Falling;
          lo = k;
        } else if (c[k] - c[lo] >= kExtremumHysteresisCents) {
          extrema.push_back(lo);
          state = State::Rising;
          hi = k;
        }
        break;
      case State::Rising:
        if (c[k] >= c[hi]) hi = k;
        if (c[hi] - c[k] >= kExtremumHysteresisCents) {
          extrema.push_back(hi);
          state = State::Falling;
          lo = k;
        }
        break;
      case State::Falling:
        if (c[k] <= c[lo]) lo = k;
        if (c[k] - c[lo] >= kExtremumHysteresisCents) {
          extrema.push_back(lo);
          state = State::Rising;
          hi = k;
        }
        break;
    }
  }
  return extrema;
}

// Slides a window of four extrema, which is three half cycles and two overlapping periods. Fewer
// than four extrema leave every mark at 0, and where accepted windows overlap the later one
// overwrites the period.
std::expected<std::vector<std::uint64_t>, NoteAnalysisError> mark_vibrato_cycles(
    std::span<const float> c, std::span<const std::size_t> extrema, float frame_seconds,
    float change_cents, const pcm::CancelToken& cancel) {
  const std::uint64_t n = c.size();
  std::vector<std::uint64_t> marks(n, 0);
  const auto in_period_range = [&](std::uint64_t frames) {
    const float seconds = static_cast<float>(frames) * frame_seconds;
    return seconds >= kShortestPeriodSeconds && seconds <= kLongestPeriodSeconds;
  };
  for (std::size_t w = 0; w + 4 <= extrema.size(); ++w) {
    if (cancelled_at(w, cancel)) return std::unexpected(NoteAnalysisError::cancelled());
    const std::size_t e[4] = {extrema[w], extrema[w + 1], extrema[w + 2], extrema[w + 3]};
    const std::uint64_t p1 = e[2] - e[0], p2 = e[3] - e[1];
    // Periods of 30 and 40 frames pass, while 30 and 43 fail because 43 exceeds 42.
    if (static_cast<float>(std::max(p1, p2)) > 1.4f * static_cast<float>(std::min(p1, p2))) {
      continue;
    }
    if (!in_period_range(p1) || !in_period_range(p2)) continue;

    bool clean = true;
    float swings[3], midpoints[3];
    for (int h = 0; h < 3 && clean; ++h) {
      const std::size_t start = e[h], end = e[h + 1];
      const float swing = std::fabs(c[end] - c[start]);
      swings[h] = swing;
      midpoints[h] = (c[start] + c[end]) / 2.0f;
      clean = static_cast<float>(end - start) * frame_seconds >= kShortestHalfCycleSeconds &&
              swing >= kMinHalfCycleSwingCents;
      // A single frame may not carry most of the swing, as a note step would: a 110 cent half
      // cycle allows about 68.5 cents per frame.
      for (std::size_t j = start + 1; j <= end && clean; ++j) {
        clean = std::fabs(c[j] - c[j - 1]) <= 0.55f * swing + 8.0f;
      }
    }
    if (!clean) continue;
    const float mid_spread = std::fmax(std::fmax(midpoints[0], midpoints[1]), midpoints[2]) -
                             std::fmin(std::fmin(midpoints[0], midpoints[1]), midpoints[2]);
    if (mid_spread > std::fmin(0.85f * change_cents, 64.0f)) continue;
    const float widest = std::fmax(std::fmax(swings[0], swings[1]), swings[2]);
    const float narrowest = std::fmin(std::fmin(swings[0], swings[1]), swings[2]);
    if (widest > 2.25f * narrowest) continue;

    const std::uint64_t period = (p1 + p2 + 1) / 2;
    const std::uint64_t margin =
        base::saturating_round<std::uint64_t>(0.15f * static_cast<float>(period));
    // Marked frames keep a whole period of the run on both sides. With a period of 40 and middle
    // extrema at 100 and 120, the margin is 6 and frames 94 to 125 are marked, if n is at least
    // 166.
    const std::uint64_t from = std::max(base::saturating_sub<std::uint64_t>(e[1], margin), period);
    const std::uint64_t to = std::min(base::saturating_add<std::uint64_t>(e[2], margin),
                                      base::saturating_sub<std::uint64_t>(n, period));
    for (std::uint64_t f = from; f < to; ++f) marks[f] = period;
  }
  return marks;
}

}  // namespace pitch::run_stages
