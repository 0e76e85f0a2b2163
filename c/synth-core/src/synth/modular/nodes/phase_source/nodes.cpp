/*
 * Renders FM and wavetable sources, each either by a plain point method or by a reconstructing
 * engine picked at construction. A non-null runtime_ or moment_ marks the engine case, and later
 * calls branch on that pointer instead of a stored law. Point frames tune first, read the wave at
 * the old phase and store the advanced phase for the next frame. The tuning cache and the
 * wavetable read plan are keyed on float bits, so steady controls avoid repeated exp2 calls and
 * level searches. Checkpoint copies need both sides built the same way.
 */
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/cpu_features.h"
#include "synth/numeric.h"
#include "synth/phase_source_nodes.h"
#include "synth/wavetable/bank.h"

namespace synth {
namespace {

// The tuning law, inlined into the wavetable's point frame where it runs every sample.
[[gnu::always_inline]] inline float tuned_frequency(PhaseTuningCache& cache,
                                                    std::span<const float> in,
                                                    std::span<const float> p, float rate) noexcept {
  // The cache has no filled flag, so its initial bits and values must already agree with each
  // other. Comparing bits also lets a NaN match itself.
  const std::uint32_t fine_bits = std::bit_cast<std::uint32_t>(p[2]);
  if (fine_bits != cache.fine_bits) {
    cache.fine_bits = fine_bits;
    cache.fine_semitones = p[2] / 100.0f;
  }
  // Fine tuning is in hundredths of a semitone: 50 there, 7 in p[1] and 4.5 in in[1] sum to 12
  // semitones, a factor of 2. The clamp bounds the factor to 2^-16 through 2^16.
  const float s = clamp_keep_nan(cache.fine_semitones + p[1] + in[1], -192.0f, 192.0f);
  const std::uint32_t key = std::bit_cast<std::uint32_t>(s);
  if (key != cache.key) {
    cache.key = key;
    cache.factor = std::exp2(s / 12.0f);
  }
  // in[2] is added after the pitch factor, so it shifts the frequency linearly. The result may be
  // negative, which runs the phase backwards.
  const float f = cache.factor * p[0] * in[0] + in[2];
  const float limit = 0.45f * rate;
  if (!(limit == limit)) invariant_failure("phase source: a NaN sample rate");
  return clamp_keep_nan(f, -limit, limit);
}

}  // namespace

float phase_source_frequency(PhaseTuningCache& cache, std::span<const float> in,
                             std::span<const float> p, float rate) noexcept {
  return tuned_frequency(cache, in, p, rate);
}

// A negative start counts back from the end of the cycle: -0.25 becomes 0.75. Non-finite input
// yields NaN, so callers that need a finite phase test for it first.
double wrap_start_phase(double x) noexcept {
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r += 1.0;
  return r;
}

// The three quick ranges give what fmod would, without the call: 0.9 + 0.25 wraps to 0.15. Larger
// steps and NaN fail every comparison and reach the fallback.
double advance_point_phase(double phase, double increment) noexcept {
  const double p = phase + increment;
  if (p >= 0.0 && p < 1.0) return p;
  if (p >= 1.0 && p < 2.0) return p - 1.0;
  if (p > -1.0 && p < 0.0) return p + 1.0;
  return wrap_start_phase(p);
}

bool wide_kernel_available() noexcept {
  // The static local makes the CPU query once, on the first call.
  static const bool available = (base::cpu_features() & base::kCpuAvx2) != 0;
  return available;
}

std::uint32_t arithmetic_control_word() noexcept {
  // Drops the six sticky exception flags of MXCSR and keeps the rounding, masking and denormal
  // settings, so earlier arithmetic exceptions do not change the result.
  return _mm_getcsr() & 0xFFC0u;
}

FmPhaseSource::FmPhaseSource(PhaseSourceLaw law, float start, float sample_rate,
                             const dsp::SharedBacking<SourcePlan>* plan) {
  // The point law needs neither plan nor sample rate; the reconstructed law needs the plan, which
  // is dereferenced when the runtime is built.
  switch (law) {
    case PhaseSourceLaw::LegacyPoint:
      phase_ = wrap_start_phase(start);
      return;
    case PhaseSourceLaw::Reconstructed20:
      if (!plan) invariant_failure("prepared reconstructed phase source plan");
      runtime_ = std::make_unique<SourceRuntime>(sample_rate, static_cast<double>(start), *plan);
      return;
    case PhaseSourceLaw::Moment20:
      break;
  }
  invariant_failure(
      "internal error: entered unreachable code: compiler restricts Moment20 to "
      "wavetables");
}

void FmPhaseSource::restart(float start) noexcept {
  if (runtime_) {
    // The runtime gets 0 in place of a non-finite start. The tuning cache stays, since it does not
    // depend on phase.
    runtime_->reset_phase(std::isfinite(start) ? wrap_start_phase(start) : 0.0);
    return;
  }
  phase_ = wrap_start_phase(start);
}

float FmPhaseSource::render_frame(std::span<const float> in, std::span<const float> p,
                                  float rate) noexcept {
  if (in.size() < 4 || p.size() < 5) invariant_failure("FM phase source: port counts");
  const float f = phase_source_frequency(tuning_, in, p, rate);
  const double pm = static_cast<double>(p[4]) * in[3];
  // The runtime keeps its own phase, so phase_ is neither read nor advanced on this path.
  if (runtime_) return static_cast<float>(runtime_->render_sample({pm, f, p[3], 0.0f}));
  const double old = phase_;
  phase_ = advance_point_phase(old, static_cast<double>(f) / rate);
  // pm is in radians and is added to the angle directly. With pm 0, a start of 0 and 12000 Hz at
  // 48000 Hz, successive frames give about 0, 1, 0 and -1 times p[3].
  return static_cast<float>(std::sin(pm + 2.0 * std::numbers::pi * old)) * p[3];
}

void FmPhaseSource::copy_from_checkpoint(const FmPhaseSource& other) noexcept {
  if (static_cast<bool>(runtime_) != static_cast<bool>(other.runtime_)) {
    invariant_failure(
        "internal error: entered unreachable code: checkpoint construction source "
        "law");
  }
  tuning_ = other.tuning_;
  if (!runtime_) {
    phase_ = other.phase_;
    return;
  }
  // State is copied into the runtime this object already owns; the pointer itself is not shared or
  // replaced.
  runtime_->history_mut() = other.runtime_->history();
  runtime_->return_state_mut() = other.runtime_->return_state();
}

WavetablePhaseSource::WavetablePhaseSource(std::shared_ptr<const PreparedWavetableBank> bank,
                                           float start, PhaseSourceLaw law, float sample_rate,
                                           const dsp::SharedBacking<SourcePlan>* plan,
                                           const dsp::SharedBacking<PrefilterKernel>* prefilter,
                                           const MomentBankLookup* lookup) {
  switch (law) {
    case PhaseSourceLaw::LegacyPoint:
      // point_plan takes levels.size() - 1 as its fallback, which would wrap around for an empty
      // bank.
      if (!bank || bank->levels.empty()) invariant_failure("prepared wavetable bank");
      bank_ = std::move(bank);
      phase_ = wrap_start_phase(start);
      return;
    case PhaseSourceLaw::Moment20: {
      if (!plan) invariant_failure("prepared source reconstruction");
      if (!prefilter) invariant_failure("prepared moment prefilter");
      if (!lookup) invariant_failure("compiled moment bank");
      MomentIntegrationControls controls;
      // The kernel width is fixed here and travels with the controls into each integration. bank_
      // is not set under this law, so the point path must not run.
      controls.wide_kernel = wide_kernel_available() ? 1 : 0;
      moment_ = std::make_unique<MomentPhaseSource>(MomentPhaseSource{
          MomentSource(sample_rate, static_cast<double>(start), *plan, *prefilter, true),
          std::make_unique<MomentSourceState>(), *lookup, controls, PhaseTuningCache{}});
      return;
    }
    case PhaseSourceLaw::Reconstructed20:
      break;
  }
  invariant_failure(
      "internal error: entered unreachable code: compiler restricts "
      "Reconstructed20 to FM");
}

float WavetablePhaseSource::render_frame(std::span<const float> in, std::span<const float> p,
                                         float rate) noexcept {
  if (moment_) {
    invariant_failure(
        "internal error: entered unreachable code: Moment20 uses checked graph "
        "rendering");
  }
  if (in.size() < 5 || p.size() < 8) invariant_failure("wavetable phase source: port counts");
  return render_point_frame(in, p, rate);
}

// The key omits the bank, so the plan is valid only while bank_ stays the same. The returned
// reference is to plan_ itself, which the next call may overwrite.
const PointReadPlan& WavetablePhaseSource::point_plan(float f, float rate) noexcept {
  const std::uint32_t f_bits = std::bit_cast<std::uint32_t>(f);
  const std::uint32_t rate_bits = std::bit_cast<std::uint32_t>(rate);
  if (plan_.filled && plan_.frequency_bits == f_bits && plan_.rate_bits == rate_bits) return plan_;
  plan_.filled = true;
  plan_.frequency_bits = f_bits;
  plan_.rate_bits = rate_bits;
  plan_.increment = static_cast<double>(f) / rate;
  // The first level whose cutoff the frequency keeps under 0.45 x rate, else the last.
  const std::vector<MipLevel>& levels = bank_->levels;
  const float a = std::isfinite(f) ? std::fabs(f) : 0.0f;
  const float h = 0.45f * rate;
  std::size_t e = levels.size() - 1;
  // For a rate of 48000, h is 21600. With cutoffs 64, 32 and 16 and a frequency of 500, level 0
  // needs 32000 and fails, while level 1 needs 16000 and is taken.
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (static_cast<float>(levels[i].cutoff) * a <= h) {
      e = i;
      break;
    }
  }
  plan_.level = e;
  plan_.fade = 0.0f;
  // The fade climbs from 0 to 1 across the level's frequency range, so the change of level is
  // gradual. In the example above the range is 337.5 to 675 and 500 gives about 0.48. Level 0 has
  // no lower neighbor and starts fading at half its top; the last level has nothing to fade into.
  if (e + 1 < levels.size()) {
    const float top = h / static_cast<float>(levels[e].cutoff);
    const float bottom = e > 0 ? h / static_cast<float>(levels[e - 1].cutoff) : top * 0.5f;
    plan_.fade = top - bottom > 0.0f ? std::clamp((a - bottom) / (top - bottom), 0.0f, 1.0f) : 0.0f;
  }
  return plan_;
}

