/*
 * Encloses every value a mixture read can take while phase, position and frequency each move over
 * an interval. The frequency interval is split among the levels that can serve it, and each level
 * is blended with the next by an interval weight. Within a level, the position interval is split
 * among neighbouring frames in the same way. The pieces are joined into one hull, and a level in
 * reach that gives no read makes the whole result empty. The ends of each interval are expected in
 * ascending order.
 */
#include "synth/wavetable/reads.h"

#include <cmath>

#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(double x) noexcept {
  return std::isfinite(x);
}
double clamp01(double x) noexcept {
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// One frame over the phase range: its cells' hull, else its whole value range.
Enclosure frame_read(const FrameRangeTable& table, std::uint64_t level, std::uint64_t frame,
                     double phase0, double phase1) noexcept {
  // The level is not checked here; read_level_enclosure has done it before calling.
  const auto& frames = table.prepared->levels()[level].frames;
  if (frame >= frames.size() || frame >= table.ranges[level].size()) {
    dsp::invariant_failure("a frame past the prepared reconstruction");
  }
  const auto hull = frames[frame].hull(phase0, phase1);
  if (hull && finite(hull->lower) && finite(hull->upper)) return *hull;
  return table.ranges[level][frame];
}

}  // namespace

LevelRead read_level_enclosure(const FrameRangeTable& table, std::uint64_t level, double phase0,
                               double phase1, double position0, double position1) noexcept {
  const auto& levels = table.prepared->levels();
  if (level >= levels.size() || level >= table.ranges.size()) {
    dsp::invariant_failure("a level past the prepared reconstruction");
  }
  const std::uint64_t frames = levels[level].frame_count;
  const double e = static_cast<double>(frames) - 1.0;
  const Enclosure lo_p = Enclosure::mul({e, e}, Enclosure::point(clamp01(position0)));
  const Enclosure hi_p = Enclosure::mul({e, e}, Enclosure::point(clamp01(position1)));
  // Positions 0 to 1 map to frames 0 to e. With five frames, positions 0.3 to 0.6 become about
  // [1.2, 2.4]: frame 1 is blended over [1.2, 2] and frame 2 over [2, 2.4].
  const Enclosure r = Enclosure::clamp_to({lo_p.lower, hi_p.upper}, {0.0, e});
  LevelRead out;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double fi = static_cast<double>(i);
    const double lo = r.lower > fi ? r.lower : fi;
    const double top = e < fi + 1.0 ? e : fi + 1.0;
    const double hi = top < r.upper ? top : r.upper;
    // Frames that the position range does not touch come out with lo above hi.
    if (!finite(lo) || !finite(hi) || !(lo <= hi)) continue;
    Enclosure value = frame_read(table, level, i, phase0, phase1);
    // The last frame has no neighbour and is read alone, at position e only.
    if (i + 1 < frames) {
      const Enclosure next = frame_read(table, level, i + 1, phase0, phase1);
      const Enclosure lambda = Enclosure::clamp_to(Enclosure::sub({lo, hi}, {fi, fi}), {0.0, 1.0});
      // The bound can be wider than both frames because value enters twice: two frames of [0, 1]
      // with lambda [0, 1] give [-1, 2].
      value = Enclosure::add(value, Enclosure::mul(lambda, Enclosure::sub(next, value)));
    }
    if (!out.read) {
      out = {true, value.lower, value.upper};
    } else {
      if (value.lower < out.lower) out.lower = value.lower;
      if (value.upper > out.upper) out.upper = value.upper;
    }
  }
  return out;
}

std::optional<Enclosure> read_mixture_enclosure(const FrameRangeTable& table, double phase0,
                                                double phase1, double position0, double position1,
                                                double f0, double f1, double sample_rate) noexcept {
  if (!finite(phase0) || !finite(phase1) || !finite(position0) || !finite(position1) ||
      !finite(f0) || !finite(f1) || !finite(sample_rate) || !(sample_rate > 0.0)) {
    return std::nullopt;
  }
  double m0 = f0;
  double m1 = f1;
  // Only the size of the frequency matters from here on: -200 to -50 becomes 50 to 200, and -200
  // to 100 becomes 0 to 200.
  if (f0 < 0.0 && f1 <= 0.0) {
    m0 = -f1;
    m1 = -f0;
  } else if (f0 < 0.0) {
    m0 = 0.0;
    m1 = -f0 > f1 ? -f0 : f1;
  }
  const auto& levels = table.prepared->levels();
  const std::uint64_t count = levels.size();
  const double limit = 0.45 * sample_rate;
  const Enclosure limit_e{limit, limit};
  auto harmonics = [&](std::uint64_t k) { return static_cast<double>(levels[k].harmonics); };
  bool any = false;
  Enclosure hull{};
  for (std::uint64_t k = 0; k < count; ++k) {
    const bool last = k + 1 == count;
    // A level is in reach if its harmonics fit under the limit at the lowest frequency; the last
    // level serves whatever is left.
    if (!(last || limit >= harmonics(k) * m0)) continue;
    // If the level before still fits at the highest frequency, this one is never needed.
    if (k > 0 && limit >= harmonics(k - 1) * m1) continue;
    double o = m0;
    if (k > 0) {
      // The lower end of the quotient here and the upper end below make neighbouring pieces
      // overlap, so rounding leaves no gap. With limit 21600, counts 100 and 50 and frequencies
      // 150 to 300, level 0 takes 150 to 216 and level 1 takes 216 to 300.
      const double below = Enclosure::div(limit_e, Enclosure::point(harmonics(k - 1))).lower;
      o = m0 > below ? m0 : below;
    }
    double t = m1;
    if (!last) {
      const double top =
          Enclosure::div(Enclosure::round_outward(limit, limit), Enclosure::point(harmonics(k)))
              .upper;
      t = m1 < top ? m1 : top;
    }
    if (!finite(o) || !finite(t) || !(o <= t)) continue;
    const LevelRead read = read_level_enclosure(table, k, phase0, phase1, position0, position1);
    if (!read.read) return std::nullopt;
    Enclosure v{read.lower, read.upper};
    if (!last) {
      const Enclosure g = Enclosure::div(limit_e, Enclosure::point(harmonics(k)));
      // The weight runs from 0 at h to 1 at g. Level 0 has no level before it, so its h is half of
      // g: for g = 216 and h = 108, frequencies 150 to 216 give weights of about 0.39 to 1.
      const Enclosure h = k == 0 ? Enclosure::mul(g, {0.5, 0.5})
                                 : Enclosure::div(limit_e, Enclosure::point(harmonics(k - 1)));
      const Enclosure span = Enclosure::sub(g, h);
      Enclosure omega{0.0, 0.0};
      // Equal neighbouring counts leave no width to divide by; the weight stays 0 and the level is
      // read unblended.
      if (span.lower > 0.0) {
        omega = Enclosure::clamp_to(Enclosure::div(Enclosure::sub({o, t}, h), span), {0.0, 1.0});
      }
      const LevelRead next =
          read_level_enclosure(table, k + 1, phase0, phase1, position0, position1);
      if (!next.read) return std::nullopt;
      v = Enclosure::add(v, Enclosure::mul(omega, Enclosure::sub({next.lower, next.upper}, v)));
    }
    if (!any) {
      hull = v;
      any = true;
    } else {
      if (v.lower < hull.lower) hull.lower = v.lower;
      if (v.upper > hull.upper) hull.upper = v.upper;
    }
  }
  if (!any || !finite(hull.lower) || !finite(hull.upper)) return std::nullopt;
  return hull;
}

}  // namespace synth
