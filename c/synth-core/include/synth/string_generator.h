#pragma once
// A plucked-string waveguide: a delay line closed by a one-pole lowpass (damping), a DC
// blocker, a first-order allpass (fractional tuning) and a loop gain derived from a 60 dB
// decay time. A pluck adds a burst of coloured noise into the line; the string then
// rings down by itself. All binary32; nothing allocates after construction.

#include <cstdint>
#include <vector>

namespace synth {

struct StringSample {
  float value = 0.0f;
  float energy = 0.0f;  // follower of the squared output
};

class StringGenerator {
 public:
  // The default seed that replaces 0 (xorshift cannot leave 0).
  static constexpr std::uint32_t kDefaultSeed = 795749149u;

  // rate Hz (non-finite -> 48000, clamped 8000..384000), lowest playable frequency Hz
  // (non-finite -> 20, clamped 5..rate / 8). Sizes the line for the lowest frequency
  // with 1 % headroom and 8 spare samples. [any thread]
  StringGenerator(float rate, float lowest_frequency, std::uint32_t seed);

  // Delay, filter coefficients and loop gain from frequency, rate, damping and decay.
  void update() noexcept;
  // Sets the frequency (Hz) and adds a pluck: amplitude 0..1, brightness 0..1, pick
  // position as a fraction of the string.
  void excite(float frequency, float amplitude, float brightness, float pick) noexcept;
  // One output sample and the energy follower after it.
  StringSample next_sample() noexcept;
  // Empties the string and restores the initial seed; coefficients stay.
  void silence() noexcept;

  // Callers call update() after these.
  void set_decay_seconds(float seconds) noexcept { decay_seconds_ = seconds; }
  void set_damping(float damping) noexcept { damping_ = damping; }
  // Both the running noise state and the one silence() returns to.
  void set_seed(std::uint32_t seed) noexcept { seed_state_ = initial_seed_ = seed; }

  std::size_t capacity() const noexcept { return line_.size() - 8; }
  std::size_t line_length() const noexcept { return line_.size(); }
  float rate() const noexcept { return rate_; }
  float lowest_frequency() const noexcept { return lowest_frequency_; }
  float frequency() const noexcept { return frequency_; }
  float delay() const noexcept { return delay_; }
  float decay_seconds() const noexcept { return decay_seconds_; }
  float damping() const noexcept { return damping_; }
  float loop_gain() const noexcept { return loop_gain_; }
  float allpass_coefficient() const noexcept { return allpass_coefficient_; }
  float energy() const noexcept { return energy_; }
  std::uint32_t seed_state() const noexcept { return seed_state_; }
  std::uint32_t initial_seed() const noexcept { return initial_seed_; }

 private:
  std::vector<float> line_;
  std::vector<float> scratch_;
  std::uint64_t write_index_ = 0;
  float rate_;
  float lowest_frequency_;
  float delay_ = 2.0f;
  float frequency_ = 220.0f;
  float decay_seconds_ = 2.5f;
  float damping_ = 0.21f;
  float lowpass_state_ = 0.0f;
  float dc_pole_ = 1.0f;
  float dc_gain_ = 1.0f;
  float dc_input_ = 0.0f;
  float dc_state_ = 0.0f;
  float allpass_coefficient_ = 0.0f;
  float allpass_input_ = 0.0f;
  float allpass_state_ = 0.0f;
  float loop_gain_ = 0.0f;
  float energy_coefficient_ = 0.0f;
  float energy_ = 0.0f;
  std::uint32_t seed_state_;
  std::uint32_t initial_seed_;
};

}  // namespace synth
