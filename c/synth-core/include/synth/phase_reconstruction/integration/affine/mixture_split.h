#pragma once
// The certified split of a mixture geometry: how much of a span lies below and above a
// fraction, and the share of the upper part per item, each a certified lower bound. The
// affine carrier integration takes the affine path only when all three are positive.

#include <cstdint>
#include <optional>

namespace synth {

struct MixtureSplit {
  double lower_part = 0.0;  // lower bound of span x (1 - fraction)
  double upper_part = 0.0;  // lower bound of span x fraction
  double per_item = 0.0;    // lower bound of span x fraction / count
  friend bool operator==(const MixtureSplit&, const MixtureSplit&) = default;
};

struct MixtureGeometry {
  double span = 0.0;
  double fraction = 0.0;
  std::uint32_t count = 0;

  // The three lower bounds by outward-rounded enclosure arithmetic on point enclosures
  // (a NaN span or fraction is the whole line); nothing unless all three are strictly
  // positive. [audio thread]
  std::optional<MixtureSplit> certified_split() const noexcept;
};

}  // namespace synth
