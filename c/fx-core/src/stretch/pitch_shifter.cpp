#include "fx/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

float clamp_unit(float x) {
  return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
}  // NaN stays NaN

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

// Starting or ending a shift crossfades the taps with the plain signal, and a tap
// re-aligned while heard crossfades between its read points, over 10 ms.
constexpr float kFadeSeconds = 0.010f;
// A change of the user's pitch glides over 20 ms.
constexpr float kGlideSeconds = 0.020f;
// Every 5 ms the two taps' coherence is checked.
constexpr float kGuardSeconds = 0.005f;
// Normalised correlation of the taps below which the weaker is re-aligned with the
// stronger: two taps reading one steady sound in step give 1, half a period apart -1.
constexpr double kCoherent = 0.9;
constexpr float kMaxShift = 24.0f;      // semitones either way
constexpr float kLeastChange = 0.001f;  // semitones; smaller changes of pitch are ignored
constexpr float kLowestRate = 0.25f;    // -24 semitones
constexpr float kHighestRate = 4.0f;    // +24 semitones
constexpr double kLowestSpeed = 0.25;   // varispeed the tags can compensate
constexpr double kHighestSpeed = 4.0;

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
  rate_tags_.assign(ring_frames_, 1.0f);
  fade_step_ = 1.0f / std::max(1.0f, std::round(kFadeSeconds * rate));
  glide_frames_ =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(kGlideSeconds * rate)));
  guard_interval_ =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(kGuardSeconds * rate)));
  const std::size_t window = static_cast<std::size_t>(window_frames_);
  reference_.assign(window / 4, 0.0f);
  candidates_.assign(window / 4 + window / 2 + 1, 0.0f);
  energy_.assign(candidates_.size() + 1, 0.0);
}

