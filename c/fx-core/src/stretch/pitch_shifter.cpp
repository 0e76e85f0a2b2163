#include "fx/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

float clamp_unit(float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; }  // NaN stays NaN

// t mod 1 into [0, 1); non-finite or rounding up to 1 gives 0.
float wrap_unit(float t) {
  float r = std::fmod(t, 1.0f);
  if (r < 0.0f) r += 1.0f;
  if (!std::isfinite(r) || r >= 1.0f) return 0.0f;
  return r;
}

float hann(float t) {
  if (!std::isfinite(t)) return 0.0f;
  float u = std::fmod(t, 1.0f);
  if (u < 0.0f) u += 1.0f;
  if (!(u < 1.0f)) return 0.0f;
  return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * u);
}

// Starting or ending a shift crossfades the taps with the plain signal over 10 ms.
constexpr float kFadeSeconds = 0.010f;

}  // namespace

PitchShifter::PitchShifter(float sample_rate, std::size_t channels)
    : channels_(std::clamp<std::size_t>(channels, 1, 2)) {
  float rate = std::isfinite(sample_rate) ? sample_rate : 48000.0f;
  rate = std::clamp(rate, 8000.0f, 384000.0f);
  sample_rate_ = rate;
  const float nearest = std::round(0.06f * rate);
  window_frames_ = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(nearest), 256, 4096);
  ring_frames_ = 4 * window_frames_;
  ring_.assign(ring_frames_ * channels_, 0.0f);
  fade_step_ = 1.0f / std::max(1.0f, std::round(kFadeSeconds * rate));
  settle_interval_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(0.005f * rate)));
  const std::size_t window = static_cast<std::size_t>(window_frames_);
  reference_.assign(window / 4, 0.0f);
  candidates_.assign(window / 4 + window / 2 + 1, 0.0f);
  energy_.assign(candidates_.size() + 1, 0.0);
}

void PitchShifter::set_semitones(float semitones) noexcept {
  float s = std::isfinite(semitones) ? std::clamp(semitones, -24.0f, 24.0f) : 0.0f;
  if (std::fabs(s - semitones_) < 0.001f) return;
  semitones_ = s;
  ratio_ = std::exp2(s / 12.0f);
  phase_step_ = std::min(std::fabs(ratio_ - 1.0f) /
                             static_cast<float>(std::max<std::uint64_t>(window_frames_, 1)),
                         0.25f);
  // The sweep restarts from 0 only once the taps are silent (`step`), so that a shift
  // ending mid-sweep fades out instead of jumping.
  //
  // A new shift usually comes with a new speed, so the waveform in the ring changes its
  // period over the next sweep and the taps, half a sweep apart, drift out of phase
  // until they next jump: while that content passes the taps, the weaker one is
  // re-aligned every few milliseconds.
  if (phase_step_ != 0.0f) settling_frames_ = 2 * window_frames_;
}

float PitchShifter::mono_at(std::size_t ring_position) const noexcept {
  const float* frame = &ring_[ring_position * channels_];
  return channels_ == 1 ? frame[0] : frame[0] + frame[1];
}

float PitchShifter::read_tap(std::size_t channel, double delay) const noexcept {
  const double n = static_cast<double>(ring_frames_);
  double d = std::isfinite(delay) ? std::clamp(delay, 0.0, std::max(n - 2.0, 0.0)) : 0.0;
  double p = std::fmod(static_cast<double>(write_index_) - d - 1.0, n);
  if (p < 0.0) p += n;
  if (!std::isfinite(p) || p >= n) p = 0.0;
  const std::size_t i = static_cast<std::size_t>(p);
  const float frac = std::clamp(static_cast<float>(p - static_cast<double>(i)), 0.0f, 1.0f);
  const std::size_t j = i + 1 == ring_frames_ ? 0 : i + 1;
  return (1.0f - frac) * ring_[i * channels_ + channel] + frac * ring_[j * channels_ + channel];
}

