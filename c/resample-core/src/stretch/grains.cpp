// WSOLA grain search: block-wise waveform-similarity placement of grains.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/invariant.h"
#include "base/muldiv.h"
#include "base/saturate.h"
#include "resample/sinc_interpolator.h"
#include "resample/wsola_render.h"
#include "stretch/gain.h"
#include "stretch/grain_search.h"

namespace resample {

namespace {

// Both totals start at zero because the direct and mirrored routines add to them. The reference
// energy is left out: it does not depend on the candidate and is kept per step.
struct Sums {
  double corr = 0.0;
  double ey = 0.0;
};

// The one scoring formula, shared by the plain and the direct paths so both give
// the same bits.
double score_of(double corr, double ex, double ey, std::uint64_t candidate, std::uint64_t nominal,
                std::uint64_t radius) noexcept {
  // Twice the correlation over the summed energies gives 1 only for equal signals, so level counts
  // as well as shape: a candidate twice as loud as the reference scores 2·2 / (1 + 4) = 0.8. Two
  // silent stretches score 0 instead of dividing by zero.
  const double sim = ex + ey > 1e-12 ? 2.0 * corr / (ex + ey) : 0.0;
  const std::uint64_t d = candidate > nominal ? candidate - nominal : nominal - candidate;
  // The penalty grows with the square of the distance: half the radius costs 0.035 · 0.25 =
  // 0.00875, the full radius 0.035. It therefore decides only between candidates of nearly equal
  // similarity.
  const double q = static_cast<double>(d) / static_cast<double>(radius);
  return sim - 0.035 * (q * q);
}

// Plain evaluation with mirrored, checked reads (any layout, any position).
void plain_sums(const StretchSourceView& view, const StretchWindow& w, const GrainReference& ref,
                std::uint64_t c, std::uint64_t n, std::uint64_t step, double& ex,
                Sums& s) noexcept {
  // ex is overwritten while s is added to, so the caller has to pass in fresh sums.
  ex = 0.0;
  for (std::uint64_t j = 0; j < n; j += step) {
    const double xl = ref.left[j], xr = ref.right.empty() ? 0.0 : ref.right[j];
    const StereoFrame y = view.frame(mirrored_position(w, c + j));
    const double yl = y.left, yr = y.right;
    s.corr += xl * yl + xr * yr;
    ex += xl * xl + xr * xr;
    s.ey += yl * yl + yr * yr;
  }
}

// Searches one grain's candidates against its reference frames. The reference
// energy depends only on the step, so it is computed once per step; candidates
// whose N frames lie inside the window's span and the buffer are read through
// direct pointers, the others with mirrored reads. Mono drops the right-channel
// terms, which are exact zeros and change no sum.
class GrainSearch {
 public:
  // The view, window and reference are held by reference and must outlive the search. The
  // reference must also stay unchanged, because its energies are cached; a new grain needs a new
  // GrainSearch.
  GrainSearch(const WsolaProfile& p, const StretchSourceView& v, const StretchWindow& w,
              const GrainReference& ref, std::uint64_t nominal)
      : view_(v), w_(w), n_(p.window_len), radius_(p.search_radius), ref_(ref), nominal_(nominal) {}

  // There are two energy slots, one for step 1 and one for any other step, so one search may use
  // only a single coarse stride. Scores taken at different steps sum different frames and must not
  // be compared with each other.
  double score(std::uint64_t c, std::uint64_t step) {
    double& ex = step == 1 ? ex_fine_ : ex_coarse_;
    bool& have = step == 1 ? have_fine_ : have_coarse_;
    if (!have) {
      ex = reference_energy(step);
      have = true;
    }
    Sums s;
    if (direct(c))
      direct_sums(c, step, s);
    else
      mirrored_sums(c, step, s);
    return score_of(s.corr, ex, s.ey, c, nominal_, radius_);
  }

 private:
  // Up to source_end mirrored_position returns its input, so reading straight through gives the
  // same samples. A candidate that ends exactly at source_end still qualifies.
  bool direct(std::uint64_t p) const noexcept {
    return p + n_ <= w_.source_end && view_.covers(p, p + n_);
  }

