#include "synth/guitar_string.h"

namespace synth {

// The ringing sound goes into the tail under a smooth fade-out, added to whatever the
// tail still holds from an earlier hand-over; the string then starts empty.
void GuitarStringModel::hand_over() noexcept {
  const std::size_t n = tail_.size();
  const float last = n > 1 ? static_cast<float>(n - 1) : 1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float r = ramp_;
    ramp_ = std::min(r + ramp_step_, 1.0f);
    float s = 0.0f;
    if (string_.energy() > 1e-9f) s = string_.next_sample().value * (3.0f - 2.0f * r) * r * r;
    const std::size_t j = (tail_read_ + i) % n;
    const float g = static_cast<float>(i) / last;
    tail_[j] = (tail_[j] + s) * (1.0f - (3.0f - 2.0f * g) * g * g);
  }
  tail_left_ = static_cast<std::uint32_t>(n);
  string_.silence();
  ramp_ = 0.0f;
}

}  // namespace synth
