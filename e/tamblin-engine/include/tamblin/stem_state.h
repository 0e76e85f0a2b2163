#pragma once
// StemState: one stem's mixer state.

namespace tamblin {

struct StemState {
  float volume = 1.0f;  // gain factor 0.0..2.0
  bool muted = false;
  bool soloed = false;

  friend bool operator==(const StemState&, const StemState&) = default;
};

}  // namespace tamblin
