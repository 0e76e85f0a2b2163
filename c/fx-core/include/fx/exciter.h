#pragma once
// A parallel saturation stage for one channel: the input's highs lifted by a
// high shelf, driven into 0.45 tanh at two or four times the rate and added to the dry
// signal by a smoothed mix; the result stays within -1 .. 1.

#include <cstddef>
#include <span>
#include <vector>

#include "fx/biquad.h"
#include "fx/oversampler.h"

namespace fx {

class Exciter {
 public:
  // Rate raised to 8000 (NaN or infinite -> 48000); drive and mix start at 0.
  // The tanh runs at `factor` times the rate. [any thread]
  explicit Exciter(float sample_rate, OversampleFactor factor = OversampleFactor::X4);

  // Makes blocks of up to `max_frames` allocation-free; allocates. [any thread] but the audio thread
  void prepare(std::size_t max_frames) noexcept;
  // In place. A finite drive or mix becomes its new target; drive glides once per
  // block, mix once per sample (15 ms); the shelf gain is 10 x `shelf_amount` dB.
  // Non-finite samples count as 0. A longer block than prepared grows the
  // scratch (allocation). [audio thread] once prepared
  void process(std::span<float> block, float drive, float mix, float shelf_amount) noexcept;
  // Oversampler, shelf memory and scratch cleared; a finite drive or mix becomes
  // both the current value and the target. [audio thread]
  void reset(float drive, float mix) noexcept;

  float sample_rate() const noexcept { return rate_; }
  float drive() const noexcept { return drive_.current; }
  float mix() const noexcept { return mix_.current; }
  float smoothing_coefficient() const noexcept { return c_; }

 private:
  struct Smoother {
    float current = 0.0f, target = 0.0f;
  };

  void grow(std::size_t n) noexcept;
  void process_piece(std::span<float> block) noexcept;

  float rate_;
  Oversampler oversampler_;
  Biquad shelf_;
  Smoother drive_;
  Smoother mix_;
  float c_;  // 15 ms
  std::vector<float> scratch_;
};

}  // namespace fx