// Delay (frames) of a tap at sweep position `position` in [0, 1): an upward shift
// shrinks it from one window to 0 over a sweep, a downward one grows it.
double PitchShifter::tap_delay(float position, double offset) const noexcept {
  const float u = ratio_ >= 1.0f ? 1.0f - position : position;
  return static_cast<double>(u) * static_cast<double>(window_frames_) + offset;
}

// The extra delay in [0, half a window] that makes a tap at sweep position `position`
// read the waveform a tap at `other_delay` is reading, one or more periods back: the
// one whose last quarter window, read backwards, correlates best (normalised by its
// energy) with the other's. A coarse search on every other frame, then single frames
// around the best, then a parabola through the three best for a fractional frame.
// Silence (no correlation anywhere) keeps no extra delay. [audio thread]
double PitchShifter::aligned_offset(float position, double other_delay) noexcept {
  const std::size_t span = reference_.size();
  const std::size_t range = candidates_.size() - span;
  const std::size_t n = ring_frames_;
  // Ring position of the tap's integer read point (the newest frame a segment holds).
  const auto newest = [&](double delay) {
    const double p = static_cast<double>(write_index_) + 2.0 * static_cast<double>(n) -
                     std::round(std::clamp(delay, 0.0, static_cast<double>(n) - 2.0)) - 1.0;
    return static_cast<std::size_t>(p) % n;
  };
  // Both segments laid out backwards in time, so that the candidate at extra delay
  // `offset` is candidates_[offset + k].
  const std::size_t other = newest(other_delay);
  for (std::size_t k = 0; k < span; ++k) reference_[k] = mono_at((other + n - k) % n);
  const std::size_t start = newest(tap_delay(position, 0.0));
  for (std::size_t k = 0; k < candidates_.size(); ++k)
    candidates_[k] = mono_at((start + n - k) % n);
  energy_[0] = 0.0;
  for (std::size_t k = 0; k < candidates_.size(); ++k)
    energy_[k + 1] = energy_[k] + static_cast<double>(candidates_[k]) * candidates_[k];

  const auto score = [&](std::size_t offset, std::size_t stride) {
    float cross_even = 0.0f, cross_odd = 0.0f;
    const float* b = &candidates_[offset];
    std::size_t k = 0;
    if (stride == 1) {
      for (; k + 1 < span; k += 2) {
        cross_even += reference_[k] * b[k];
        cross_odd += reference_[k + 1] * b[k + 1];
      }
    }
    for (; k < span; k += stride) cross_even += reference_[k] * b[k];
    const double energy = energy_[offset + span] - energy_[offset];
    return energy > 1e-20 ? static_cast<double>(cross_even + cross_odd) / std::sqrt(energy) : 0.0;
  };
  std::size_t best = 0;
  double best_score = 0.0;
  for (std::size_t offset = 0; offset <= range; offset += 2) {
    const double s = score(offset, 2);
    if (s > best_score) best_score = s, best = offset;
  }
  if (!(best_score > 0.0)) return 0.0;
  const std::size_t low = best >= 2 ? best - 2 : 0;
  const std::size_t high = std::min(best + 2, range);
  best_score = score(best, 1);
  for (std::size_t offset = low; offset <= high; ++offset) {
    const double s = score(offset, 1);
    if (s > best_score) best_score = s, best = offset;
  }
  double fraction = 0.0;
  if (best > 0 && best < range) {
    const double before = score(best - 1, 1), after = score(best + 1, 1);
    const double curvature = before - 2.0 * best_score + after;
    if (curvature < 0.0) fraction = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
  }
  return static_cast<double>(best) + fraction;
}

void PitchShifter::write_frame(const float* frame) noexcept {
  float* slot = &ring_[write_index_ * channels_];
  for (std::size_t c = 0; c < channels_; ++c) slot[c] = clamp_unit(frame[c]);
  if (++write_index_ == ring_frames_) write_index_ = 0;
}

