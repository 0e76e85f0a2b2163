#pragma once
// The shared records of phase-mixture integration: how an attempt failed, the work it did,
// and the certified channel values of a block of 32 intervals.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dsp/enclosure.h"
#include "dsp/work_totals.h"

namespace synth {

using dsp::PhaseMixtureWork;

enum class PhaseMixtureFailure : std::uint8_t {
  InvalidInterval = 0,
  InvalidTrajectory = 1,
  NonfiniteEnclosure = 2,
  WorkBudgetExceeded = 3,
  ComponentBudgetExceeded = 4,
  BoundaryBudgetExceeded = 5,
  DepthLimit = 6,
  PrecisionFloor = 7,
  AccuracyNotMet = 8,
};

std::string_view failure_name(PhaseMixtureFailure failure) noexcept;

// a + b, sticking at the largest value; true when it stuck (the sum did not fit).
inline bool saturating_add(std::uint32_t& counter, std::uint32_t amount) noexcept {
  const std::uint32_t sum = counter + amount;
  if (sum < counter) {
    counter = UINT32_MAX;
    return true;
  }
  counter = sum;
  return counter == UINT32_MAX;
}

// "PhaseMixtureWork { candidate_panels: 0, … }" with the counters in declaration order.
std::string work_text(const PhaseMixtureWork& work);

struct PhaseMixtureIntegrationError {
  PhaseMixtureFailure failure = PhaseMixtureFailure::InvalidInterval;
  std::uint64_t interval_index = 0;
  double begin = 0.0;  // the panel worked on, as local positions in [0, 1]
  double end = 1.0;
  PhaseMixtureWork work;  // a copy at the moment of failure

  // "PhaseMixtureIntegrationError { failure: …, interval_index: 0, begin: 0.0, end: 1.0,
  // work: PhaseMixtureWork { … } }".
  std::string display() const;
  friend bool operator==(const PhaseMixtureIntegrationError&,
                         const PhaseMixtureIntegrationError&) = default;
};

// A position as the error prints it: shortest round-trip digits, at least one after the
// point, exponent form below 1e-4 (zero aside) or from 1e16.
std::string position_text(double x);

struct MixturePanel {
  double begin = 0.0;
  double end = 1.0;
  std::uint8_t depth = 0;  // 0 for the whole interval, one more per halving
  friend bool operator==(const MixturePanel&, const MixturePanel&) = default;
};

// Per channel, mid = 0.5 x upper + 0.5 x lower and the larger distance to a bound, each
// difference rounded up by one ulp (a NaN midpoint gives +inf).
std::array<double, 8> channel_midpoints(const std::array<dsp::Enclosure, 8>& channels) noexcept;
std::array<double, 8> channel_radii(const std::array<dsp::Enclosure, 8>& channels) noexcept;

struct MixtureIntervalResult {
  std::array<dsp::Enclosure, 8> channels{};
  std::array<double, 8> midpoints{};
  std::array<double, 8> radii{};
  std::uint32_t panels = 0;

  // The result of these channels with their midpoints and radii.
  static MixtureIntervalResult of(const std::array<dsp::Enclosure, 8>& channels,
                                  std::uint32_t panels) noexcept;
  friend bool operator==(const MixtureIntervalResult&, const MixtureIntervalResult&) = default;
};

struct MixtureBlockResult {
  std::array<MixtureIntervalResult, 32> intervals{};
  std::uint32_t candidate_panels = 0;
};

}  // namespace synth