void PitchShifter::set_shift(float pitch, double content_speed) noexcept {
  const float p = std::isfinite(pitch) ? std::clamp(pitch, -kMaxShift, kMaxShift) : 0.0f;
  const double speed = std::isfinite(content_speed) && content_speed > 0.0
                           ? std::clamp(content_speed, kLowestSpeed, kHighestSpeed)
                           : 1.0;
  content_tag_ = static_cast<float>(1.0 / speed);
  if (std::fabs(p - pitch_target_) >= kLeastChange) {
    pitch_target_ = p;
    glide_left_ = glide_frames_;
    glide_step_ = (p - pitch_) / static_cast<float>(glide_frames_);
  }
  // Only a heard shift glides: from the plain signal (playback starting) the taps
  // start at the pitch asked for.
  if (shifted_share_ == 0.0f && glide_left_ > 0) {
    glide_left_ = 0;
    pitch_ = pitch_target_;
    pitch_ratio_ = std::exp2(pitch_ / 12.0f);
  }
  content_semitones_ = -12.0f * static_cast<float>(std::log2(speed));
  const float whole = std::clamp(pitch_target_ + content_semitones_, -kMaxShift, kMaxShift);
  semitones_ = std::fabs(whole) < kLeastChange ? 0.0f : whole;
  const float ratio = std::exp2(semitones_ / 12.0f);
  phase_step_ = semitones_ == 0.0f
                    ? 0.0f
                    : std::min(std::fabs(ratio - 1.0f) /
                                   static_cast<float>(std::max<std::uint64_t>(window_frames_, 1)),
                               0.25f);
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

float PitchShifter::read_moving(std::size_t channel, const Tap& tap) const noexcept {
  const float here = read_tap(channel, tap.delay);
  if (!tap.moving) return here;
  return tap.arrived * here + (1.0f - tap.arrived) * read_tap(channel, tap.leaving);
}

// The rate at which a tap at `delay` reads: the user's pitch times what the frame
// there needs for the speed it was rendered at.
double PitchShifter::rate_at(double delay) const noexcept {
  const double n = static_cast<double>(ring_frames_);
  const double d = std::isfinite(delay) ? std::clamp(delay, 0.0, n - 2.0) : 0.0;
  const double p = static_cast<double>(write_index_) + 2.0 * n - std::floor(d) - 1.0;
  const float tag = rate_tags_[static_cast<std::size_t>(p) % ring_frames_];
  return std::clamp(pitch_ratio_ * tag, kLowestRate, kHighestRate);
}

double PitchShifter::sweep_delay(float position) const noexcept {
  const float u = direction_ >= 0 ? 1.0f - position : position;
  return static_cast<double>(u) * static_cast<double>(window_frames_);
}

// The extra delay in [0, half a window] that makes a tap whose delay would be
// `base_delay` read the waveform a tap at `other_delay` is reading, one or more
// periods back: the one whose last quarter window, read backwards, correlates best
// (normalised by its energy) with the other's. A coarse search on every other
// frame, then single frames around the best, then a parabola through the three best
// for a fractional frame. Silence (no correlation anywhere) keeps no extra delay.
// [audio thread]
double PitchShifter::aligned_offset(double base_delay, double other_delay) noexcept {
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
  const std::size_t start = newest(base_delay);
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
  // The segments start at the delays rounded to whole frames; the match is between
  // the delays themselves.
  const double n_frames = static_cast<double>(n) - 2.0;
  const double other_rounding =
      std::clamp(other_delay, 0.0, n_frames) - std::round(std::clamp(other_delay, 0.0, n_frames));
  const double base_rounding =
      std::round(std::clamp(base_delay, 0.0, n_frames)) - std::clamp(base_delay, 0.0, n_frames);
  return std::max(0.0, static_cast<double>(best) + fraction + base_rounding + other_rounding);
}

void PitchShifter::write_frame(const float* frame) noexcept {
  float* slot = &ring_[write_index_ * channels_];
  for (std::size_t c = 0; c < channels_; ++c) slot[c] = clamp_unit(frame[c]);
  rate_tags_[write_index_] = content_tag_;
  if (++write_index_ == ring_frames_) write_index_ = 0;
}

void PitchShifter::glide() noexcept {
  if (glide_left_ == 0) return;
  pitch_ = --glide_left_ == 0 ? pitch_target_ : pitch_ + glide_step_;
  pitch_ratio_ = std::exp2(pitch_ / 12.0f);
}

// A shift starting from the plain signal: both taps continue the waveform just
// written, the one that fades in first (B, half a sweep on) and the one that takes
// over from it.
void PitchShifter::start_shift() noexcept {
  const float rate = std::clamp(pitch_ratio_ * content_tag_, kLowestRate, kHighestRate);
  direction_ = rate >= 1.0f ? 1 : -1;
  phase_ = 0.0f;
  const double base_a = sweep_delay(0.0f);
  const double offset_a = aligned_offset(base_a, 0.0);
  tap_a_ = Tap{.delay = base_a + offset_a, .offset = offset_a};
  const double base_b = sweep_delay(0.5f);
  const double offset_b = aligned_offset(base_b, 0.0);
  tap_b_ = Tap{.delay = base_b + offset_b, .offset = offset_b};
  sum_ab_ = sum_aa_ = sum_bb_ = 0.0;
  guard_count_ = 0;
  // Playback starting out of silence: the heard tap reads the silence before the
  // sound for its delay, so a fade from the plain signal would play the sound's
  // first 10 ms and then drop out until the tap reaches it. The taps start alone:
  // the sound begins once, a delay late.
  if (silent_before(tap_b_.delay)) shifted_share_ = 1.0f;
}

// Whether the frames a tap at `delay` reads next (up to a quarter window newer, and
// never past the newest frame) are all silence.
bool PitchShifter::silent_before(double delay) const noexcept {
  const std::size_t n = ring_frames_;
  const auto frames =
      static_cast<std::size_t>(std::clamp(delay, 0.0, static_cast<double>(n) - 2.0));
  const std::size_t oldest = (write_index_ + n - frames - 1) % n;
  const std::size_t count = std::min(frames + 1, reference_.size());
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t c = 0; c < channels_; ++c)
      if (ring_[((oldest + k) % n) * channels_ + c] != 0.0f) return false;
  return true;
}

// A tap reads `rate` frames per frame written, so its delay changes by 1 - rate.
void PitchShifter::move_tap(Tap& tap, double rate) noexcept {
  const double top = static_cast<double>(ring_frames_) - 2.0;
  tap.delay = std::clamp(tap.delay + 1.0 - rate, 0.0, top);
  if (!tap.moving) return;
  tap.leaving = std::clamp(tap.leaving + 1.0 - rate, 0.0, top);
  if ((tap.arrived += fade_step_) >= 1.0f) tap.moving = false;
}