  double reference_energy(std::uint64_t step) const noexcept {
    const double* xl = ref_.left.data();
    double ex = 0.0;
    if (view_.channels() == 1) {
      for (std::uint64_t j = 0; j < n_; j += step) ex += xl[j] * xl[j];
    } else {
      const double* xr = ref_.right.data();
      for (std::uint64_t j = 0; j < n_; j += step) ex += xl[j] * xl[j] + xr[j] * xr[j];
    }
    return ex;
  }

  void mirrored_sums(std::uint64_t c, std::uint64_t step, Sums& s) const noexcept {
    const double* xl = ref_.left.data();
    // The reference has no right channel for mono, so its data must not be indexed; the null
    // pointer selects 0.0 below.
    const double* xr = view_.channels() == 1 ? nullptr : ref_.right.data();
    for (std::uint64_t j = 0; j < n_; j += step) {
      const StereoFrame y = view_.frame(mirrored_position(w_, c + j));
      const double yl = y.left, yr = y.right, ar = xr != nullptr ? xr[j] : 0.0;
      s.corr += xl[j] * yl + ar * yr;
      s.ey += yl * yl + yr * yr;
    }
  }

  // Valid only after direct(c) has returned true, since nothing is checked here. Mono samples are
  // read as adjacent floats, stereo ones through the view's stride.
  void direct_sums(std::uint64_t c, std::uint64_t step, Sums& s) const noexcept {
    const double* xl = ref_.left.data();
    const float* yl = view_.left_at(c);
    if (view_.channels() == 1) {
      double corr = 0.0, ey = 0.0;
      for (std::uint64_t j = 0; j < n_; j += step) {
        const double b = yl[j];
        corr += xl[j] * b;
        ey += b * b;
      }
      s.corr = corr;
      s.ey = ey;
      return;
    }
    const std::uint64_t st = view_.stride();
    const double* xr = ref_.right.data();
    const float* yr = view_.right_at(c);
    for (std::uint64_t j = 0; j < n_; j += step) {
      const double bl = yl[j * st], br = yr[j * st];
      s.corr += xl[j] * bl + xr[j] * br;
      s.ey += bl * bl + br * br;
    }
  }

