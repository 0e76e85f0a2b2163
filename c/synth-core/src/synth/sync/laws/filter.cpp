/*
 * Computes one output frame of a synced oscillator, either for a single waveform or for four
 * waveforms sharing one phase. The phase law is stepped first and reports one or two straight
 * phase segments; the waveform is then integrated over these segments against a linear or a cubic
 * kernel. The variant in the state selects the kernel and carries what the next frame needs: the
 * previous step, or three running taps. A naive, unfiltered value is returned beside the filtered
 * one.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/invariant.h"
#include "dsp/invariant.h"
#include "synth/sync_filter_law.h"

namespace synth {

// Each row holds the coefficients of one cubic in ascending powers of t over the frame, t from 0
// to 1. The rows sum to 1 at any t (constants 1/6 + 2/3 + 1/6, the other powers cancel), so a
// constant input keeps its level.
const CubicKernels cubic_spline_pieces = {
    1.0 / 6.0, -0.5, 0.5,  -(1.0 / 6.0),  //
    2.0 / 3.0, 0.0,  -1.0, 0.5,           //
    1.0 / 6.0, 0.5,  0.5,  -0.5,          //
    0.0,       0.0,  0.0,  1.0 / 6.0,
};

namespace {

constexpr Waveform kWaves[4] = {Waveform::Sine, Waveform::Saw, Waveform::Pulse, Waveform::Triangle};

double clean_width(double w) noexcept {
  if (!std::isfinite(w)) w = 0.5;
  w = std::max(0.05, w);
  return 0.95 < w ? 0.95 : w;
}

// Reduces x to [0, 1). The last test matters for a tiny negative remainder such as -1e-20, where
// adding 1 rounds to exactly 1.0.
double unit_remainder(double x) noexcept {
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r = r + 1.0;
  return r < 1.0 ? r : 0.0;
}

double clean_offset(double o) noexcept {
  return unit_remainder(std::isfinite(o) ? o : 0.0);
}

double frac(double p, double offset) noexcept {
  const double v = p + offset;
  return unit_remainder(std::isfinite(v) ? v : 0.0);
}

double shape(Waveform waveform, double x, double width) noexcept {
  switch (waveform) {
    case Waveform::Sine:
      return std::sin(2.0 * std::numbers::pi * x);
    case Waveform::Saw:
      return 2.0 * x - 1.0;
    case Waveform::Pulse:
      return x < width ? 1.0 : -1.0;
    case Waveform::Triangle:
      return 1.0 - 4.0 * std::abs(x - 0.5);
  }
  return 0.0;
}

// A NaN comes out as -1, because std::max keeps its first argument when the comparison is false.
double clamp_unit(double v) noexcept {
  return std::min(1.0, std::max(-1.0, v));
}

double naive_value(const SyncStepReport& s, Waveform waveform, double width,
                   double offset) noexcept {
  // A sync at fraction 0 falls on the start of the step, and the value is then taken right after
  // the sync, before the phase moves on. Otherwise the end of the step is used.
  const double p =
      s.synchronised != 0 && s.sync_fraction == 0.0 ? s.position_after_sync : s.following_after;
  return shape(waveform, frac(p, offset), width);
}

// One waveform of the Cubic construction; t points at the waveform's first tap, the
// others `stride` further on.
double cubic_value(CubicLawState& state, std::size_t first, std::size_t stride, Waveform waveform,
                   double width, double offset, const SyncStepReport& s,
                   const SyncSegments& segments) noexcept {
  double& t1 = state.taps[first];
  double& t2 = state.taps[first + stride];
  double& t3 = state.taps[first + 2 * stride];
  // Seeds the taps as if the waveform had stood at v forever. The kernel rows integrate to 1/24,
  // 11/24, 11/24 and 1/24, so the settled taps are 23/24, 12/24 and 1/24 of v, and a constant
  // input gives v from the first frame.
  if (!state.started) {
    const double v = shape(waveform, frac(s.following_after, offset), width);
    t1 = v * 0.9583333333333334;
    t2 = v * 0.5;
    t3 = v / 24.0;
  }
  const std::array<double, 4> y =
      wave_kernel_moments(width, offset, waveform, segments, cubic_spline_pieces);
  // A frame's four moments are spread over this output and the next three. The taps must shift in
  // this order, since each one reads its neighbour's old value; only the output is clamped, not
  // the taps.
  const double value = t1 + y[0];
  t1 = t2 + y[1];
  t2 = t3 + y[2];
  t3 = y[3];
  return clamp_unit(value);
}

struct Prepared {
  SyncStepReport step;
  double width;
  double offset;
};

// Advances the phase state, so it must run exactly once per frame, however many waveforms are then
// evaluated.
Prepared prepare(SyncPhaseState& phase, const SyncFrameInput& input,
                 const SyncStepInput& frequencies) noexcept {
  return {SyncPhaseLaw::step(phase, input.settings, frequencies), clean_width(input.pulse_width),
          clean_offset(input.phase_offset)};
}

}  // namespace

SyncSegments sync_segments_of(const SyncStepReport& step) noexcept {
  SyncSegments out;
  const SyncSegment* parts[2] = {&step.first, &step.second};
  for (std::size_t i = 0; i < 2; ++i) {
    out.segments[i] = {parts[i]->start, parts[i]->end, parts[i]->start_position,
                       parts[i]->increment};
  }
  out.count = step.segment_count;
  return out;
}

double linear_law_value(const LinearLawState& state, double width, double offset,
                        const SyncStepReport& step, Waveform waveform) noexcept {
  // The previous frame is weighted by t and the current one by 1 - t. The previous one keeps its
  // own width and offset. On the first frame a constant value stands in for it, and the integral
  // of t over the frame gives the 0.5.
  const double a = state.previous
                       ? wave_linear_integral(state.previous_width, state.previous_offset, waveform,
                                              sync_segments_of(*state.previous), 0.0, 1.0)
                       : 0.5 * shape(waveform, frac(step.following_after, offset), width);
  const double b = wave_linear_integral(width, offset, waveform, sync_segments_of(step), 1.0, -1.0);
  return clamp_unit(a + b);
}

SyncFrameResult sync_law_step(SyncOscillatorState& state, const SyncFrameInput& input,
                              const SyncStepInput& frequencies) noexcept {
  const Prepared f = prepare(state.phase, input, frequencies);
  SyncFrameResult out;
  out.step = f.step;
  if (auto* linear = std::get_if<LinearLawState>(&state.law)) {
    out.value = linear_law_value(*linear, f.width, f.offset, f.step, state.waveform);
    *linear = {f.step, f.width, f.offset};
  } else {
    auto& cubic = std::get<CubicLawState>(state.law);
    out.value = cubic_value(cubic, 0, 4, state.waveform, f.width, f.offset, f.step,
                            sync_segments_of(f.step));
    cubic.started = true;
  }
  out.naive = naive_value(f.step, state.waveform, f.width, f.offset);
  return out;
}

MultiWaveFrameResult multi_wave_law_step(MultiWaveLawState& state, const SyncFrameInput& input,
                                         const SyncStepInput& frequencies) noexcept {
  const Prepared f = prepare(state.phase, input, frequencies);
  MultiWaveFrameResult out;
  out.step = f.step;
  const SyncSegments segments = sync_segments_of(f.step);
  if (auto* linear = std::get_if<LinearLawState>(&state.law)) {
    // The four waveforms read the same previous frame, so it is replaced only after the loop.
    for (std::size_t k = 0; k < 4; ++k) {
      out.values[k] = linear_law_value(*linear, f.width, f.offset, f.step, kWaves[k]);
    }
    *linear = {f.step, f.width, f.offset};
  } else {
    auto& cubic = std::get<CubicLawState>(state.law);
    for (std::size_t k = 0; k < 4; ++k) {
      out.values[k] = cubic_value(cubic, k, 4, kWaves[k], f.width, f.offset, f.step, segments);
    }
    // Set after the loop: setting it inside would leave the later waveforms' taps unseeded.
    cubic.started = true;
  }
  for (std::size_t k = 0; k < 4; ++k)
    out.naive[k] = naive_value(f.step, kWaves[k], f.width, f.offset);
  return out;
}

// The live state must already hold the same law alternative as the twin. The copy assigns into the
// held alternative and never switches it; a mismatch is reported as an invariant failure.
void MultiWaveLawState::copy_from(MultiWaveLawState& live, const MultiWaveLawState& twin) noexcept {
  live.phase = twin.phase;
  if (const auto* linear = std::get_if<LinearLawState>(&twin.law)) {
    auto* target = std::get_if<LinearLawState>(&live.law);
    if (target == nullptr) base::fail_invariant("checkpoint construction law");
    *target = *linear;
  } else {
    auto* target = std::get_if<CubicLawState>(&live.law);
    if (target == nullptr) base::fail_invariant("checkpoint construction law");
    *target = std::get<CubicLawState>(twin.law);
  }
}

}  // namespace synth
