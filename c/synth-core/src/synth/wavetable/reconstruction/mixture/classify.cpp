/*
 * Describes a mixture over a range of positions and frequencies as at most four weighted
 * components, then bounds the error of using it. classify finds the frames and the levels that
 * apply, one or two of each, and pairs them up. It succeeds only if one set of weight formulas
 * holds over the whole range; otherwise the result stays unclassified. admission_bound takes such
 * a result together with the same plan object and adds up the error terms.
 */
#include "synth/wavetable/classify.h"

#include <cmath>
#include <optional>

#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

namespace {

constexpr double kUnitRoundoff = 1.1102230246251565e-16;  // 2^-53
constexpr double kTiny = 4.9406564584124654e-324;         // 2^-1074

// One end of an interpolation: a frame or level index with its weight. A law is either a fixed
// value or a constant plus a slope times the variable that the tag names.
struct Piece {
  std::uint64_t index = 0;
  WeightLaw law{};
  LawAxis tag = LawAxis::Absent;
};

// Holds one or two pieces. After one(), the second slot is not written, so readers must stop at
// count.
struct Pieces {
  std::array<Piece, 2> piece{};
  std::uint32_t count = 0;
  void one(std::uint64_t index, WeightLaw law, LawAxis tag) noexcept {
    piece[0] = {index, law, tag};
    count = 1;
  }
  void two(Piece p, Piece q) noexcept {
    piece[0] = p;
    piece[1] = q;
    count = 2;
  }
};

bool finite(double x) noexcept {
  return std::isfinite(x);
}
bool ordered_finite(Enclosure e) noexcept {
  return finite(e.lower) && finite(e.upper) && e.lower <= e.upper;
}

// Range of |x| for x in [lo, hi], with lo <= hi. [-5, -2] gives [2, 5], and [-3, 2] gives [0, 3]
// since it contains zero.
Enclosure magnitude_range(double lo, double hi) noexcept {
  if (lo >= 0.0) return {lo, hi};
  if (hi <= 0.0) return {-hi, -lo};
  return {0.0, -lo > hi ? -lo : hi};
}

double clamp(double x, double lo, double hi) noexcept {
  return x < lo ? lo : (x > hi ? hi : x);
}

// The count of level 0 stands for all levels, which relies on each level holding the same frames.
std::uint64_t frame_count(const MixtureRatePlan& plan) {
  const auto& levels = plan.mixture()->ranges().prepared->levels();
  if (levels.empty()) dsp::invariant_failure("a mixture without levels");
  return levels[0].frame_count;
}

// The first level whose band top holds magnitude m; the last when none does.
std::uint64_t first_level_for(const MixtureRatePlan& plan, double m) noexcept {
  // With a limit of 20000 and m = 1000, a band of 31 harmonics reaches 31000 and is passed over,
  // while one of 15 reaches 15000 and is taken. The bands must not be empty, or the fallback index
  // would wrap; classify checks this first.
  const auto& bands = plan.bands();
  for (std::uint64_t j = 0; j < bands.size(); ++j) {
    if (plan.limit() >= static_cast<double>(bands[j].harmonics) * m) return j;
  }
  return bands.size() - 1;
}

// Finds the frames for positions in [a, b], or for the single position p when exact is set. With 5
// frames, p = 0.3 lies at 1.2, giving frame 1 the weight 0.8 and frame 2 the weight 0.2. In the
// range case the weights stay formulas in the position.
std::optional<Pieces> frame_pieces(std::uint64_t frames, double a, double b, bool exact,
                                   double p) noexcept {
  Pieces out;
  const double e = static_cast<double>(frames - 1);
  if (exact) {
    // The exact position must lie inside the range it is supposed to represent. A NaN fails here
    // too.
    if (!finite(p) || !(a <= p && p <= b)) return std::nullopt;
    double x = e * clamp(p, 0.0, 1.0);
    const double capped = x > 255.0 ? 255.0 : x;
    const auto h = static_cast<std::uint64_t>(capped);
    const std::uint64_t next = std::min<std::uint64_t>(frames - 1, h + 1);
    const double frac = x - static_cast<double>(h);
    if (h == next || frac == 0.0) {
      out.one(h, WeightLaw::exact({1.0, 1.0}), LawAxis::Position);
    } else if (frac == 1.0) {
      out.one(next, WeightLaw::exact({1.0, 1.0}), LawAxis::Position);
    } else {
      out.two({h, WeightLaw::exact(Enclosure::sub({1.0, 1.0}, {frac, frac})), LawAxis::Position},
              {h + 1, WeightLaw::exact({frac, frac}), LawAxis::Position});
    }
    return out;
  }
  // At or below the start, frame 0 carries the full weight. Handling a single frame here also
  // keeps frames - 2 below from wrapping.
  if (b <= 0.0 || frames == 1) {
    out.one(0, WeightLaw::exact({1.0, 1.0}), LawAxis::Position);
    return out;
  }
  if (a >= 1.0) {
    out.one(frames - 1, WeightLaw::exact({1.0, 1.0}), LawAxis::Position);
    return out;
  }
  // Here the range reaches past one end of [0, 1], where the weight turns constant, so no single
  // formula fits.
  if (a < 0.0 || b > 1.0) return std::nullopt;
  // Each product is moved outward by one step to cover its rounding, then cut back to the valid
  // frame positions.
  const Enclosure g = Enclosure::clamp_to({dsp::next_down(e * a), dsp::next_up(e * b)}, {0.0, e});
  double lower = g.lower;
  std::uint64_t d = 0;
  if (lower > 0.0)
    d = lower >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(lower);
  // Limiting d to frames - 2 keeps d + 1 a valid frame, also when the range touches the last one.
  d = std::min<std::uint64_t>(frames - 2, d);
  const double dd = static_cast<double>(d);
  // A range that crosses into the next pair of frames would need a second set of weights.
  if (g.upper > dd + 1.0) return std::nullopt;
  // The weights at position t are d + 1 - e * t and e * t - d, which add up to 1. For 5 frames and
  // the range [0.3, 0.4], e is 4 and d is 1, so t = 0.35 gives 0.6 and 0.4.
  out.two({d, {{dd + 1.0, dd + 1.0}, {-e, -e}}, LawAxis::Position},
          {d + 1, {{-dd, -dd}, {e, e}}, LawAxis::Position});
  return out;
}

// Picks the levels for a whole range of frequencies. f1 determines the blend weights, while f1 and
// f2 together must select the same first level at their smallest and largest magnitudes.
std::optional<Pieces> level_pieces_range(const MixtureRatePlan& plan, Enclosure f1, Enclosure f2,
                                         std::uint64_t& first) noexcept {
  const auto& bands = plan.bands();
  const std::uint64_t last = bands.size() - 1;
  const Enclosure m1 = magnitude_range(f1.lower, f1.upper);
  const Enclosure m2 = magnitude_range(f2.lower, f2.upper);
  const std::uint64_t j = first_level_for(plan, std::min(m1.lower, m2.lower));
  const std::uint64_t s = first_level_for(plan, std::max(m1.upper, m2.upper));
  if (j != s) return std::nullopt;
  first = j;
  Pieces out;
  const MixtureBand& band = bands[j];
  // There is nothing to blend into after the last level, and a band without width could not serve
  // as a divisor.
  if (j == last || band.width <= 0.0) {
    out.one(j, WeightLaw::exact({1.0, 1.0}), LawAxis::Frequency);
    return out;
  }
  const double lo = m1.lower;
  const double hi = m1.upper;
  const double w = band.lower;
  if (hi <= w) {
    out.one(j, WeightLaw::exact({1.0, 1.0}), LawAxis::Frequency);
    return out;
  }
  // This test uses the lower end of the difference and the one below uses the upper end, so
  // rounding cannot let a range pass that does not qualify.
  if (band.width <= Enclosure::sub({lo, lo}, {w, w}).lower) {
    out.one(j + 1, WeightLaw::exact({1.0, 1.0}), LawAxis::Frequency);
    return out;
  }
  if (!(lo >= w && band.width >= Enclosure::sub({hi, hi}, {w, w}).upper)) return std::nullopt;
  // The weight depends on |f|, which equals z * f only while f keeps one sign. A range with zero
  // inside has no single slope.
  double z = 0.0;
  if (f1.lower >= 0.0) {
    z = 1.0;
  } else if (f1.upper <= 0.0) {
    z = -1.0;
  } else {
    return std::nullopt;
  }
  const Enclosure width{band.width, band.width};
  // The upper level's weight is (z * f - w) / width, split into offset and slope, and the lower
  // level gets 1 minus that. With w = 100 and width = 50, f = 120 gives 0.02 * 120 - 2 = 0.4, and
  // f = -120 gives the same with slope -0.02.
  const Enclosure slope = Enclosure::div({z, z}, width);
  const Enclosure offset = Enclosure::neg(Enclosure::div({w, w}, width));
  if (!ordered_finite(slope) || !ordered_finite(offset)) return std::nullopt;
  const Enclosure lower_slope{-slope.upper, -slope.lower};
  const Enclosure lower_offset =
      offset.is_exact_zero() ? Enclosure{1.0, 1.0} : Enclosure::sub({1.0, 1.0}, offset);
  out.two({j, {lower_offset, lower_slope}, LawAxis::Frequency},
          {j + 1, {offset, slope}, LawAxis::Frequency});
  return out;
}

// Same choice for one known frequency, which must lie in both ranges. The weights become fixed
// values, so a frequency range that spans several levels does not matter here.
std::optional<Pieces> level_pieces_exact(const MixtureRatePlan& plan, Enclosure f1, Enclosure f2,
                                         double phi, std::uint64_t& first) noexcept {
  if (!finite(phi) || !(f1.lower <= phi && phi <= f1.upper) ||
      !(f2.lower <= phi && phi <= f2.upper)) {
    return std::nullopt;
  }
  const auto& bands = plan.bands();
  const std::uint64_t last = bands.size() - 1;
  const double m = std::fabs(phi);
  const std::uint64_t j = first_level_for(plan, m);
  first = j;
  double t = 0.0;
  if (j != last && bands[j].width > 0.0) {
    // The clamp gives weight 0 below the band and 1 above it, and the branches below reduce both
    // cases to a single level.
    t = clamp((m - bands[j].lower) / bands[j].width, 0.0, 1.0);
  }
  const std::uint64_t k = std::min(last, j + 1);
  Pieces out;
  if (k == j || t == 0.0) {
    out.one(j, WeightLaw::exact({1.0, 1.0}), LawAxis::Frequency);
  } else if (t == 1.0) {
    out.one(k, WeightLaw::exact({1.0, 1.0}), LawAxis::Frequency);
  } else {
    out.two({j, WeightLaw::exact(Enclosure::sub({1.0, 1.0}, {t, t})), LawAxis::Frequency},
            {k, WeightLaw::exact({t, t}), LawAxis::Frequency});
  }
  return out;
}

// Zero-aware sum and product of the admission bound.
Enclosure oplus(Enclosure a, Enclosure b) noexcept {
  return Enclosure::sparse_add(a, b);
}
Enclosure otimes(Enclosure a, Enclosure b) noexcept {
  return Enclosure::sparse_mul(a, b);
}

}  // namespace