float WavetablePhaseSource::render_point_frame(std::span<const float> in, std::span<const float> p,
                                               float rate) noexcept {
  const float f = tuned_frequency(tuning_, in, p, rate);
  const PointReadPlan& plan = point_plan(f, rate);
  const double old = phase_;
  const double next = old + plan.increment;  // most frames stay inside [0, 1)
  phase_ = next >= 0.0 && next < 1.0 ? next : advance_point_phase(old, plan.increment);
  const double pm = static_cast<double>(p[7]) * in[3];
  // A zero of either sign divided by 2 pi is that same zero: the division is left out.
  const double read_phase = old + (pm == 0.0 ? pm : pm / (2.0 * std::numbers::pi));
  // Returns silence before any table read, but phase_ has already moved on.
  if (!std::isfinite(read_phase) || !(std::isfinite(rate) && rate > 0.0f)) return 0.0f;
  const std::vector<MipLevel>& levels = bank_->levels;
  const float position = p[4] + in[4];
  float v;
  // A zero fade reads one level only. It also covers the last level, where plan.level + 1 would be
  // past the end.
  if (plan.fade != 0.0f) {
    const std::array<float, 2> both = read_wavetable_frame_pair(
        levels[plan.level].tables, levels[plan.level + 1].tables, read_phase, position);
    v = both[0] + (both[1] - both[0]) * plan.fade;
  } else {
    v = read_wavetable_frames(levels[plan.level].tables, read_phase, position);
  }
  return v * p[3];
}