// The sweep runs at the rate of the newest frames. A tap jumps back when its sweep
// position wraps, at weight 0: it is moved to continue what the other tap (at full
// weight) is playing. When the shift turns from up to down (or back) the sweep is
// mirrored, which leaves both weights and both delays where they are and only turns
// the taps' travel round.
void PitchShifter::advance_sweep() noexcept {
  const float rate = std::clamp(pitch_ratio_ * content_tag_, kLowestRate, kHighestRate);
  const int direction = rate > 1.0f ? 1 : rate < 1.0f ? -1 : direction_;
  if (direction != direction_) {
    phase_ = wrap_unit(1.0f - phase_);
    direction_ = direction;
  }
  const float step = std::min(std::fabs(rate - 1.0f) / static_cast<float>(window_frames_), 0.25f);
  const float q = wrap_unit(phase_ + 0.5f);
  const float next = wrap_unit(phase_ + step);
  const float next_q = wrap_unit(next + 0.5f);
  if (next < phase_) {
    const double base = sweep_delay(next);
    tap_a_.offset = aligned_offset(base, tap_b_.delay);
    tap_a_.delay = base + tap_a_.offset;
    tap_a_.moving = false;
  }
  if (next_q < q) {
    const double base = sweep_delay(next_q);
    tap_b_.offset = aligned_offset(base, tap_a_.delay);
    tap_b_.delay = base + tap_b_.offset;
    tap_b_.moving = false;
  }
  phase_ = next;
}

void PitchShifter::step(float* frame) noexcept {
  write_frame(frame);
  glide();
  const float whole = std::clamp(pitch_ + content_semitones_, -kMaxShift, kMaxShift);
  const bool shifting = std::fabs(whole) >= 0.5f * kLeastChange;
  if (!shifting && shifted_share_ == 0.0f) {
    phase_ = 0.0f;
    tap_a_ = tap_b_ = Tap{};
    for (std::size_t c = 0; c < channels_; ++c) frame[c] = clamp_unit(frame[c]);
    return;
  }
  if (shifting && shifted_share_ == 0.0f) start_shift();

  const float weight_a = hann(phase_);
  const float weight_b = hann(wrap_unit(phase_ + 0.5f));
  const float norm = std::max(weight_a + weight_b, 1e-6f);
  float mono_a = 0.0f, mono_b = 0.0f;
  for (std::size_t c = 0; c < channels_; ++c) {
    const float tap_a = read_moving(c, tap_a_), tap_b = read_moving(c, tap_b_);
    mono_a += tap_a;
    mono_b += tap_b;
    const float y = (weight_a * tap_a + weight_b * tap_b) / norm;
    const float plain = clamp_unit(frame[c]);
    frame[c] = clamp_unit(shifted_share_ * y + (1.0f - shifted_share_) * plain);
  }
  sum_ab_ += static_cast<double>(mono_a) * mono_b;
  sum_aa_ += static_cast<double>(mono_a) * mono_a;
  sum_bb_ += static_cast<double>(mono_b) * mono_b;

  move_tap(tap_a_, rate_at(tap_a_.delay));
  move_tap(tap_b_, rate_at(tap_b_.delay));
  if (shifting) {
    advance_sweep();
    shifted_share_ = std::min(1.0f, shifted_share_ + fade_step_);
    guard_coherence(weight_a, weight_b);
  } else {
    shifted_share_ = std::max(0.0f, shifted_share_ - fade_step_);
  }
}

// Two taps reading one waveform in step add up; out of step they cancel (taps set
// up on silence, a new period after a change of speed, material that moved). Every
// 5 ms, when the taps were less than coherent, the weaker one (if not already
// moving) is re-aligned with the stronger, crossfading from its old read point to
// the new one over 10 ms. [audio thread]
void PitchShifter::guard_coherence(float weight_a, float weight_b) noexcept {
  if (++guard_count_ < guard_interval_) return;
  const double floor = 1e-12 * static_cast<double>(guard_count_);
  const bool heard = sum_aa_ > floor && sum_bb_ > floor;
  const bool coherent = !heard || sum_ab_ >= kCoherent * std::sqrt(sum_aa_ * sum_bb_);
  guard_count_ = 0;
  sum_ab_ = sum_aa_ = sum_bb_ = 0.0;
  if (coherent || tap_a_.moving || tap_b_.moving) return;
  Tap& weaker = weight_a < weight_b ? tap_a_ : tap_b_;
  const Tap& stronger = weight_a < weight_b ? tap_b_ : tap_a_;
  const double base = weaker.delay - weaker.offset;
  const double offset = aligned_offset(base, stronger.delay);
  if (std::fabs(offset - weaker.offset) < 0.25) return;
  weaker.leaving = weaker.delay;
  weaker.offset = offset;
  weaker.delay = base + offset;
  weaker.arrived = 0.0f;
  weaker.moving = true;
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
