/*
 * Computes a sine source with frequency and phase modulation in binary64, one sample per call.
 * Tuning64 turns a base frequency and pitch offsets into hertz; Fm64Source::process_frame bounds
 * that frequency, then either hands it to a SourceRuntime or steps its own phase and takes the
 * sine. The constructor's law picks the path, and copy_from_checkpoint needs the same choice on
 * both sides. Tuning, bounded frequency and phase increment are cached under the bit patterns of
 * their operands, so held controls skip the divisions and exp2.
 */
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "synth/fm64_source.h"
#include "synth/node_conventions.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// fma(a, b, c). Without linear FM (c is +-0) and with a product that did not round to
// zero, a x b + c is already the once-rounded sum: adding a zero to a non-zero number is
// exact. A product of zero keeps the fused form, whose sign rules for zeros differ.
double multiply_add(double a, double b, double c) noexcept {
  if (c == 0.0) {
    const double product = a * b;
    if (product != 0.0) return product;
  }
  return std::fma(a, b, c);
}

// The octaves of new offsets, and 2^x for new octaves. Out of line: held offsets are the
// rule.
[[gnu::noinline]] void take_offsets(Tuning64& t, double fine, double transpose_input,
                                    double transpose) noexcept {
  // Stored as bits so that a held NaN also counts as unchanged; compared as a value it would bring
  // the caller here on every frame.
  t.offset_bits = {std::bit_cast<std::uint64_t>(fine),
                   std::bit_cast<std::uint64_t>(transpose_input),
                   std::bit_cast<std::uint64_t>(transpose)};
  t.offsets_seen = true;
  // fine counts hundredths of a semitone: fine 50 with a transpose of 12 gives s = 12.5. The clamp
  // holds the factor between 2^-16 and 2^16, and a NaN passes through to the frequency.
  const double s = clamp_keep_nan(fine / 100.0 + (transpose_input + transpose), -192.0, 192.0);
  const double x = s / 12.0;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits != t.octave_bits) {
    t.octave_bits = bits;
    t.factor = std::exp2(x);
  }
}

template <typename I, typename P>
double tuned(Tuning64& t, std::span<const I> in, std::span<const P> p) noexcept {
  if (in.size() < 3 || p.size() < 3) invariant_failure("binary64 tuning: index out of range");
  const double fine = static_cast<double>(p[2]);
  const double transpose_input = static_cast<double>(in[1]);
  const double transpose = static_cast<double>(p[1]);
  // The octaves are a function of these three alone: held offsets skip both divisions.
  if (!t.offsets_seen || std::bit_cast<std::uint64_t>(fine) != t.offset_bits[0] ||
      std::bit_cast<std::uint64_t>(transpose_input) != t.offset_bits[1] ||
      std::bit_cast<std::uint64_t>(transpose) != t.offset_bits[2])
    take_offsets(t, fine, transpose_input, transpose);
  // With p[0] x in[0] = 440, a factor of 2 and in[2] = 5 this gives 885.
  return multiply_add(static_cast<double>(p[0]) * static_cast<double>(in[0]), t.factor,
                      static_cast<double>(in[2]));
}

double start_phase(double x) noexcept {
  if (!std::isfinite(x)) return 0.0;
  // fmod keeps the sign of x, so a negative remainder is lifted by one: 2.25 gives 0.25 and -0.25
  // gives 0.75.
  const double r = std::fmod(x, 1.0);
  return r < 0.0 ? r + 1.0 : r;
}

// A note start's phase: a tiny negative value, lifted by one, rounds to 1 and becomes 0.
double restart_phase(double x) noexcept {
  const double r = start_phase(x);
  return r >= 1.0 ? 0.0 : r;
}

}  // namespace

double Tuning64::frequency(std::span<const double> in, std::span<const double> p) noexcept {
  return tuned(*this, in, p);
}
double Tuning64::frequency_wide(std::span<const double> in, std::span<const float> p) noexcept {
  return tuned(*this, in, p);
}
double Tuning64::frequency_binary32(std::span<const float> in, std::span<const float> p) noexcept {
  return tuned(*this, in, p);
}