void PitchShifter::step(float* frame) noexcept {
  write_frame(frame);
  const bool shifting = phase_step_ != 0.0f;
  if (!shifting && shifted_share_ == 0.0f) {
    phase_ = 0.0f;
    offset_a_ = offset_b_ = 0.0;
    moving_a_ = moving_b_ = false;
    settling_frames_ = 0;
    for (std::size_t c = 0; c < channels_; ++c) frame[c] = clamp_unit(frame[c]);
    return;
  }
  // A shift starting from the plain signal: the tap that fades in first (B, half a
  // sweep on) continues the waveform just written.
  if (shifting && shifted_share_ == 0.0f) offset_b_ = aligned_offset(0.5f, 0.0);

  const float q = wrap_unit(phase_ + 0.5f);
  const float weight_a = hann(phase_);
  const float weight_b = hann(q);
  if (shifting && settling_frames_ > 0) settle(q, weight_a, weight_b);

  const double delay_a = tap_delay(phase_, offset_a_);
  const double delay_b = tap_delay(q, offset_b_);
  const double moved_a = tap_delay(phase_, previous_offset_a_);
  const double moved_b = tap_delay(q, previous_offset_b_);
  const float norm = std::max(weight_a + weight_b, 1e-6f);
  for (std::size_t c = 0; c < channels_; ++c) {
    float tap_a = read_tap(c, delay_a), tap_b = read_tap(c, delay_b);
    if (moving_a_) tap_a = move_share_a_ * tap_a + (1.0f - move_share_a_) * read_tap(c, moved_a);
    if (moving_b_) tap_b = move_share_b_ * tap_b + (1.0f - move_share_b_) * read_tap(c, moved_b);
    const float y = (weight_a * tap_a + weight_b * tap_b) / norm;
    const float plain = clamp_unit(frame[c]);
    frame[c] = clamp_unit(shifted_share_ * y + (1.0f - shifted_share_) * plain);
  }
  if (moving_a_ && (move_share_a_ += fade_step_) >= 1.0f) moving_a_ = false;
  if (moving_b_ && (move_share_b_ += fade_step_) >= 1.0f) moving_b_ = false;

  if (shifting) {
    const float next = wrap_unit(phase_ + phase_step_);
    const float next_q = wrap_unit(next + 0.5f);
    // A tap jumps back when its sweep position wraps, at weight 0: it is moved to
    // continue what the other tap (at full weight) is playing.
    if (next < phase_) {
      offset_a_ = aligned_offset(next, tap_delay(next_q, offset_b_));
      moving_a_ = false;
    }
    if (next_q < q) {
      offset_b_ = aligned_offset(next_q, tap_delay(next, offset_a_));
      moving_b_ = false;
    }
    phase_ = next;
    shifted_share_ = std::min(1.0f, shifted_share_ + fade_step_);
  } else {
    shifted_share_ = std::max(0.0f, shifted_share_ - fade_step_);
  }
}

// While a new period passes the taps: every 5 ms, the weaker tap (if it is heard at
// all and not already moving) is re-aligned with the stronger one, crossfading from
// its old read point to the new one over 10 ms. [audio thread]
void PitchShifter::settle(float q, float weight_a, float weight_b) noexcept {
  --settling_frames_;
  if (settling_frames_ % settle_interval_ != 0) return;
  const bool a_weaker = weight_a < weight_b;
  if (std::min(weight_a, weight_b) < 0.02f || moving_a_ || moving_b_) return;
  if (a_weaker) {
    const double offset = aligned_offset(phase_, tap_delay(q, offset_b_));
    if (std::fabs(offset - offset_a_) < 0.25) return;
    previous_offset_a_ = offset_a_, offset_a_ = offset, move_share_a_ = 0.0f, moving_a_ = true;
  } else {
    const double offset = aligned_offset(q, tap_delay(phase_, offset_a_));
    if (std::fabs(offset - offset_b_) < 0.25) return;
    previous_offset_b_ = offset_b_, offset_b_ = offset, move_share_b_ = 0.0f, moving_b_ = true;
  }
}

float PitchShifter::process(float x) noexcept {
  float frame[2] = {x, x};
  step(frame);
  return frame[0];
}

void PitchShifter::process_pair(float& left, float& right) noexcept {
  float frame[2] = {left, right};
  step(frame);
  left = frame[0];
  right = frame[1];
}

}  // namespace fx
