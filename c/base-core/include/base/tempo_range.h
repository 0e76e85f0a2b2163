#pragma once
// The tempo bounds every product shares, in quarter-note beats per minute. A host
// tempo is taken only inside the host range; scores, transports and exports clamp
// into the narrower score range. [any thread]

#include <algorithm>
#include <cmath>
#include <concepts>

namespace base {

// The tempo used wherever none is known or the one given is not finite.
inline constexpr double kDefaultTempoBpm = 120.0;

// A closed range of tempos in BPM. Both ends are whole numbers, exact in float too,
// so a test or clamp in either precision gives the same answer.
struct TempoRange {
  double lowest = 0.0;
  double highest = 0.0;

  // True when `bpm` is finite and within the range, both ends included.
  template <std::floating_point T>
  bool holds(T bpm) const noexcept {
    return std::isfinite(bpm) && bpm >= static_cast<T>(lowest) && bpm <= static_cast<T>(highest);
  }
  // `bpm` clamped into the range; NaN stays NaN, an infinity goes to its end.
  template <std::floating_point T>
  T clamp(T bpm) const noexcept {
    return std::clamp(bpm, static_cast<T>(lowest), static_cast<T>(highest));
  }
  // `bpm` clamped into the range, or the default tempo when it is not finite.
  template <std::floating_point T>
  T clamp_or_default(T bpm) const noexcept {
    return std::isfinite(bpm) ? clamp(bpm) : static_cast<T>(kDefaultTempoBpm);
  }
};

// A tempo a host reports (a transport, a stem hand-over) is taken within this range.
inline constexpr TempoRange kHostTempoRange{.lowest = 20.0, .highest = 320.0};

// The range a score's, a transport's or an export's tempo is clamped into.
inline constexpr TempoRange kScoreTempoRange{.lowest = 20.0, .highest = 300.0};

}  // namespace base
