#pragma once
// PitchHz: a voiced pitch in Hz, a 32-bit float that is finite and above 0
// (positive subnormals included). Frames, pitch points, note centres and targets
// hold their pitches in this type, so a stored pitch is always usable.

#include <limits>
#include <optional>

namespace pitch {

class PitchHz {
 public:
  // Nothing for 0, negatives, infinities and NaN. [any thread]
  static constexpr std::optional<PitchHz> from_hz(float hz) noexcept {
    if (!(hz > 0.0f) || hz > std::numeric_limits<float>::max()) return std::nullopt;
    return PitchHz(hz);
  }

  constexpr float hz() const noexcept { return hz_; }
  friend constexpr bool operator==(PitchHz, PitchHz) = default;

 private:
  explicit constexpr PitchHz(float hz) noexcept : hz_(hz) {}
  float hz_;
};

}  // namespace pitch
