/*
 * Steps an attack-decay-sustain-release envelope sample by sample, under one of two laws held in a
 * variant: binary64 with compensated addition, or binary32 with plain addition. derive() turns
 * controls and sample rate into per-sample coefficients; step() moves the level by that fraction
 * of its distance to the stage's target and changes stage at a threshold. next_levels() repeats
 * the same arithmetic over a block in the run functions, so an edit to step() has to be made there
 * too or single and block output drift apart. Stage, level and compensation carry over between
 * calls.
 */
#include "synth/adsr_law.h"

#include <algorithm>
#include <cmath>

#include "synth/numeric.h"

namespace synth {

namespace {

// A coefficient is 1 - exp(-x / n), with x the log of the first distance to the target over the
// last. A 5 ms attack at 48000 Hz gives n = 5 * 48 = 240 and a coefficient of about 0.0061; after
// 240 steps the distance 1.3 has shrunk to 0.3, so the level stands at 1.0. expm1 keeps digits
// that 1 - exp loses when n is large.
void derive(AdsrLaw64& a) noexcept {
  const double k = a.sample_rate / 1000.0;
  const auto n = [k](float t) {
    const double samples = static_cast<double>(t) * k;
    // At least one sample, so a very short time cannot make the divisor approach zero; a NaN
    // product also ends up as 1.
    return samples > 1.0 ? samples : 1.0;
  };
  const double sustain = a.controls[2];
  // ln(1.3 / 0.3): from 0 aiming at 1.3 the level crosses 1.0 after n samples.
  a.coefficients[0] = -std::expm1(-1.4663370687934272 / n(a.controls[0]));
  // The decay aims 0.001 below the sustain, so it crosses it in finite time: for a sustain of 0.7
  // the distance falls from 0.301 to 0.001, and l is ln 301, about 5.71.
  double l = std::log((1.0 - sustain + 0.001) / 0.001);
  // With a sustain of 1 the logarithm is 0, and the floor keeps the decay coefficient above zero.
  // The negated test catches NaN as well.
  if (!(l > 2.220446049250313e-16)) l = 2.220446049250313e-16;
  a.coefficients[1] = -std::expm1(-l / n(a.controls[1]));
  // ln 1000: a sustain change is followed to 1/1000 within the decay time.
  a.coefficients[2] = -std::expm1(-6.907755278982137 / n(a.controls[1]));
  // ln((1 + 0.0001) / 0.0001): aiming at -0.0001 from 1 the level reaches 0 in time.
  a.coefficients[3] = -std::expm1(-9.210440366976517 / n(a.controls[3]));
}

// Three coefficients here: [1] serves both decay and sustain, and the release sits at [2] rather
// than [3], so indices do not carry over from the binary64 law.
void derive(AdsrLaw32& a) noexcept {
  const float k = a.sample_rate / 1000.0f;
  const auto n = [k](float t) {
    const float samples = t * k;
    return samples > 1.0f ? samples : 1.0f;
  };
  const float sustain = a.controls[2];
  a.coefficients[0] = 1.0f - std::exp(-1.466336965560913f / n(a.controls[0]));
  float l = std::log((1.0f - sustain + 0.001f) / 0.001f);
  if (!(l > 1.1920928955078125e-07f)) l = 1.1920928955078125e-07f;
  a.coefficients[1] = 1.0f - std::exp(-l / n(a.controls[1]));
  a.coefficients[2] = 1.0f - std::exp(-9.210440635681152f / n(a.controls[3]));
}

float clamp_unit(float x) noexcept {
  return clamp_keep_nan(x, 0.0f, 1.0f);
}

// Inlined into both next_level() and the runs of next_levels().
[[gnu::always_inline]] inline float step(AdsrLaw64& a) noexcept {
  const auto update = [&a](double target, double c) {
    a.level = compensated_add(a.level, (target - a.level) * c, a.compensation);
  };
  const double sustain = a.controls[2];
  switch (a.stage) {
    case AdsrStage::Idle:
      break;
    case AdsrStage::Attack:
      update(1.3, a.coefficients[0]);
      if (a.level >= 1.0) {
        a.level = 1.0;
        // The residue belongs to the sum that 1.0 has just replaced; if kept, it would leak into
        // the first decay step.
        a.compensation = 0.0;
        a.stage = AdsrStage::Decay;
        return 1.0f;
      }
      break;
    case AdsrStage::Decay: {
      const double before = a.level;
      update(sustain - 0.001, a.coefficients[1]);
      if (a.level <= sustain) {
        // Snap only when the level came down to the sustain. If the sustain was raised during the
        // decay, say to 0.8 with the level at 0.6, the level stays near 0.6 and the sustain stage
        // glides up from there without a jump.
        if (before >= sustain) {
          a.level = sustain;
          a.compensation = 0.0;
        }
        a.stage = AdsrStage::Sustain;
      }
      break;
    }
    case AdsrStage::Sustain:
      update(sustain, a.coefficients[2]);
      break;
    case AdsrStage::Release:
      update(-0.0001, a.coefficients[3]);
      if (a.level <= 0.0) {
        a.level = 0.0;
        a.compensation = 0.0;
        a.stage = AdsrStage::Idle;
        return 0.0f;
      }
      break;
  }
  return static_cast<float>(clamp_keep_nan(a.level, 0.0, 1.0));
}

[[gnu::always_inline]] inline float step(AdsrLaw32& a) noexcept {
  const auto update = [&a](float target, float c) { a.level = a.level + (target - a.level) * c; };
  const float sustain = a.controls[2];
  switch (a.stage) {
    case AdsrStage::Idle:
      break;
    case AdsrStage::Attack:
      update(1.3f, a.coefficients[0]);
      if (a.level >= 1.0f) {
        a.level = 1.0f;
        a.stage = AdsrStage::Decay;
        return 1.0f;
      }
      break;
    case AdsrStage::Decay:
      update(sustain + -0.001f, a.coefficients[1]);
      // No snap in this law: the level may end slightly under the sustain, and the sustain stage
      // then draws it back up.
      if (sustain >= a.level) a.stage = AdsrStage::Sustain;
      break;
    case AdsrStage::Sustain:
      update(sustain, a.coefficients[1]);
      break;
    case AdsrStage::Release:
      update(-0.0001f, a.coefficients[2]);
      // Ends at 0.0001, ahead of the 0 that the coefficient is timed for: from level 1 that takes
      // ln(1.0001 / 0.0002) / ln(10001), about 92% of the release time.
      if (a.level <= 0.0001f) {
        a.level = 0.0f;
        a.stage = AdsrStage::Idle;
        return 0.0f;
      }
      break;
  }
  return clamp_unit(a.level);
}

// Runs of one stage: step()'s attack, decay or release steps one after another, each
// value into levels[k] from k on, with the level (and compensation) kept in registers
// (the stores to `levels` could alias the law's); they stop at the stage's end or at
// `count`, and return the next k.
std::size_t attack_run(AdsrLaw64& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const double c = a.coefficients[0];
  double level = a.level;
  double compensation = a.compensation;
  while (k < count) {
    level = compensated_add(level, (1.3 - level) * c, compensation);
    if (level >= 1.0) {
      level = 1.0;
      compensation = 0.0;
      a.stage = AdsrStage::Decay;
      levels[k++] = 1.0f;
      break;
    }
    levels[k++] = static_cast<float>(clamp_keep_nan(level, 0.0, 1.0));
  }
  // The law receives the level only here, so both ways out of the loop, stage end and full block,
  // have to pass these stores.
  a.level = level;
  a.compensation = compensation;
  return k;
}

std::size_t decay_run(AdsrLaw64& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const double sustain = a.controls[2];
  const double target = sustain - 0.001;
  const double c = a.coefficients[1];
  double level = a.level;
  double compensation = a.compensation;
  while (k < count) {
    const double before = level;
    level = compensated_add(level, (target - level) * c, compensation);
    if (level <= sustain) {
      if (before >= sustain) {
        level = sustain;
        compensation = 0.0;
      }
      a.stage = AdsrStage::Sustain;
      levels[k++] = static_cast<float>(clamp_keep_nan(level, 0.0, 1.0));
      break;
    }
    levels[k++] = static_cast<float>(clamp_keep_nan(level, 0.0, 1.0));
  }
  a.level = level;
  a.compensation = compensation;
  return k;
}

std::size_t release_run(AdsrLaw64& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const double c = a.coefficients[3];
  double level = a.level;
  double compensation = a.compensation;
  while (k < count) {
    level = compensated_add(level, (-0.0001 - level) * c, compensation);
    if (level <= 0.0) {
      level = 0.0;
      compensation = 0.0;
      a.stage = AdsrStage::Idle;
      levels[k++] = 0.0f;
      break;
    }
    levels[k++] = static_cast<float>(clamp_keep_nan(level, 0.0, 1.0));
  }
  a.level = level;
  a.compensation = compensation;
  return k;
}

std::size_t attack_run(AdsrLaw32& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const float c = a.coefficients[0];
  float level = a.level;
  while (k < count) {
    level = level + (1.3f - level) * c;
    if (level >= 1.0f) {
      level = 1.0f;
      a.stage = AdsrStage::Decay;
      levels[k++] = 1.0f;
      break;
    }
    levels[k++] = clamp_unit(level);
  }
  a.level = level;
  return k;
}

std::size_t decay_run(AdsrLaw32& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const float sustain = a.controls[2];
  const float target = sustain + -0.001f;
  const float c = a.coefficients[1];
  float level = a.level;
  while (k < count) {
    level = level + (target - level) * c;
    levels[k++] = clamp_unit(level);
    if (sustain >= level) {
      a.stage = AdsrStage::Sustain;
      break;
    }
  }
  a.level = level;
  return k;
}

std::size_t release_run(AdsrLaw32& a, float* levels, std::size_t k, std::size_t count) noexcept {
  const float c = a.coefficients[2];
  float level = a.level;
  while (k < count) {
    level = level + (-0.0001f - level) * c;
    if (level <= 0.0001f) {
      level = 0.0f;
      a.stage = AdsrStage::Idle;
      levels[k++] = 0.0f;
      break;
    }
    levels[k++] = clamp_unit(level);
  }
  a.level = level;
  return k;
}

// The parts of a law its steps change; the controls and coefficients stay.
bool same_state(const AdsrLaw64& a, double level, double compensation) noexcept {
  // Both parts count: with an equal level but a changed residue, the next step could still give
  // another level.
  return same_bits(a.level, level) && same_bits(a.compensation, compensation);
}
bool same_state(const AdsrLaw32& a, float level, double) noexcept {
  return same_bits(a.level, level);
}
double compensation_of(const AdsrLaw64& a) noexcept {
  return a.compensation;
}
// Lets steps() treat both laws alike; the binary32 same_state() ignores this value.
double compensation_of(const AdsrLaw32&) noexcept {
  return 0.0;
}

// Returns how many levels were written. A release that reaches 0 at index 10 of 64 returns 11 and
// leaves the entries from 11 on untouched, so the caller must use the result. A law that is
// already idle writes its held level once and returns 1.
template <typename Law>
std::size_t steps(Law& a, float* levels, std::size_t count) noexcept {
  std::size_t k = 0;
  // Only a gate (set_stage) leaves the sustain, so a run that reaches it stays there.
  while (k < count && a.stage != AdsrStage::Sustain) {
    if (a.stage == AdsrStage::Attack) {
      k = attack_run(a, levels, k, count);
    } else if (a.stage == AdsrStage::Decay) {
      k = decay_run(a, levels, k, count);
    } else if (a.stage == AdsrStage::Release) {
      k = release_run(a, levels, k, count);
    } else {
      levels[k++] = step(a);
    }
    if (a.stage == AdsrStage::Idle) return k;
  }
  for (; k < count; ++k) {
    const auto level = a.level;
    const double compensation = compensation_of(a);
    levels[k] = step(a);
    // A step is a function of the state alone: one that changes nothing is the answer of
    // every later one.
    if (same_state(a, level, compensation)) {
      std::fill(levels + k + 1, levels + count, levels[k]);
      return count;
    }
  }
  return count;
}

}  // namespace

// The order is attack, decay, sustain, release; derive() reads the sustain as a level and the
// other three as milliseconds.
AdsrControls sanitize_adsr_controls(AdsrControls c) noexcept {
  return {sanitize_control(c[0], 5.0f, 0.5f, 20000.0f),
          sanitize_control(c[1], 150.0f, 1.0f, 20000.0f), sanitize_control(c[2], 0.7f, 0.0f, 1.0f),
          sanitize_control(c[3], 250.0f, 2.0f, 30000.0f)};
}

AdsrLaw::AdsrLaw(float sample_rate, AdsrControls& controls, bool binary64) noexcept {
  float rate = 48000.0f;
  if (std::isfinite(sample_rate)) rate = sample_rate < 8000.0f ? 8000.0f : sample_rate;
  controls = sanitize_adsr_controls(controls);
  if (binary64) {
    AdsrLaw64 a;
    a.sample_rate = rate;
    // configure() works on the stored variant, so the law must be in place before the call.
    law = a;
    configure(controls);
  } else {
    AdsrLaw32 a;
    a.sample_rate = rate;
    a.controls = controls;
    // Derived directly, because configure() leaves a binary32 law unchanged.
    derive(a);
    law = a;
  }
}

void AdsrLaw::configure(const AdsrControls& controls) noexcept {
  if (auto* a = std::get_if<AdsrLaw64>(&law)) {
    a->controls = sanitize_adsr_controls(controls);
    derive(*a);
  }
}

// Reaches both laws and hands the sanitized controls back to the caller. Level and stage are kept,
// so a running envelope goes on from where it is with the new coefficients.
void AdsrLaw::reconfigure(AdsrControls& controls) noexcept {
  controls = sanitize_adsr_controls(controls);
  if (auto* a = std::get_if<AdsrLaw32>(&law)) {
    a->controls = controls;
    derive(*a);
  } else {
    configure(controls);
  }
}

float AdsrLaw::next_level() noexcept {
  return std::visit([](auto& a) { return step(a); }, law);
}

std::size_t AdsrLaw::next_levels(float* levels, std::size_t count) noexcept {
  return std::visit([levels, count](auto& a) { return steps(a, levels, count); }, law);
}

// The level is kept, so a new attack starts without a jump and ends sooner: from 0.5 the distance
// falls from 0.8 to 0.3, about 67% of the attack time.
void AdsrLaw::set_stage(AdsrStage next) noexcept {
  std::visit([next](auto& a) { a.stage = next; }, law);
}

}  // namespace synth
