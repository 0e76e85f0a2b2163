/*
 * Turns one stereo frame at a time into reverb: the input is summed to mono, delayed, smeared by
 * four all-passes in series and fed to four tank lines that feed back into one another, two of
 * them heard on each side. ReverbLayout::for_rate scales lengths given for 48 kHz to the sample
 * rate and checks that their storage can be addressed; the constructor sizes the histories from
 * that layout. reset() silences the histories and leaves the settings as they are.
 */
#include "fx/dattorro_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/invariant.h"
#include "base/saturate.h"
#include "fx/setting_rules.h"
#include "reverb/layout_failure.h"

namespace fx {

namespace {

constexpr float kDiffuserGains[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr float kTankAllpassGain = 0.618f;
constexpr float kOutputAllpassGain = 0.5f;

std::size_t scaled(double length_48k, float rate) {
  // A length of 147 at 44100 Hz gives 135.06, rounded to 135. The floor of 1 keeps a history from
  // having no samples.
  const double v = std::round(length_48k * static_cast<double>(rate) / 48000.0);
  return std::max<std::size_t>(1, base::saturating_cast<std::size_t>(v));
}

// All-pass step: y = z - g x, the history receives x + g y.
float allpass(HistoryBuffer& h, float g, float x) noexcept {
  const float y = h.due() - g * x;
  h.write(x + g * y);
  return y;
}

// i mod n for i < 2n: every read distance here is below its history's length.
std::size_t wrap(std::size_t i, std::size_t n) noexcept {
  return i >= n ? i - n : i;
}

void reset_lfo(std::array<float, 4>& phase) {
  const float pi = std::numbers::pi_v<float>;
  // The phases start a sixth of a turn apart and the increments differ per line, so the four
  // modulated delays drift against each other.
  phase = {0.0f, pi / 3.0f, 2.0f * pi / 3.0f, pi};
}

// Adds the bytes of one history of `length` samples to a group's totals.
bool add_history(std::size_t length, std::size_t& bytes, std::size_t& count) noexcept {
  std::size_t size;
  // The chain stops at the first overflow and may leave a wrapped total behind, so the totals mean
  // nothing once this returns false.
  return !__builtin_mul_overflow(length, sizeof(float), &size) &&
         !__builtin_add_overflow(bytes, size, &bytes) && !__builtin_add_overflow(count, 1, &count);
}

ReverbLayout checked_layout(float sample_rate) noexcept {
  auto layout = ReverbLayout::for_rate(sample_rate);
  // Does not return, so the dereference below is reached only with a valid layout.
  if (!layout) stop_on_layout_failure(layout.error());
  return *layout;
}

}  // namespace

std::string_view error_text(HistoryLayoutError e) noexcept {
  switch (e) {
    case HistoryLayoutError::InvalidShape:
      return "InvalidShape";
    case HistoryLayoutError::CapacityOverflow:
      break;
  }
  return "CapacityOverflow";
}

void stop_on_layout_failure(HistoryLayoutError e) noexcept {
  const std::string_view name = error_text(e);
  char what[160];
  std::snprintf(what, sizeof what, "reverb histories must have addressable storage layouts: %.*s",
                static_cast<int>(name.size()), name.data());
  base::fail_invariant(what);
}

std::expected<void, HistoryLayoutError> ReverbLayout::check() const noexcept {
  std::array<std::size_t, 4> tank_allpasses{};
  for (std::size_t k = 0; k < 4; ++k) {
    // The same sum as the constructor's tank all-pass lengths: the longest read is base +
    // excursion, and the extra sample keeps that distance below the history's length, as wrap()
    // needs. Change both together.
    if (__builtin_add_overflow(tank_allpass_base[k], std::size_t{excursion}, &tank_allpasses[k]) ||
        __builtin_add_overflow(tank_allpasses[k], 1, &tank_allpasses[k])) {
      return std::unexpected(HistoryLayoutError::CapacityOverflow);
    }
  }
  // Groups: input diffusers; tank all-passes; tank delays; pre-delay with the
  // four output all-passes.
  std::array<std::size_t, 4> bytes{}, count{};
  bool ok = add_history(predelay, bytes[3], count[3]);
  for (std::size_t k = 0; k < 4; ++k) {
    ok = ok && add_history(diffusers[k], bytes[0], count[0]) &&
         add_history(tank_allpasses[k], bytes[1], count[1]) &&
         add_history(tank_delays[k], bytes[2], count[2]);
  }
  // The output all-passes count twice because the left and right sides own separate histories.
  for (int side = 0; side < 2; ++side) {
    for (std::size_t length : output_allpasses) ok = ok && add_history(length, bytes[3], count[3]);
  }
  std::size_t total_bytes = 0, total_count = 0;
  for (std::size_t g = 0; g < 4; ++g) {
    ok = ok && !__builtin_add_overflow(total_bytes, bytes[g], &total_bytes) &&
         !__builtin_add_overflow(total_count, count[g], &total_count);
  }
  if (!ok) return std::unexpected(HistoryLayoutError::CapacityOverflow);
  return {};
}

std::expected<ReverbLayout, HistoryLayoutError> ReverbLayout::for_rate(float sample_rate) noexcept {
  ReverbLayout l;
  l.sample_rate = sanitized_rate(sample_rate, 8000.0f, 384000.0f);
  const float r = l.sample_rate;
  // At 48 kHz this is 3072 + 9600 = 12672 samples, the second part being 200 ms.
  l.predelay =
      scaled(3072, r) + static_cast<std::size_t>(static_cast<std::uint64_t>(r) * 200 / 1000);
  const double diff[4] = {147, 112, 384, 282};
  const double base[4] = {142, 107, 379, 277};
  const double tank[4] = {672, 4453, 1800, 3720};
  for (int k = 0; k < 4; ++k) {
    l.diffusers[k] = scaled(diff[k], r);
    l.tank_allpass_base[k] = scaled(base[k], r);
    l.tank_delays[k] = scaled(tank[k], r);
  }
  l.output_allpasses = {scaled(677, r), scaled(913, r)};
  l.excursion = static_cast<std::uint32_t>(scaled(4, r));
  const float c[4] = {0.00053f, 0.00089f, 0.00101f, 0.00121f};
  // Radians per sample, scaled against the rate so the speed in Hz stays the same: 0.00053 at 48
  // kHz is about 4 Hz.
  for (int k = 0; k < 4; ++k) l.lfo_increment[k] = c[k] * (48000.0f / r);
  if (auto checked = l.check(); !checked) return std::unexpected(checked.error());
  return l;
}

// The class must declare layout_ ahead of the histories, since members are initialised in
// declaration order and the histories take their lengths from it.
DattorroReverb::DattorroReverb(float sample_rate)
    : layout_(checked_layout(sample_rate)),
      predelay_(layout_.predelay),
      diffusers_{HistoryBuffer(layout_.diffusers[0]), HistoryBuffer(layout_.diffusers[1]),
                 HistoryBuffer(layout_.diffusers[2]), HistoryBuffer(layout_.diffusers[3])},
      tank_allpasses_{HistoryBuffer(layout_.tank_allpass_base[0] + layout_.excursion + 1),
                      HistoryBuffer(layout_.tank_allpass_base[1] + layout_.excursion + 1),
                      HistoryBuffer(layout_.tank_allpass_base[2] + layout_.excursion + 1),
                      HistoryBuffer(layout_.tank_allpass_base[3] + layout_.excursion + 1)},
      tank_delays_{HistoryBuffer(layout_.tank_delays[0]), HistoryBuffer(layout_.tank_delays[1]),
                   HistoryBuffer(layout_.tank_delays[2]), HistoryBuffer(layout_.tank_delays[3])},
      left_out_{HistoryBuffer(layout_.output_allpasses[0]),
                HistoryBuffer(layout_.output_allpasses[1])},
      right_out_{HistoryBuffer(layout_.output_allpasses[0]),
                 HistoryBuffer(layout_.output_allpasses[1])} {
  reset_lfo(lfo_phase_);
  // Capped one below the length, the longest distance the history can be read back.
  predelay_read_ =
      std::min(predelay_.size() - 1,
               base::saturating_cast<std::size_t>(predelay_ms_ * layout_.sample_rate / 1000.0f));
  dc_coefficient_ =
      1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 25.0f / layout_.sample_rate);
  set_damping(damping_);
}

void DattorroReverb::set_decay(float value) noexcept {
  // A non-finite value leaves the old decay. The limit below 1 makes the tank lose energy on each
  // pass, so its tail dies away.
  if (std::isfinite(value)) decay_ = std::clamp(value, 0.0f, 0.999f);
}

void DattorroReverb::set_damping(float value) noexcept {
  if (std::isfinite(value)) damping_ = std::clamp(value, 0.0f, 0.999f);
  // Damping 0 gives a cutoff of 11000 Hz and 0.5 gives 6250 Hz. A non-finite value still
  // recomputes the coefficient, from the damping already held.
  const float cutoff = (1.0f - damping_) * 9500.0f + 1500.0f;
  damping_coefficient_ =
      1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff / layout_.sample_rate);
}