  const StretchSourceView& view_;
  const StretchWindow& w_;
  std::uint64_t n_, radius_;
  const GrainReference& ref_;
  std::uint64_t nominal_;
  double ex_coarse_ = 0.0, ex_fine_ = 0.0;
  bool have_coarse_ = false, have_fine_ = false;
};

// The pass at step 1 over pos ± stride (within [lo, hi]) after a coarse pass;
// only a strictly better score moves the position.
std::uint64_t refine(GrainSearch& search, std::uint64_t pos, std::uint64_t lo, std::uint64_t hi,
                     std::uint64_t stride) {
  // With a stride of 1 the coarse pass has already scored each candidate in the range at full
  // resolution.
  if (stride == 1) return pos;
  // The winner is scored again at step 1, as its coarse score summed fewer frames and cannot serve
  // as the mark to beat.
  double best = search.score(pos, 1);
  // Saturation stops the range from wrapping near frame 0, and lo and hi still bound it: pos 100
  // with stride 8, lo 95 and hi 300 gives 95 to 108.
  const std::uint64_t fine_lo = std::max(base::saturating_sub(pos, stride), lo);
  const std::uint64_t fine_hi = std::min(base::saturating_add(pos, stride), hi);
  std::uint64_t fine_pos = pos;
  for (std::uint64_t c = fine_lo; c <= fine_hi; ++c) {
    const double s = search.score(c, 1);
    if (s > best) {
      best = s;
      fine_pos = c;
    }
  }
  return fine_pos;
}

// Where between its neighbours the score peaks around `pos`: the vertex of the
// parabola through the scores at pos - 1, pos and pos + 1 (step 1), within half
// a frame; 0 at the candidate range's ends or without a peak. Whole-frame grain
// positions would round every continuation the same way on a steady tone (for
// 440 Hz at 44.1 kHz and 1.25×, a quarter of a frame per grain), and the chain
// would add those errors up into a pitch error of about a cent.
double vertex_offset(GrainSearch& search, std::uint64_t pos, std::uint64_t lo, std::uint64_t hi) {
  // Both neighbours must be valid candidates, so an end of the range has no vertex. This also
  // keeps pos - 1 from wrapping at 0.
  if (pos <= lo || pos >= hi) return 0.0;
  const double before = search.score(pos - 1, 1), at = search.score(pos, 1),
               after = search.score(pos + 1, 1);
  const double curvature = before - 2.0 * at + after;
  // Written as a negation so that a NaN curvature is turned away along with flat and
  // upward-curving scores.
  if (!(curvature < 0.0)) return 0.0;
  // Scores 0.90, 0.96 and 0.94 give a curvature of -0.08 and an offset of 0.5 · -0.04 / -0.08 =
  // 0.25, toward the better neighbour. The clamp matters when pos sits at the edge of the fine
  // range and the neighbour outside it scores higher.
  return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

}  // namespace

// Reflects with a period of twice the span, repeating the edge frame. For a source of 10 to 14
// (end excluded), 14 maps to 13, 15 to 12, 17 to 10, and 18 starts forward again at 10. The span
// must not be empty when p is at or past the end, or the modulo divides by zero. Positions before
// source_start come back unchanged, so callers clamp those themselves.
std::uint64_t mirrored_position(const StretchWindow& w, std::uint64_t p) noexcept {
  if (p < w.source_end) return p;
  const std::uint64_t ls = w.source_end - w.source_start;
  const std::uint64_t d = p - w.source_start;
  const std::uint64_t q = d % ls;
  return (d / ls) % 2 == 0 ? w.source_start + q : w.source_start + ls - 1 - q;
}

StereoFrame frame_between(const StretchSourceView& view, const StretchWindow& w, std::uint64_t pos,
                          double fraction) noexcept {
  // Whole positions bypass the filter, so their samples stay bit-exact.
  if (fraction == 0.0) return view.frame(mirrored_position(w, pos));
  // Built once, on the first fractional read, and then shared by all threads; the language makes
  // this initialisation thread-safe.
  static const SincInterpolator kInterpolator = *SincInterpolator::create(1.0);
  // Floor leaves a remainder of 0 or more for negative fractions too: -0.25 becomes one frame back
  // plus 0.75.
  const double whole = std::floor(fraction);
  // Signed arithmetic is needed here, as the centre or the first tap can fall below frame 0.
  const std::int64_t centre = static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(whole);
  // With 32 taps this starts 15 frames before the centre, so the wanted point lies between the
  // 16th and 17th tap.
  const std::int64_t first = centre - static_cast<std::int64_t>(kInterpolatorTaps / 2 - 1);
  const auto lowest = static_cast<std::int64_t>(w.source_start);
  std::array<float, kInterpolatorTaps> left, right;
  const auto a = static_cast<std::uint64_t>(std::max(first, lowest));
  const std::uint64_t b = a + kInterpolatorTaps;
  // The test on first is needed besides the one on the buffer: once a has been raised to the
  // source start, a straight read would shift all the taps.
  if (first >= lowest && b <= w.source_end && view.covers(a, b)) {
    const float* l = view.left_at(a);
    const float* r = view.right_at(a);
    const std::uint64_t stride = view.stride();
    for (std::size_t t = 0; t < kInterpolatorTaps; ++t) {
      left[t] = l[t * stride];
      right[t] = r != nullptr ? r[t * stride] : 0.0f;
    }
  } else {
    for (std::size_t t = 0; t < kInterpolatorTaps; ++t) {
      // Each tap is clamped on its own. If first lies 3 frames before the source start, taps 0 to
      // 3 all read the start frame and tap 4 reads the next one.
      const auto q =
          static_cast<std::uint64_t>(std::max(first + static_cast<std::int64_t>(t), lowest));
      const StereoFrame x = view.frame(mirrored_position(w, q));
      left[t] = x.left;
      right[t] = x.right;
    }
  }
  const InterpolatedPair v = kInterpolator.interpolate(left, right, fraction - whole);
  return {v.first, v.second};
}

// Scores a single candidate through the plain path, rebuilding the reference on each call. It
// should agree with GrainSearch::score for the same step, so a change to one summation has to be
// made in the other.
double grain_similarity(const WsolaProfile& profile, const StretchSourceView& view,
                        const StretchWindow& window, std::uint64_t reference, std::uint64_t nominal,
                        std::uint64_t candidate, std::uint64_t step,
                        double reference_fraction) noexcept {
  GrainReference ref;
  ref.copy_from(profile, view, window, reference, reference_fraction);
  double ex = 0.0;
  Sums s;
  plain_sums(view, window, ref, candidate, profile.window_len, step, ex, s);
  return score_of(s.corr, ex, s.ey, candidate, nominal, profile.search_radius);
}

void GrainReference::copy_from(const WsolaProfile& profile, const StretchSourceView& view,
                               const StretchWindow& window, std::uint64_t start, double fraction) {
  const std::uint64_t n = profile.window_len;
  // Later calls with the same profile and view find the vectors at their final size, so one
  // reference can be reused for a whole block without allocating again.
  left.resize(n);
  right.resize(view.channels() == 1 ? 0 : n);
  for (std::uint64_t j = 0; j < n; ++j) {
    const StereoFrame x = frame_between(view, window, start + j, fraction);
    left[j] = x.left;
    if (!right.empty()) right[j] = x.right;
  }
}

GrainPosition search_grain_position(const WsolaProfile& profile, const StretchSourceView& view,
                                    const StretchWindow& window, const GrainReference& reference,
                                    std::uint64_t nominal, std::uint64_t lo,
                                    std::uint64_t hi) noexcept {
  const std::uint64_t stride = profile.search_stride;
  GrainSearch search(profile, view, window, reference, nominal);
  // The nominal position is scored first, and with the strict comparison below a candidate has to
  // beat it, not just equal it.
  double best = search.score(nominal, stride);
  std::uint64_t pos = nominal;
  for (std::uint64_t c = lo; c <= hi; c += stride) {
    const double s = search.score(c, stride);
    if (s > best) {
      best = s;
      pos = c;
    }
    // Leaving before the increment keeps c from passing hi or wrapping. The coarse pass may skip
    // hi itself; the fine pass can still reach it.
    if (hi - c < stride) break;
  }
  // This tests the coarse score, distance penalty included. Below it no candidate resembles the
  // reference enough, so the fine pass is not worth running.
  if (best < 0.2) return {nominal, 0.0};
  pos = refine(search, pos, lo, hi, stride);
  return {pos, vertex_offset(search, pos, lo, hi)};
}

namespace {

// Block `block` of the window's one grain chain: the grains it shares with
// `previous` (block - 1's, or nothing for block 0) are taken from there, every
// later one is searched against its predecessor's continuation.
StretchResult<GrainBlock> chain_block(const WsolaProfile& profile, const StretchSourceView& view,
                                      const StretchWindow& window, std::uint64_t block,
                                      const GrainBlock* previous, StretchCancel& cancel) {
  const std::uint64_t n = profile.window_len, radius = profile.search_radius;
  const std::uint64_t m = window.render_end - window.render_start;
  const std::uint64_t ls = window.source_end - window.source_start;
  GrainBlock out;
  // An empty window yields an empty block, not an error. The check also protects the divisions by
  // n and m below.
  if (m == 0 || ls == 0 || n == 0) return out;
  // The last grain that still starts inside the output: with n = 1000, 2000 output frames end in
  // grain 1 and 2001 in grain 2.
  const std::uint64_t last_of_window = (m - 1) / n;
  if (block > last_of_window / kGrainsPerBlock + 1) return out;  // beyond the window
  // With K for kGrainsPerBlock, block 1 holds grains K - 3 to 2K and block 2 holds 2K - 3 to 3K.
  // Neighbours thus share four grains, which gives the first new grain its predecessor.
  out.first_grain = block > 0 ? kGrainsPerBlock * block - 3 : 0;
  const std::uint64_t last = std::min(last_of_window, kGrainsPerBlock * block + kGrainsPerBlock);
  if (out.first_grain > last) return out;
  try {
    out.offsets.reserve(last - out.first_grain + 1);
    out.fractions.reserve(last - out.first_grain + 1);
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  GrainReference reference;
  for (std::uint64_t k = out.first_grain; k <= last; ++k) {
    if (cancel()) return stretch_failure(StretchErrorKind::Cancelled);
    // The order of the tests matters: the unsigned subtraction is valid only once k is known not
    // to lie before the previous block's first grain.
    if (previous != nullptr && k >= previous->first_grain &&
        k - previous->first_grain < previous->offsets.size()) {
      out.offsets.push_back(previous->offsets[k - previous->first_grain]);
      out.fractions.push_back(previous->fractions[k - previous->first_grain]);
      continue;
    }
    // k·N < M, so the quotient stays below the source span.
    const std::uint64_t nominal = window.source_start + *base::mul_div_floor(k * n, ls, m);
    if (out.offsets.empty()) {  // the window's first grain
      out.offsets.push_back(nominal);
      out.fractions.push_back(0.0);
      continue;
    }
    const std::uint64_t lo = std::max(window.source_start, base::saturating_sub(nominal, radius));
    // hi is inclusive, hence the last source frame and not the end.
    const std::uint64_t hi = std::min(window.source_end - 1, base::saturating_add(nominal, radius));
    // The target is what the predecessor would play next, n frames past its start and at the same
    // fraction. Each search therefore depends on the one before, and grains cannot be placed out
    // of order.
    reference.copy_from(profile, view, window, out.offsets.back() + n, out.fractions.back());
    const GrainPosition pos =
        search_grain_position(profile, view, window, reference, nominal, lo, hi);
    out.offsets.push_back(pos.frame);
    out.fractions.push_back(pos.fraction);
  }
  return out;
}

}  // namespace

StretchResult<GrainBlock> next_grain_block(const WsolaProfile& profile,
                                           const StretchSourceView& view,
                                           const StretchWindow& window, std::uint64_t block,
                                           const GrainBlock& previous, StretchCancel cancel) {
  return chain_block(profile, view, window, block, &previous, cancel);
}

StretchResult<GrainBlock> search_grain_block(const WsolaProfile& profile,
                                             const StretchSourceView& view,
                                             const StretchWindow& window, std::uint64_t block,
                                             StretchCancel cancel) {
  // The chain has to be replayed from block 0, so the cost grows with the block number;
  // next_grain_block avoids this when the preceding block is at hand. An error or a cancellation
  // ends the loop and is returned.
  auto current = chain_block(profile, view, window, 0, nullptr, cancel);
  for (std::uint64_t b = 1; current && b <= block; ++b)
    current = chain_block(profile, view, window, b, &*current, cancel);
  return current;
}

StereoFrame GrainBlock::sample_at(const WsolaProfile& profile, const StretchSourceView& view,
                                  const StretchWindow& window,
                                  std::uint64_t offset) const noexcept {
  const std::uint64_t n = profile.window_len;
  const std::uint64_t k = offset / n, j = offset % n;
  // Testing k against first_grain first keeps the subtraction from wrapping.
  if (k < first_grain || k - first_grain >= offsets.size())
    base::fail_invariant("grain outside its block");
  const std::uint64_t idx = k - first_grain;
  const StereoFrame current = frame_between(view, window, offsets[idx] + j, fractions[idx]);
  // The first stored grain has no predecessor here to fade from, so it plays alone.
  if (idx == 0) return current;
  // The predecessor is read n frames further on, in its second half. With n = 1000, offset 2500
  // mixes grain 2 at frame 500 with grain 1 at frame 1500, and the window value moves the mix
  // toward grain 2.
  const StereoFrame previous =
      frame_between(view, window, offsets[idx - 1] + n + j, fractions[idx - 1]);
  return blend_frames(previous, current, profile.window[j]);
}

}  // namespace resample