Fm64Source::Fm64Source(float sample_rate, double start, std::uint8_t law,
                       const dsp::SharedBacking<SourcePlan>* plan)
    : sample_rate_(sanitize_node_rate(sample_rate)) {
  const double phase = start_phase(start);
  switch (law) {
    case 0:
      phase_ = phase;
      return;
    case 1:
      if (!plan || plan->strong_count() == 0)
        invariant_failure("prepared native FM reconstruction plan");
      runtime_ = std::make_unique<SourceRuntime>(sample_rate_, phase, *plan);
      return;
    default:
      invariant_failure(
          "internal error: entered unreachable code: native FM does not grant Moment20");
  }
}

double Fm64Source::process_frame(std::span<const double> in, std::span<const double> p) noexcept {
  if (in.size() < 4 || p.size() < 5) invariant_failure("binary64 FM source: index out of range");
  const double rate = sample_rate_;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const std::uint64_t operands[6] = {bits(in[0]), bits(in[1]), bits(in[2]),
                                     bits(p[0]),  bits(p[1]),  bits(p[2])};
  const std::array<std::uint64_t, 6>& k = bounded_operands_;
  double f = bounded_frequency_;
  // The six keys are the operands the tuning reads. in[3], p[3] and p[4] shape the phase offset
  // and level, not the frequency, so they are left out.
  if (!(bounded_seen_ && operands[0] == k[0] && operands[1] == k[1] && operands[2] == k[2] &&
        operands[3] == k[3] && operands[4] == k[4] && operands[5] == k[5])) {
    f = tuning_.frequency(in, p);
    // The fallback comes before the clamp, which would keep a NaN. At a rate of 48000 the clamp
    // then allows -21600 to 21600; a negative frequency runs the phase backwards.
    if (!std::isfinite(f)) f = 440.0;
    const double bound = 0.45 * rate;
    if (!(-bound <= bound)) invariant_failure("binary64 FM source: negative or NaN sample rate");
    f = clamp_keep_nan(f, -bound, bound);
    for (std::size_t i = 0; i < 6; ++i) bounded_operands_[i] = operands[i];
    bounded_seen_ = true;
    bounded_frequency_ = f;
  }
  const double pm = in[3] * p[4];
  const double level = p[3];
  // The runtime keeps its own phase; phase_ is neither read nor moved on this path.
  if (runtime_) return runtime_->render_sample_binary64({f, pm, level, 0.0});
  const std::uint64_t f_bits = std::bit_cast<std::uint64_t>(f);
  if (!increment_seen_ || f_bits != increment_frequency_bits_) {
    increment_frequency_bits_ = f_bits;
    increment_seen_ = true;
    increment_ = f / rate;
  }
  const double old = phase_;
  double q = increment_ + old;
  // One turn is wrapped without fmod: 0.9 + 0.3 = 1.2 becomes 0.2. The bounded frequency limits a
  // step to 0.45 of a turn, so fmod is left for unusual values such as NaN.
  if (q >= 0.0 && q < 1.0) {
  } else if (q >= 1.0 && q < 2.0) {
    q -= 1.0;
  } else if (q > -1.0 && q < 0.0) {
    q += 1.0;
  } else {
    q = std::fmod(q, 1.0);
    if (q < 0.0) q += 1.0;
  }
  phase_ = q;
  // The sample uses the phase from before the step, so the first frame after a restart is taken at
  // the start phase. pm is added in radians.
  return level * std::sin(pm + 2.0 * std::numbers::pi * old);
}

void Fm64Source::copy_from_checkpoint(const Fm64Source& other) noexcept {
  if (static_cast<bool>(runtime_) != static_cast<bool>(other.runtime_)) {
    invariant_failure(
        "internal error: entered unreachable code: checkpoint program binds native FM source "
        "law");
  }
  if (runtime_) {
    runtime_->history_mut() = other.runtime_->history();
    runtime_->return_state_mut() = other.runtime_->return_state();
  } else {
    phase_ = other.phase_;
  }
  // The caches travel with the sample rate they were computed for: the bounded frequency and the
  // increment depend on it, but it is not among their keys.
  tuning_ = other.tuning_;
  sample_rate_ = other.sample_rate_;
  increment_ = other.increment_;
  increment_frequency_bits_ = other.increment_frequency_bits_;
  increment_seen_ = other.increment_seen_;
  bounded_operands_ = other.bounded_operands_;
  bounded_seen_ = other.bounded_seen_;
  bounded_frequency_ = other.bounded_frequency_;
}

void Fm64Source::restart(double start) noexcept {
  const double phase = restart_phase(start);
  if (runtime_) {
    runtime_->reset_phase(phase);
  } else {
    phase_ = phase;
  }
}

}  // namespace synth
