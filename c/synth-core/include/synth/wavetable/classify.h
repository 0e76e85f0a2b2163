#pragma once
// Classifying a wavetable read whose morph position and fundamental are known only as
// ranges: at most four (level, frame) components whose weights are affine in the position
// and in the signed frequency, and the bound on the error those ranges leave.

#include <array>
#include <cstdint>

#include "dsp/enclosure.h"
#include "synth/wavetable/rate_plan.h"

namespace synth {

// weight(x) = offset + slope x.
struct WeightLaw {
  dsp::Enclosure offset{};
  dsp::Enclosure slope{};
  static WeightLaw exact(dsp::Enclosure w) noexcept { return {w, {0.0, 0.0}}; }
  friend bool operator==(const WeightLaw&, const WeightLaw&) = default;
};

// The variable a law is read in.
enum class LawAxis : std::uint8_t { Position = 0, Frequency = 1, Absent = 2 };

struct MixtureTerm {
  std::uint64_t level = 0;
  std::uint64_t frame = 0;
  WeightLaw frame_law{};
  LawAxis frame_tag = LawAxis::Absent;
  WeightLaw level_law{};
  LawAxis level_tag = LawAxis::Absent;
  friend bool operator==(const MixtureTerm&, const MixtureTerm&) = default;
};

struct MixtureClassification {
  dsp::Enclosure companion{};  // the magnitude range of the companion frequency range
  std::uint32_t count = 0;     // components in use
  std::uint64_t first_level = 0;
  const MixtureRatePlan* plan = nullptr;
  std::array<MixtureTerm, 4> components{};
  std::uint8_t exact_position = 0;
  std::uint8_t exact_frequency = 2;  // 0 range, 1 exact, 2 not classified

  bool classified() const noexcept { return exact_frequency != 2; }

  // Position range [a, b], primary and companion frequency ranges (Hz, signed); an exact
  // position or frequency when its flag is set. [any thread]
  static MixtureClassification classify(const MixtureRatePlan& plan, double a, double b,
                                        dsp::Enclosure primary, dsp::Enclosure companion,
                                        bool exact_position_flag, double exact_position,
                                        bool exact_frequency_flag, double exact_frequency) noexcept;
};

struct Admission {
  bool admitted = false;
  double value = 0.0;  // h: the error bound of the read
};

// The admission value of a classified read made with `plan` for phase, position and
// frequency extents alpha, beta, gamma. [any thread]
Admission admission_bound(const MixtureRatePlan& plan, const MixtureClassification& c, double alpha,
                          double beta, double gamma) noexcept;

}  // namespace synth
