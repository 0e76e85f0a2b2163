/*
 * Turns a note's frequency, its bend and two further semitone offsets into one output frequency,
 * with an optional glide between notes. retarget sets the goal and measures its distance from what
 * is sounding; each advanced call then steps the slew and sums the offsets. While a glide runs,
 * the output is built from its starting frequency and slewed offset; once settled, from frequency_
 * and bend_. The last result is kept with its base and total offset, so a repeat of both skips
 * exp2.
 */
#include "synth/pitch_delivery.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "synth/numeric.h"
#include "synth/performance_controls.h"
#include "synth/slew_state.h"

namespace synth {
namespace {

constexpr float kDefaultRise = 24.0f;
constexpr float kDefaultFall = 36.0f;

// Cache sentinels: all bits set, which no computed value has.
double all_bits_set() noexcept {
  return std::bit_cast<double>(~std::uint64_t{0});
}

double transpose(double hz, double semitones) noexcept {
  return semitones == 0.0 ? hz : hz * std::exp2(semitones / 12.0);
}

// Rates are checked only for the Linear and Exponential laws. If they fail, the law becomes Off
// and the four flags come from a default GlideSettings, while a valid Off keeps its own flags.
GlideState make_glide(float sample_rate, const GlideSettings& s) noexcept {
  GlideLaw law = s.glide_law;
  GlideSettings flags = s;
  float rise = s.rise, fall = s.fall;
  const bool valid = law == GlideLaw::Linear        ? linear_glide_rates_valid(s.rise, s.fall)
                     : law == GlideLaw::Exponential ? exponential_glide_rates_valid(s.rise, s.fall)
                                                    : true;
  if (law == GlideLaw::Off || !valid) {
    if (!valid) {
      const GlideSettings d;
      law = GlideLaw::Off;
      flags.legato = d.legato;
      flags.legato_velocity = d.legato_velocity;
      flags.glide_application = d.glide_application;
      flags.note_priority = d.note_priority;
    }
    // An Off law gets here without its rates having been checked, so the slew is built from the
    // defaults instead.
    rise = kDefaultRise;
    fall = kDefaultFall;
  }
  GlideState g{
      .law = law,
      .rise = s.rise,
      .fall = s.fall,
      .legato_flag = flags.legato,
      .legato_velocity = flags.legato_velocity,
      .glide_application = flags.glide_application,
      .note_priority = flags.note_priority,
      .slew = SlewLaw(sample_rate,
                      law == GlideLaw::Exponential ? SlewMode::Exponential : SlewMode::Linear,
                      SlewControls{rise, fall, 0.0f})};
  return g;
}

}  // namespace

PitchDelivery::PitchDelivery(float sample_rate, const GlideSettings& settings) noexcept
    : cached_base_(all_bits_set()),
      cached_offset_(all_bits_set()),
      cached_a_(all_bits_set()),
      cached_b_(all_bits_set()),
      cached_bend_(all_bits_set()) {
  // Under the Polyphonic law glide_ stays empty, and advanced works from frequency_ and bend_
  // directly.
  if (settings.glide_law != GlideLaw::Polyphonic) glide_.emplace(make_glide(sample_rate, settings));
}

std::uint8_t PitchDelivery::retarget(std::uint8_t note, double frequency, double bend,
                                     bool legato) noexcept {
  const double f =
      std::isfinite(frequency) && frequency >= 1e-6 && frequency <= 1e6 ? frequency : 440.0;
  const double e = std::isfinite(bend) ? clamp_keep_nan(bend, -96.0, 96.0) : 0.0;
  if (glide_) {
    GlideState& g = *glide_;
    // Must run before frequency_ and bend_ are overwritten below, as a settled voice sounds at the
    // old pair. In mid-glide the slewed offset counts instead: base 440 with offset 6 sounds at
    // about 622.25 Hz.
    const double sounding =
        g.settled ? transpose(frequency_, bend_) : g.base * std::exp2(g.offset / 12.0);
    g.legato = legato;
    const double t = transpose(f, e);
    // The first note has no earlier pitch to glide from, so it starts settled on its target.
    if (g.started && g.law != GlideLaw::Off && (legato || g.glide_application == 0)) {
      g.base = sounding;
      // Within an octave either way, log1p of the relative difference keeps precision when the two
      // pitches nearly agree. From 440 to 880 gives 12 * log1p(1) / ln 2 = 12 semitones.
      g.target = t >= sounding / 2.0 && t <= 2.0 * sounding
                     ? 12.0 * std::log1p((t - sounding) / sounding) / std::numbers::ln2
                     : 12.0 * std::log2(t / sounding);
      g.settled = g.target == 0.0;
    } else {
      g.base = t;
      g.target = 0.0;
      g.settled = true;
    }
    g.offset = 0.0;
    g.transient = false;
    // Offsets count from the new base, so the slew restarts at zero; a value left from the last
    // glide would make the pitch jump.
    g.slew.value = 0.0;
    g.slew.compensation = 0.0;
    g.started = true;
  }
  const std::uint8_t n = note < 127 ? note : 127;
  frequency_ = f;
  bend_ = e;
  pitch_ = static_cast<double>(n) + e;
  return n;
}

double PitchDelivery::advanced(double a, double b) noexcept {
  double base = frequency_;
  double x = bend_;
  if (!glide_) {
    // Not the held answer (advance took that): the key of the one taken here.
    cached_a_ = a;
    cached_b_ = b;
    cached_bend_ = bend_;
  } else {
    GlideState& g = *glide_;
    const double working = std::isfinite(g.target) ? clamp_keep_nan(g.target, -1e6, 1e6) : 0.0;
    const bool bypassed = g.law == GlideLaw::Off || (g.glide_application == 1 && !g.legato);
    g.transient = false;
    if (bypassed) {
      g.slew.value = working;
      g.slew.compensation = 0.0;
    } else {
      // The direction of travel picks the rate: rise when the target is at or above the current
      // value, fall below it.
      const double c = working >= g.slew.value ? g.slew.rise_coefficient : g.slew.fall_coefficient;
      g.slew.value = SlewState::step(c, g.slew.mode == SlewMode::Exponential, g.slew.value, working,
                                     g.slew.compensation);
    }
    g.offset = g.slew.value;
    // Once the slew equals the target bit for bit, the output comes from frequency_ and bend_,
    // free of the rounding in the logarithm and exp2.
    g.settled = g.law == GlideLaw::Off || bypassed || same_bits(g.slew.value, g.target);
    if (!g.settled) {
      base = g.base;
      x = g.offset;
    }
  }
  if (!std::isfinite(a)) a = 0.0;
  if (!std::isfinite(b)) b = 0.0;
  double total;
  if (a == 0.0 && x == 0.0 && b == 0.0) {
    total = (a + x) + b;
  } else {
    // Carries the rounding error of each addition into the total. For a = 1e16, x = 1, b = -1e16 a
    // plain sum gives 0, this one 1.
    const TwoSum c = two_sum(a, x);
    const TwoSum s = two_sum(c.sum, b);
    const TwoSum t = two_sum(c.error, s.error);
    const TwoSum h = two_sum(s.sum, t.sum);
    total = h.sum + (h.error + t.error);
  }
  if (same_bits(base, cached_base_) && same_bits(total, cached_offset_)) return cached_result_;
  cached_base_ = base;
  cached_offset_ = total;
  double result = base;
  // A zero or non-finite total leaves the base as it is; a total of 12 doubles it.
  if (total != 0.0 && std::isfinite(total)) result = base * std::exp2(total / 12.0);
  cached_result_ = clamp_keep_nan(result, 1e-6, 1e6);
  return cached_result_;
}

// Both sides must have a glide or both lack one, because the state is assigned in place. The cache
// fields travel together so that cached_result_ still belongs to its keys.
void PitchDelivery::copy_from_checkpoint(const PitchDelivery& checkpoint) noexcept {
  if (glide_.has_value() != checkpoint.glide_.has_value())
    invariant_failure("one pitch topology owns the cold checkpoint shape");
  frequency_ = checkpoint.frequency_;
  bend_ = checkpoint.bend_;
  pitch_ = checkpoint.pitch_;
  cached_base_ = checkpoint.cached_base_;
  cached_offset_ = checkpoint.cached_offset_;
  cached_result_ = checkpoint.cached_result_;
  cached_a_ = checkpoint.cached_a_;
  cached_b_ = checkpoint.cached_b_;
  cached_bend_ = checkpoint.cached_bend_;
  if (glide_) *glide_ = *checkpoint.glide_;
}

}  // namespace synth