std::expected<float, RenderFaultCause> WavetablePhaseSource::render_checked_frame(
    std::span<const float> in, std::span<const float> p, float sample_rate,
    dsp::PhaseMixtureWorkTotals& tally) noexcept {
  // Runs only once the bank, rate and arithmetic checks passed, so the bank is present.
  const auto integrate = [this](const TrajectoryWindow& window, PhaseMixtureWork& work) {
    const CompiledMomentBank& bank = *std::get<0>(moment_->lookup);
    if (!bank.mixture) invariant_failure("compiled moment bank without its bound mixture");
    return integrate_phase_mixture(window, *bank.mixture, moment_->controls, work);
  };
  return render_checked_frame(in, p, sample_rate, tally, integrate);
}

void WavetablePhaseSource::restart(float start) noexcept {
  if (moment_) {
    // The scratch state and tuning cache are left alone; only the source's phase is reset.
    moment_->source.reset_phase(std::isfinite(start) ? wrap_start_phase(start) : 0.0);
    return;
  }
  phase_ = wrap_start_phase(start);
}

void WavetablePhaseSource::copy_from_checkpoint(const WavetablePhaseSource& other) noexcept {
  if (static_cast<bool>(moment_) != static_cast<bool>(other.moment_)) {
    invariant_failure(
        "internal error: entered unreachable code: checkpoint program binds source "
        "law");
  }
  // plan_ is not copied: it is derived from frequency, rate and bank, and point_plan refills it
  // when the bits differ.
  if (!moment_) {
    phase_ = other.phase_;
    tuning_ = other.tuning_;
    return;
  }
  // Scratch is copied by value into this object's own allocation, so the two sources do not share
  // it. The lookup and controls stay as constructed.
  moment_->source.copy_from_checkpoint(other.moment_->source);
  *moment_->scratch = *other.moment_->scratch;
  moment_->tuning = other.moment_->tuning;
}

}  // namespace synth
