/*
 * Tilts a signal's spectrum with first-order shelves in series, their corners evenly spaced in log
 * frequency. Corners must be derived before coefficients, which read both corners_ and log_step_.
 * An update repeats the corner step only when an edge moved, and leaves the filter states alone so
 * the sound carries on.
 */
#include <cmath>
#include <numbers>

#include "synth/noise.h"

namespace synth {
namespace {

double prewarped(double hz, double fs) noexcept {
  return 2.0 * fs * std::tan(std::numbers::pi * hz / fs);
}

}  // namespace

TiltShelfBank::TiltShelfBank(float sample_rate, std::uint32_t section_count,
                             const SpectrumGeometry& controls) noexcept {
  double fs = static_cast<double>(sample_rate);
  fs = std::isfinite(fs) ? (fs < 8000.0 ? 8000.0 : (fs > 1536000.0 ? 1536000.0 : fs)) : 48000.0;
  sample_rate_ = fs;
  count_ = section_count == 0 ? 1 : (section_count > kMaxSections ? kMaxSections : section_count);
  geometry_ = controls.sanitized(fs);
  derive_corners();
  derive_coefficients();
}

void TiltShelfBank::derive_corners() noexcept {
  const double fs = sample_rate_;
  // The corners span four octaves beyond each edge, as 0.0625 is 1/16.
  const double w_lo = prewarped(static_cast<double>(geometry_.low_edge), fs) * 0.0625;
  const double w_hi = prewarped(static_cast<double>(geometry_.high_edge), fs) * 16.0;
  log_step_ = std::log(w_hi / w_lo) / static_cast<double>(count_);
  const double ratio = std::exp(log_step_);
  // Starting half a step in centres each corner in its log interval.
  double corner = w_lo * std::exp(log_step_ / 2.0);
  for (std::uint32_t k = 0; k < count_; ++k) {
    corners_[k] = corner;
    corner *= ratio;
  }
  ++corner_derivations_;
}

void TiltShelfBank::derive_coefficients() noexcept {
  const double fs = sample_rate_;
  // A slope of 0 gives g = 1, so b0 = 1 and b1 = a1, and every section passes its input unchanged.
  const double g = std::exp(static_cast<double>(geometry_.slope) / -6.020599913279624 * log_step_);
  const double wr = prewarped(static_cast<double>(geometry_.reference), fs);
  const double t = 2.0 * fs;
  for (std::uint32_t k = 0; k < count_; ++k) {
    const double w = corners_[k];
    const double gw = g * w;
    // Scales each section to unity gain at the reference frequency, so changing the slope pivots
    // around it.
    const double norm = std::sqrt((w * w + wr * wr) / (gw * gw + wr * wr));
    const double a = w + t;
    ShelfSection& s = sections_[k];
    s.b0 = norm * (gw + t) / a;
    s.b1 = norm * (gw - t) / a;
    s.a1 = (w - t) / a;
  }
}

void TiltShelfBank::update(const SpectrumGeometry& controls) noexcept {
  const SpectrumGeometry next = controls.sanitized(sample_rate_);
  if (next == geometry_) return;
  const bool edges = next.low_edge != geometry_.low_edge || next.high_edge != geometry_.high_edge;
  geometry_ = next;
  if (edges) derive_corners();
  derive_coefficients();
}

float TiltShelfBank::process(float input) noexcept {
  double x = std::isfinite(input) ? static_cast<double>(input) : 0.0;
  x = x < -1000000.0 ? -1000000.0 : (x > 1000000.0 ? 1000000.0 : x);
  for (std::uint32_t k = 0; k < count_; ++k) {
    ShelfSection& s = sections_[k];
    const double y = s.b0 * x + s.state;
    // Needs this section's input x and its new output y, so x is overwritten only afterwards.
    s.state = s.b1 * x - s.a1 * y;
    x = y;
  }
  if (!std::isfinite(x)) {
    // One non-finite state would feed back for ever, so all sections restart from silence.
    for (ShelfSection& s : sections_) s.state = 0.0;
    return 0.0f;
  }
  x = x < -1000000.0 ? -1000000.0 : (x > 1000000.0 ? 1000000.0 : x);
  return static_cast<float>(x);
}

void TiltShelfBank::clear_section_memories() noexcept {
  for (std::uint32_t k = 0; k < count_; ++k) sections_[k].state = 0.0;
}

}  // namespace synth
