/*
 * Integrates a waveform over the phase segments of a frame, weighted either by four cubic kernel
 * pieces or by one straight line c + d t. Sine segments are solved in closed form from their
 * midpoint phase. The other waveforms are cut at their jumps and corners, so that each piece is a
 * straight line and a short polynomial formula gives its integral. Segment times are fractions of
 * the frame, and phases are in turns.
 */
#include <bit>
#include <cmath>
#include <numbers>

#include "dsp/invariant.h"
#include "synth/sine_cubic.h"
#include "synth/sync_wave_laws.h"

namespace synth {

namespace {

void check_count(const SyncSegments& segments) noexcept {
  if (segments.count > 2) dsp::invariant_failure("a synced frame has at most two phase segments");
}

// The binary64 total order: -0 before +0, negatives by magnitude reversed.
std::int64_t total_order_key(double x) noexcept {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Value y and slope g (per time unit) of the waveform at phase phi.
struct Linearised {
  double y = 0.0;
  double g = 0.0;
};

// Expects a wrapped phase strictly inside a piece, where value and slope are unambiguous. Sine has
// no straight pieces and is handled by the callers, so it gives zeros here.
Linearised linearise(Waveform waveform, double width, double phi, double rate) noexcept {
  switch (waveform) {
    case Waveform::Saw:
      return {2.0 * phi - 1.0, 2.0 * rate};
    case Waveform::Pulse:
      return {width > phi ? 1.0 : -1.0, 0.0};
    case Waveform::Triangle:
      return {1.0 - 4.0 * std::abs(phi - 0.5), phi < 0.5 ? 4.0 * rate : -4.0 * rate};
    case Waveform::Sine:
      break;
  }
  return {};
}

}  // namespace

double sync_wrap(double x) noexcept {
  if (!std::isfinite(x)) return 0.0;
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r = r + 1.0;
  return r < 1.0 ? r : 0.0;
}

SyncBreakpoints sync_breakpoints(double width, Waveform waveform, const SyncSegmentSpan& segment,
                                 double start_phase) noexcept {
  // With 0.5 the width levels below become the triangle's corners at half turns.
  if (waveform != Waveform::Pulse) width = 0.5;
  SyncBreakpoints out;
  out.times[0] = segment.begin;
  out.times[1] = segment.end;
  out.count = 2;
  if (segment.rate != 0.0) {
    // Levels 0 and 1 are wraps, the rest is the width edge in the neighbouring turns. Starting in
    // [0, 1) and moving less than one turn, the phase stays within (-1, 2), which these five
    // levels cover.
    const double levels[5] = {0.0, 1.0, width - 1.0, width, width + 1.0};
    for (double level : levels) {
      if (waveform == Waveform::Saw && level != 0.0 && level != 1.0) continue;
      // Time at which the phase reaches the level. From 0.9 at rate 0.25 with begin 0, level 1 is
      // met at t = 0.4, and level 0 at -3.6 is dropped by the strict test.
      const double t = (level - start_phase) / segment.rate + segment.begin;
      if (segment.begin < t && t < segment.end) out.times[out.count++] = t;
    }
  }
  // Insertion sort: the segment end sits second and has to move behind the crossings, which arrive
  // in descending order when the rate is negative.
  for (std::size_t i = 1; i < out.count; ++i) {
    const double x = out.times[i];
    std::size_t j = i;
    for (; j > 0 && total_order_key(out.times[j - 1]) > total_order_key(x); --j) {
      out.times[j] = out.times[j - 1];
    }
    out.times[j] = x;
  }
  return out;
}

std::array<double, 4> wave_kernel_moments(double width, double base, Waveform waveform,
                                          const SyncSegments& segments,
                                          const CubicKernels& kernel) noexcept {
  check_count(segments);
  std::array<double, 4> moments{};
  for (std::size_t n = 0; n < segments.count; ++n) {
    const SyncSegmentSpan& seg = segments.segments[n];
    // A sync at the very start or end of a frame leaves an empty segment.
    if (seg.end <= seg.begin) continue;
    const double phi0 = sync_wrap(seg.phase_offset + base);
    if (waveform == Waveform::Sine) {
      const double middle = phi0 + seg.rate * ((seg.begin + seg.end) / 2.0 - seg.begin);
      const std::array<double, 4> m =
          sine_weighted_cubic_integrals(seg.begin, seg.end, middle, seg.rate, kernel);
      for (std::size_t j = 0; j < 4; ++j) moments[j] = moments[j] + m[j];
      continue;
    }
    const SyncBreakpoints points = sync_breakpoints(width, waveform, seg, phi0);
    for (std::size_t i = 0; i + 1 < points.count; ++i) {
      const double v = points.times[i];
      const double w = points.times[i + 1];
      const double C = (v + w) / 2.0;
      const double D = (w - v) / 2.0;
      // The phase is taken at the middle of the piece, away from its ends, where the waveform may
      // jump.
      const double phi = sync_wrap((C - seg.begin) * seg.rate + phi0);
      const Linearised l = linearise(waveform, width, phi, seg.rate);
      for (std::size_t j = 0; j < 4; ++j) {
        const double a0 = kernel[4 * j];
        const double a1 = kernel[4 * j + 1];
        const double a2 = kernel[4 * j + 2];
        const double a3 = kernel[4 * j + 3];
        // The kernel cubic re-expanded about C, with s in [-1, 1] scaled by D.
        const double k0 = ((a3 * C + a2) * C + a1) * C + a0;
        const double k1 = ((2.0 * a2 + 3.0 * C * a3) * C + a1) * D;
        const double k2 = (3.0 * C * a3 + a2) * (D * D);
        const double k3 = a3 * (D * D * D);
        // Integral of (k0 + k1 s + k2 s^2 + k3 s^3)(y + g D s). Odd powers cancel, s^2 averages to
        // 1/3 and s^4 to 1/5, and 2 D is the length of the piece.
        moments[j] =
            moments[j] +
            (k3 * l.g * D / 5.0 + ((k1 * l.g * D + k2 * l.y) / 3.0 + k0 * l.y)) * (2.0 * D);
      }
    }
  }
  return moments;
}

namespace {

// l0 = (sin A - A cos A) / A^2 and l1 = sin A / A, by their series when A is small.
struct SineLinearFactors {
  double l0 = 0.0;
  double l1 = 0.0;
};

SineLinearFactors sine_linear_factors(double A) noexcept {
  // Near 0 the closed form of l0 subtracts almost equal terms and divides by a tiny square. The
  // series also handles a rate of 0, giving l0 = 0 and l1 = 1.
  if (std::abs(A) < 0.125) {
    const double x = A * A;
    const double l0 =
        A * (1.0 / 3.0 + x * (-(1.0 / 30.0) +
                              x * (1.0 / 840.0 + x * (-(1.0 / 45360.0) +
                                                      x * (1.0 / 3991680.0 + x / -518918400.0)))));
    const double l1 =
        1.0 + x * (-(1.0 / 6.0) +
                   x * (1.0 / 120.0 +
                        x * (-(1.0 / 5040.0) +
                             x * (1.0 / 362880.0 + x * (-(1.0 / 39916800.0) + x / 6227020800.0)))));
    return {l0, l1};
  }
  return {(std::sin(A) - A * std::cos(A)) / (A * A), std::sin(A) / A};
}

}  // namespace

double wave_linear_integral(double width, double base, Waveform waveform,
                            const SyncSegments& segments, double c, double d) noexcept {
  check_count(segments);
  // Negative zero is the exact neutral start of a sum: adding -0.0 to it keeps the sign, which
  // +0.0 would lose.
  double total = -0.0;
  for (std::size_t n = 0; n < segments.count; ++n) {
    const SyncSegmentSpan& seg = segments.segments[n];
    if (!(seg.begin < seg.end)) continue;
    const double phi0 = sync_wrap(seg.phase_offset + base);
    if (waveform == Waveform::Sine) {
      const double h = (seg.end - seg.begin) / 2.0;
      const double m = (seg.end + seg.begin) / 2.0;
      const double A = seg.rate * (2.0 * std::numbers::pi) * h;
      const double B = 2.0 * std::numbers::pi * ((m - seg.begin) * seg.rate + phi0);
      const SineLinearFactors l = sine_linear_factors(A);
      // The weight at the midpoint, c + d m, pairs with sin B; its slope over the half-length h
      // pairs with cos B.
      total = total + (std::sin(B) * (c + d * m) * l.l1 + std::cos(B) * (d * h) * l.l0) * (2.0 * h);
      continue;
    }
    const SyncBreakpoints points = sync_breakpoints(width, waveform, seg, phi0);
    double sum = -0.0;
    for (std::size_t i = 0; i + 1 < points.count; ++i) {
      const double v = points.times[i];
      const double w = points.times[i + 1];
      const double A = (v + w) / 2.0;
      const double phi = sync_wrap((A - seg.begin) * seg.rate + phi0);
      const Linearised l = linearise(waveform, width, phi, seg.rate);
      const double span = w - v;
      // Midpoint weight times midpoint value, plus slope times slope over the piece, where the
      // squared distance from the middle averages span^2 / 12. With c = 0, d = 1 and a constant y
      // over the whole frame this gives 0.5 y.
      sum = sum + (l.g * d * (span * span) / 12.0 + (A * d + c) * l.y) * span;
    }
    total = total + sum;
  }
  return total;
}

}  // namespace synth