void DattorroReverb::set_mix(float value) noexcept {
  if (std::isfinite(value)) mix_ = std::clamp(value, 0.0f, 1.0f);
}

void DattorroReverb::reset() noexcept {
  predelay_.clear();
  for (auto* group : {&diffusers_, &tank_allpasses_, &tank_delays_})
    for (auto& h : *group) h.clear();
  for (auto& h : left_out_) h.clear();
  for (auto& h : right_out_) h.clear();
  damping_state_ = {};
  dc_state_ = {};
  tank_out_ = {};
  reset_lfo(lfo_phase_);
}

void DattorroReverb::process(float& left, float& right) noexcept {
  const float in_l = left, in_r = right;
  // Pre-delay: write first, then read the sample written d writes earlier.
  const std::size_t n = predelay_.size();
  // Taken before the write, so a read distance of 0 finds the sample just written. Adding n keeps
  // the unsigned difference from going below zero: with n = 10, position 3 and distance 5 the
  // index is 8.
  const std::size_t before = predelay_.position();
  predelay_.write((in_l + in_r) * 0.5f);
  float a = predelay_.at(wrap(before + n - predelay_read_, n));

  for (int k = 0; k < 4; ++k) a = allpass(diffusers_[k], kDiffuserGains[k], a);

  const float e = static_cast<float>(layout_.excursion);
  auto& o = tank_out_;
  for (int k = 0; k < 4; ++k) {
    // The tank delays are read in this loop and written after it, because each write mixes the
    // outputs of all four lines.
    const float s = tank_delays_[k].due();
    damping_state_[k] += (s - damping_state_[k]) * damping_coefficient_;
    // A very slow follower of the damped signal; subtracting it removes content below about 25 Hz,
    // which would otherwise keep circulating at high decay.
    dc_state_[k] += (damping_state_[k] - dc_state_[k]) * dc_coefficient_;
    const float v = damping_state_[k] - dc_state_[k];
    const float phi = lfo_phase_[k];
    float next = phi + layout_.lfo_increment[k];
    if (next > 2.0f * std::numbers::pi_v<float>) next -= 2.0f * std::numbers::pi_v<float>;
    lfo_phase_[k] = next;
    // Maps the sine to a whole number of samples from 0 to the excursion: at 48 kHz (excursion 4)
    // phase 0 gives 2 and a quarter turn gives 4.
    const std::size_t m = std::min<std::size_t>(
        layout_.excursion, base::saturating_round<std::size_t>((std::sin(phi) + 1.0f) * 0.5f * e));
    HistoryBuffer& ap = tank_allpasses_[k];
    const std::size_t c = ap.size();
    const std::size_t delay = m + layout_.tank_allpass_base[k];
    const float z = ap.at(wrap(ap.position() + c - delay, c));
    const float y = z - kTankAllpassGain * v;
    ap.write(v + kTankAllpassGain * y);
    o[k] = y;
  }
  const float h0 = 0.5f * o[0], h1 = 0.5f * o[1], h2 = 0.5f * o[2], h3 = 0.5f * o[3];
  tank_delays_[0].write((-h0 + h1 + h2 + h3) * decay_ + a);
  tank_delays_[1].write((h0 - h1 + h2 + h3) * decay_);
  tank_delays_[2].write((h0 + h1 - h2 + h3) * decay_ + a);
  tank_delays_[3].write((h0 + h1 + h2 - h3) * decay_);

  float wet_l = 0.7f * (o[0] + o[1]);
  wet_l = allpass(left_out_[0], kOutputAllpassGain, wet_l);
  wet_l = allpass(left_out_[1], kOutputAllpassGain, wet_l);
  float wet_r = 0.7f * (o[2] + o[3]);
  wet_r = allpass(right_out_[0], kOutputAllpassGain, wet_r);
  wet_r = allpass(right_out_[1], kOutputAllpassGain, wet_r);

  left = wet_l * mix_ + in_l * (1.0f - mix_);
  right = wet_r * mix_ + in_r * (1.0f - mix_);
}

}  // namespace fx