// Starts from an unclassified result and returns it unchanged if an input is not finite or no
// single set of weights fits. The exact values are used only when their flags are set. The result
// stores the plan's address, so the plan must outlive it and stay in place.
MixtureClassification MixtureClassification::classify(const MixtureRatePlan& plan, double a,
                                                      double b, Enclosure primary,
                                                      Enclosure companion, bool exact_position_flag,
                                                      double exact_position,
                                                      bool exact_frequency_flag,
                                                      double exact_frequency) noexcept {
  MixtureClassification out;
  if (plan.bands().empty()) dsp::invariant_failure("a rate plan without levels");
  const std::uint64_t frames = frame_count(plan);
  if (!finite(a) || !finite(b) || !finite(primary.lower) || !finite(primary.upper) ||
      !finite(companion.lower) || !finite(companion.upper)) {
    return out;
  }
  const auto frame = frame_pieces(frames, a, b, exact_position_flag, exact_position);
  if (!frame) return out;
  std::uint64_t first = 0;
  const auto level = exact_frequency_flag
                         ? level_pieces_exact(plan, primary, companion, exact_frequency, first)
                         : level_pieces_range(plan, primary, companion, first);
  if (!level) return out;
  if (frame->count * level->count > 4) dsp::invariant_failure("more than four mixture components");
  std::uint32_t n = 0;
  // Levels form the outer loop, so with two of each the order is both frames of the lower level
  // index, then both frames of the next.
  for (std::uint32_t l = 0; l < level->count; ++l) {
    for (std::uint32_t f = 0; f < frame->count; ++f) {
      const Piece& lp = level->piece[l];
      const Piece& fp = frame->piece[f];
      out.components[n++] = {lp.index, fp.index, fp.law, fp.tag, lp.law, lp.tag};
    }
  }
  out.companion = magnitude_range(companion.lower, companion.upper);
  out.count = n;
  out.first_level = first;
  out.plan = &plan;
  out.exact_position = exact_position_flag ? 1 : 0;
  out.exact_frequency = exact_frequency_flag ? 1 : 0;
  return out;
}

