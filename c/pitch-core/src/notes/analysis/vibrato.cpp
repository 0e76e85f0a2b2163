/*
 * Tests whether a frame of a cents curve lies in a regular pitch oscillation, and separately fits
 * the phase of a note's known vibrato. The detector thins the curve around the frame, tries each
 * period in the search range and keeps the best correlated one that passes the swing, smoothness,
 * level and half-period tests. The fit does not use the detector: it takes the rate stored in the
 * note and solves for a sine and a cosine amplitude by least squares. Both return a default result
 * when the input cannot support an answer.
 */
#include "pitch/notes/analysis/vibrato.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "notes/note_math.h"

namespace pitch {

namespace {

// A vibrato swings at least this far (cents, maximum minus minimum).
constexpr float kMinSwingCents = 125.0f;
// A steady oscillation resembles itself one period later and is inverted half a period later, so a
// candidate needs a high value at the first lag and a clearly negative one at the second.
constexpr float kStartCorrelation = 0.76f;
constexpr float kMaxHalfPeriodCorrelation = -0.58f;

struct Range {
  float low = 0.0f;
  float high = 0.0f;
  float width() const noexcept { return high - low; }
};

// Minimum and maximum ignoring NaN.
Range range_of(std::span<const float> v) {
  // The span must not be empty. If this first value is NaN, fmin and fmax replace it with the next
  // number.
  Range r{v[0], v[0]};
  for (float x : v.subspan(1)) {
    r.low = std::fmin(r.low, x);
    r.high = std::fmax(r.high, x);
  }
  return r;
}

float mean_of(std::span<const float> v) {
  float sum = 0.0f;
  for (float x : v) sum += x;
  return sum / static_cast<float>(v.size());
}

}  // namespace

VibratoAtFrame vibrato_at_frame(const VibratoSearch& search, std::span<const float> cents,
                                std::size_t i, float change_cents) {
  const std::size_t n = cents.size();
  const std::uint64_t step = search.step;
  if (step == 0 || i >= n) return {};
  // back counts thinned samples before frame i, and fwd those from i onward, including i. With n =
  // 100, i = 30 and step = 4 they are 7 and 18, and the last sample read is frame 98.
  const std::uint64_t back = i / step;
  const std::uint64_t fwd = (n - i + step - 1) / step;
  // A period is tried only if it fits whole on both sides of the frame, so frames near the ends of
  // the curve report no vibrato.
  const std::uint64_t k_max = std::min({search.max_period, back, fwd});
  if (k_max < search.min_period) return {};
  const std::uint64_t w_max = k_max + k_max / 4;
  const std::uint64_t lo = std::min(back, w_max);
  const std::uint64_t hi = std::min(fwd, w_max);

  // The global swing test reads the decimated curve in place, so a frame that is
  // plainly no vibrato costs no allocation.
  const std::size_t first = i - lo * step;
  float low = cents[first], high = cents[first];
  for (std::uint64_t j = 1; j < lo + hi; ++j) {
    low = std::fmin(low, cents[first + j * step]);
    high = std::fmax(high, cents[first + j * step]);
  }
  if (high - low < kMinSwingCents) return {};

  std::vector<float> v(lo + hi);
  for (std::uint64_t j = 0; j < lo + hi; ++j) v[j] = cents[first + j * step];
  std::vector<float> residuals;
  residuals.reserve(v.size());

  VibratoAtFrame result;
  float best = kStartCorrelation;
  for (std::uint64_t p = std::max<std::uint64_t>(search.min_period, 1); p <= k_max; ++p) {
    // The window reaches a period and a quarter to each side, cut to the samples available. Index
    // lo is frame i itself.
    const std::uint64_t w = p + p / 4;
    const std::uint64_t begin = lo > w ? lo - w : 0;
    const std::uint64_t end = std::min(lo + w, lo + hi);
    const std::span<const float> window(v.data() + begin, end - begin);
    const float swing = range_of(window).width();
    if (swing < kMinSwingCents) continue;

    bool smooth = true;
    for (std::size_t k = 1; k < window.size() && smooth; ++k) {
      smooth = std::fabs(window[k] - window[k - 1]) <= 0.48f * swing + 8.0f;
    }
    if (!smooth) continue;

    // Averaging over exactly one period cancels the oscillation, so a difference between the two
    // sides points to a note change. With a swing of 200 and change_cents of 60 the limit is
    // min(70, 51) = 51 cents.
    const float after = mean_of(std::span<const float>(v.data() + lo, p));
    const float before = mean_of(std::span<const float>(v.data() + lo - p, p));
    if (std::fabs(after - before) > std::fmin(0.35f * swing, 0.85f * change_cents)) continue;

    // Detrended window: a slow drift under the vibrato must not mask its period.
    const float m = mean_of(window);
    // Counting k from the middle makes the offsets sum to 0, so the slope is simply num / den. The
    // window has at least two samples, which keeps den above 0.
    const float kc = static_cast<float>(window.size() - 1) / 2.0f;
    float num = 0.0f, den = 0.0f;
    for (std::size_t k = 0; k < window.size(); ++k) {
      const float dk = static_cast<float>(k) - kc;
      num += (window[k] - m) * dk;
      den += dk * dk;
    }
    const float slope = num / den;
    residuals.resize(window.size());
    for (std::size_t k = 0; k < window.size(); ++k) {
      residuals[k] = window[k] - m - (static_cast<float>(k) - kc) * slope;
    }

    const float rho1 = note_math::autocorrelation<float>(residuals, p, 1e-9f);
    // An equal correlation passes, so on a tie the longer period wins if it also meets the
    // half-period limit.
    if (rho1 < best) continue;
    const std::uint64_t half = p / 2;
    if (half >= residuals.size()) continue;
    if (note_math::autocorrelation<float>(residuals, half, 1e-9f) > kMaxHalfPeriodCorrelation) {
      continue;
    }
    result = {true, p * step};
    best = rho1;
  }
  return result;
}

VibratoPhase fit_vibrato_phase(const Note& note, std::uint32_t sample_rate) {
  if (!note.expression.vibrato || sample_rate == 0 || note.range.end <= note.range.start) {
    return {};
  }
  const double rate = note.expression.vibrato->rate_hz;
  const double length = static_cast<double>(note.range.end - note.range.start);
  const double centre = note.center.hz();
  double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
  for (const PitchPoint& point : note.source_curve) {
    if (!point.pitch) continue;
    // Points before the range start cannot belong to the note; they are skipped.
    if (point.position < note.range.start) continue;
    const double t = static_cast<double>(point.position - note.range.start);
    const double theta = 2.0 * std::numbers::pi * rate * t / static_cast<double>(sample_rate);
    const double s = std::sin(theta), co = std::cos(theta);
    // Pitch is taken in cents from the note's centre, less a straight drift line running from
    // minus half to plus half of drift_cents over the note, so that the drift does not leak into
    // the amplitudes.
    const double y = 1200.0 * std::log2(static_cast<double>(point.pitch->hz()) / centre) -
                     (t / length - 0.5) * static_cast<double>(note.expression.drift_cents);
    ss += s * s;
    cc += co * co;
    sc += s * co;
    ys += y * s;
    yc += y * co;
  }
  const double det = ss * cc - sc * sc;
  // With no usable points, a single one or a rate of 0, the two equations have no unique solution
  // and det is about 0. The negated test also catches NaN.
  if (!(det > 1e-9)) return {};
  return {(cc * ys - sc * yc) / det, (ss * yc - sc * ys) / det, rate};
}

// Gives one entry per note in the same order, with a default entry for a note that has no vibrato,
// so indices stay aligned.
std::vector<VibratoPhase> fit_vibrato_phases(std::span<const Note> notes,
                                             std::uint32_t sample_rate) {
  std::vector<VibratoPhase> phases;
  phases.reserve(notes.size());
  for (const Note& note : notes) phases.push_back(fit_vibrato_phase(note, sample_rate));
  return phases;
}

}  // namespace pitch