// Sums the reconstruction error, alpha times the pair bound, and one term each for position and
// frequency error. The classification must come from this very plan object, since addresses are
// compared; otherwise a default result is returned.
Admission admission_bound(const MixtureRatePlan& plan, const MixtureClassification& c, double alpha,
                          double beta, double gamma) noexcept {
  if (c.plan != &plan || !c.classified() || !finite(alpha) || !finite(beta) || !finite(gamma)) {
    return {};
  }
  const WavetableMixture& mixture = *plan.mixture();
  const auto& bands = plan.bands();
  if (c.first_level >= bands.size()) dsp::invariant_failure("a first level outside the plan");
  const Enclosure u{kUnitRoundoff, kUnitRoundoff};
  const Enclosure eta{kTiny, kTiny};
  Enclosure acc = Enclosure::point(mixture.reconstruction_error_bound());
  if (alpha != 0.0) {
    acc = oplus(Enclosure::mul({alpha, alpha}, Enclosure::point(mixture.pair_bound())), acc);
  }
  const std::uint64_t frames = frame_count(plan);
  // One frame means no blending, and an exact position adds no position error, so either case
  // skips this term.
  if (frames != 1 && c.exact_position == 0) {
    const double e = static_cast<double>(frames - 1);
    const Enclosure eu = Enclosure::mul({e, e}, u);
    const Enclosure step = eu.is_exact_zero() ? eta : oplus(eu, eta);
    // The position error beta is scaled to frame units and gets a rounding share. With 5 frames
    // and beta = 0.01 this is about 0.04 of a frame step.
    const Enclosure q = oplus(Enclosure::mul({e, e}, {beta, beta}), step);
    acc = oplus(acc, otimes(Enclosure::point(mixture.frame_step_bound()), q));
  }
  const MixtureBand& band = bands[c.first_level];
  if (c.first_level + 1 < bands.size() && c.exact_frequency == 0 && band.width > 0.0) {
    const Enclosure v{band.width, band.width};
    // The allowance for the weight's own rounding at the companion frequencies.
    Enclosure allowance{0.0, 0.0};
    const Enclosure r = Enclosure::sub(c.companion, {band.lower, band.lower});
    // If the companion range lies wholly below or wholly above the band, its weight is constant at
    // 0 or 1 and the allowance stays zero.
    if (!(c.companion.upper <= band.lower) && !(band.width <= r.lower)) {
      const double m = Enclosure::magnitude(r);
      const Enclosure mu = Enclosure::mul({m, m}, u);
      const Enclosure head = mu.is_exact_zero() ? eta : oplus(mu, eta);
      // The first part covers the rounding of the subtraction, scaled by the band width, and the
      // second the rounding of the division, whose result is at most 1.
      allowance =
          Enclosure::clamp_to(Enclosure::add(Enclosure::div(head, v),
                                             Enclosure::add(Enclosure::mul({1.0, 1.0}, u), eta)),
                              {0.0, 1.0});
    }
    const Enclosure spread =
        gamma == 0.0 ? allowance : oplus(Enclosure::div({gamma, gamma}, v), allowance);
    // A weight lies between 0 and 1, so it cannot be off by more than 1, and this term never
    // counts more than one full level step.
    const Enclosure w = Enclosure::clamp_to(spread, {0.0, 1.0});
    acc = oplus(acc, otimes(Enclosure::point(band.level_step), w));
  }
  const double h = acc.upper;
  // The upper end is returned in either case, but it is admitted only when zero or positive and
  // finite, so NaN and infinity are refused.
  return {h == 0.0 || (finite(h) && h > 0.0), h};
}

}  // namespace synth
