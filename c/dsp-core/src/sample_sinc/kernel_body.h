// The kernel text of one instruction set, included once per level file inside that
// level's namespace. Everything here has internal linkage: a copy built with wider
// vector flags can never be lent to baseline code. Vector lanes are GCC vector
// extensions, whose operations are the element-wise IEEE ones, so lanes keep the
// scalar bits.
//
// Every kernel forms tap j as
//   (1 − b)·((1 − a)·T[k][g][j] + a·T[k][g+1][j]) + b·((1 − a)·T[k+1][g][j] + a·T[k+1][g+1][j])
// in binary64 with exactly this grouping (the operands of each operation may be
// swapped, never regrouped).

namespace {

constexpr std::size_t kNextRow = dsp::kSincRowStride;
constexpr std::size_t kNextBlock = dsp::kSincBlockStride;

template <int N>
struct LanesOf;
template <>
struct LanesOf<2> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct LanesOf<4> {
  typedef double type __attribute__((vector_size(32)));
};
template <>
struct LanesOf<8> {
  typedef double type __attribute__((vector_size(64)));
};
template <int N>
using Lanes = typename LanesOf<N>::type;

template <int N>
struct FloatLanesOf;
template <>
struct FloatLanesOf<2> {
  typedef float type __attribute__((vector_size(8)));
};
template <>
struct FloatLanesOf<4> {
  typedef float type __attribute__((vector_size(16)));
};
template <>
struct FloatLanesOf<8> {
  typedef float type __attribute__((vector_size(32)));
};

// N consecutive binary32 values widened exactly to binary64 lanes.
// With AVX the four-lane widening is one instruction, used directly: GCC lowers the
// generic conversion of four lanes to half-width conversions
// and lane inserts, which made the batched kernels slower than the single one. The
// widening is exact either way.
template <int N>
[[maybe_unused]] inline Lanes<N> load_widened(const float* p) noexcept {
#if defined(__AVX__)
  if constexpr (N == 4) return Lanes<4>(_mm256_cvtps_pd(_mm_loadu_ps(p)));
#endif
  typename FloatLanesOf<N>::type narrow;
  __builtin_memcpy(&narrow, p, sizeof narrow);
  return __builtin_convertvector(narrow, Lanes<N>);
}

[[maybe_unused]] inline double sinc_tap(const float* row, std::size_t j, double a, double ia,
                                        double b, double ib) noexcept {
  const double near = ia * double(row[j]) + a * double(row[kNextRow + j]);
  const double far = ia * double(row[kNextBlock + j]) + a * double(row[kNextBlock + kNextRow + j]);
  return ib * near + b * far;
}

// Plain form, taps vectorised N at a time, each channel one running sum from +0
// in tap order.
template <int N>
[[maybe_unused]] dsp::SincSample plain_single(const dsp::SincRowRef& read, const float* left,
                                              const float* right) noexcept {
  const double a = read.phase_fraction, ia = 1.0 - a;
  const double b = read.bandwidth_fraction, ib = 1.0 - b;
  const float* const row = read.row;
  double sum_l = 0.0, sum_r = 0.0;
  for (std::size_t j0 = 0; j0 < dsp::kSincTaps; j0 += N) {
    const Lanes<N> t0 = load_widened<N>(row + j0);
    const Lanes<N> t1 = load_widened<N>(row + kNextRow + j0);
    const Lanes<N> t2 = load_widened<N>(row + kNextBlock + j0);
    const Lanes<N> t3 = load_widened<N>(row + kNextBlock + kNextRow + j0);
    const Lanes<N> l = load_widened<N>(left + j0);
    const Lanes<N> r = load_widened<N>(right + j0);
    const Lanes<N> t = ib * (ia * t0 + a * t1) + b * (ia * t2 + a * t3);
    const Lanes<N> pl = t * l, pr = t * r;
    for (int i = 0; i < N; ++i) {
      sum_l = sum_l + pl[i];
      sum_r = sum_r + pr[i];
    }
  }
  return {static_cast<float>(sum_l), static_cast<float>(sum_r)};
}

// Four taps of four reads (p[i] holds read i) regrouped by tap: c[j] holds tap j
// of every read.
[[maybe_unused]] inline void transpose4(const Lanes<4>* p, Lanes<4>* c) noexcept {
  const Lanes<4> u0 = __builtin_shufflevector(p[0], p[1], 0, 4, 2, 6);
  const Lanes<4> u1 = __builtin_shufflevector(p[0], p[1], 1, 5, 3, 7);
  const Lanes<4> u2 = __builtin_shufflevector(p[2], p[3], 0, 4, 2, 6);
  const Lanes<4> u3 = __builtin_shufflevector(p[2], p[3], 1, 5, 3, 7);
  c[0] = __builtin_shufflevector(u0, u2, 0, 1, 4, 5);
  c[1] = __builtin_shufflevector(u1, u3, 0, 1, 4, 5);
  c[2] = __builtin_shufflevector(u0, u2, 2, 3, 6, 7);
  c[3] = __builtin_shufflevector(u1, u3, 2, 3, 6, 7);
}

template <int N>
[[maybe_unused]] inline void by_tap(const Lanes<4>* p, Lanes<N>* c) noexcept {
  if constexpr (N == 4) {
    transpose4(p, c);
  } else {
    static_assert(N == 8);
    Lanes<4> low[4], high[4];
    transpose4(p, low);
    transpose4(p + 4, high);
    for (int j = 0; j < 4; ++j)
      c[j] = __builtin_shufflevector(low[j], high[j], 0, 1, 2, 3, 4, 5, 6, 7);
  }
}

// Plain form, N reads in N lanes: each read's taps and products are formed four
// taps at a time, then turned so that lane i carries read i and each lane's sum
// still runs in tap order from +0. With `may_skip`, block k + 1 is not read when
// every bandwidth fraction is 0: (1 − 0)·x + 0·y is x for every tap (no tap is −0).
template <int N>
[[maybe_unused]] void plain_lanes(dsp::SincSample* out, const dsp::SincRowRef* reads,
                                  const dsp::SincWindowPair* windows, bool may_skip) noexcept {
  bool all_zero = true;
  for (int i = 0; i < N; ++i) all_zero = all_zero && reads[i].bandwidth_fraction == 0.0;
  const bool skip = may_skip && all_zero;
  Lanes<N> sum_l = {}, sum_r = {};
  for (std::size_t j0 = 0; j0 < dsp::kSincTaps; j0 += 4) {
    Lanes<4> pl[N], pr[N];
    for (int i = 0; i < N; ++i) {
      const double a = reads[i].phase_fraction, ia = 1.0 - a;
      const float* const row = reads[i].row;
      const Lanes<4> t0 = load_widened<4>(row + j0);
      const Lanes<4> t1 = load_widened<4>(row + kNextRow + j0);
      Lanes<4> t;
      if (skip) {
        t = ia * t0 + a * t1;
      } else {
        const double b = reads[i].bandwidth_fraction, ib = 1.0 - b;
        const Lanes<4> t2 = load_widened<4>(row + kNextBlock + j0);
        const Lanes<4> t3 = load_widened<4>(row + kNextBlock + kNextRow + j0);
        t = ib * (ia * t0 + a * t1) + b * (ia * t2 + a * t3);
      }
      pl[i] = t * load_widened<4>(windows[i].left + j0);
      pr[i] = t * load_widened<4>(windows[i].right + j0);
    }
    Lanes<N> tl[4], tr[4];
    by_tap<N>(pl, tl);
    by_tap<N>(pr, tr);
    for (int jj = 0; jj < 4; ++jj) {
      sum_l = sum_l + tl[jj];
      sum_r = sum_r + tr[jj];
    }
  }
  for (int i = 0; i < N; ++i)
    out[i] = dsp::SincSample{static_cast<float>(sum_l[i]), static_cast<float>(sum_r[i])};
}

// Plain form for Q groups of four reads in four-wide lanes, the groups interleaved in
// one pass over the taps so that their 2·Q running sums overlap instead of waiting on
// each other; every lane's sum is still the one plain_lanes<4> forms (tap order from
// +0, the same coefficient grouping). The per-read weights are formed once, not once
// per tap block. With `Skip` every bandwidth fraction is 0 and block k + 1 is not read
// (see plain_lanes).
template <int Q, bool Skip>
[[maybe_unused]] void plain_quads_with(dsp::SincSample* out, const dsp::SincRowRef* reads,
                                       const dsp::SincWindowPair* windows) noexcept {
  constexpr int kReads = 4 * Q;
  double wa[kReads], wia[kReads], wb[kReads], wib[kReads];
  const float* rows[kReads];
  for (int i = 0; i < kReads; ++i) {
    wa[i] = reads[i].phase_fraction;
    wia[i] = 1.0 - wa[i];
    wb[i] = reads[i].bandwidth_fraction;
    wib[i] = 1.0 - wb[i];
    rows[i] = reads[i].row;
  }
  Lanes<4> sum_l[Q] = {}, sum_r[Q] = {};
  for (std::size_t j0 = 0; j0 < dsp::kSincTaps; j0 += 4) {
#pragma GCC unroll 2
    for (int q = 0; q < Q; ++q) {
      Lanes<4> pl[4], pr[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const int i = 4 * q + k;
        const float* const row = rows[i];
        const Lanes<4> t0 = load_widened<4>(row + j0);
        const Lanes<4> t1 = load_widened<4>(row + kNextRow + j0);
        Lanes<4> t;
        if constexpr (Skip) {
          t = wia[i] * t0 + wa[i] * t1;
        } else {
          const Lanes<4> t2 = load_widened<4>(row + kNextBlock + j0);
          const Lanes<4> t3 = load_widened<4>(row + kNextBlock + kNextRow + j0);
          t = wib[i] * (wia[i] * t0 + wa[i] * t1) + wb[i] * (wia[i] * t2 + wa[i] * t3);
        }
        pl[k] = t * load_widened<4>(windows[i].left + j0);
        pr[k] = t * load_widened<4>(windows[i].right + j0);
      }
      Lanes<4> tl[4], tr[4];
      transpose4(pl, tl);
      transpose4(pr, tr);
      for (int jj = 0; jj < 4; ++jj) {
        sum_l[q] = sum_l[q] + tl[jj];
        sum_r[q] = sum_r[q] + tr[jj];
      }
    }
  }
  for (int q = 0; q < Q; ++q)
    for (int k = 0; k < 4; ++k)
      out[4 * q + k] =
          dsp::SincSample{static_cast<float>(sum_l[q][k]), static_cast<float>(sum_r[q][k])};
}

template <int Q>
[[maybe_unused]] void plain_quads(dsp::SincSample* out, const dsp::SincRowRef* reads,
                                  const dsp::SincWindowPair* windows) noexcept {
  bool all_zero = true;
  for (int i = 0; i < 4 * Q; ++i) all_zero = all_zero && reads[i].bandwidth_fraction == 0.0;
  if (all_zero) {
    plain_quads_with<Q, true>(out, reads, windows);
  } else {
    plain_quads_with<Q, false>(out, reads, windows);
  }
}

// Balanced form of width W: partial sum i holds the taps j ≡ i (mod W), summed as
// a balanced tree in tap order; the W partial sums are combined pairwise, then +0
// is added so that a −0 result becomes +0.
template <int W>
[[maybe_unused]] dsp::SincSample balanced_single(const dsp::SincRowRef& read, const float* left,
                                                 const float* right) noexcept {
  constexpr int kGroups = int(dsp::kSincTaps) / W;
  const double a = read.phase_fraction, ia = 1.0 - a;
  const double b = read.bandwidth_fraction, ib = 1.0 - b;
  const float* const row = read.row;
  const bool near_only = b == 0.0;
  Lanes<W> part_l[kGroups], part_r[kGroups];
  for (int m = 0; m < kGroups; ++m) {
    const std::size_t j0 = std::size_t(m) * W;
    const Lanes<W> t0 = load_widened<W>(row + j0);
    const Lanes<W> t1 = load_widened<W>(row + kNextRow + j0);
    const Lanes<W> l = load_widened<W>(left + j0);
    const Lanes<W> r = load_widened<W>(right + j0);
    Lanes<W> t;
    if (near_only) {
      t = ia * t0 + a * t1;
    } else {
      const Lanes<W> t2 = load_widened<W>(row + kNextBlock + j0);
      const Lanes<W> t3 = load_widened<W>(row + kNextBlock + kNextRow + j0);
      t = ib * (ia * t0 + a * t1) + b * (ia * t2 + a * t3);
    }
    part_l[m] = t * l;
    part_r[m] = t * r;
  }
  for (int count = kGroups; count > 1; count /= 2) {
    for (int m = 0; m < count / 2; ++m) {
      part_l[m] = part_l[2 * m] + part_l[2 * m + 1];
      part_r[m] = part_r[2 * m] + part_r[2 * m + 1];
    }
  }
  double lane_l[W], lane_r[W];
  for (int i = 0; i < W; ++i) lane_l[i] = part_l[0][i], lane_r[i] = part_r[0][i];
  for (int count = W; count > 1; count /= 2) {
    for (int i = 0; i < count / 2; ++i) {
      lane_l[i] = lane_l[2 * i] + lane_l[2 * i + 1];
      lane_r[i] = lane_r[2 * i] + lane_r[2 * i + 1];
    }
  }
  return {static_cast<float>(lane_l[0] + 0.0), static_cast<float>(lane_r[0] + 0.0)};
}

template <int W>
[[maybe_unused]] void balanced_many(dsp::SincSample* out, const dsp::SincRowRef* reads,
                                    const dsp::SincWindowPair* windows, int count) noexcept {
  for (int i = 0; i < count; ++i)
    out[i] = balanced_single<W>(reads[i], windows[i].left, windows[i].right);
}

// The address of one read (see sinc_address).
[[maybe_unused]] inline bool address_in_range(double position, double ratio) noexcept {
  return position >= 0.0 && position < 2147483648.0 && ratio >= 0.0 && ratio <= 2.0;
}

[[maybe_unused]] inline void address_one(const float* table, double position, double ratio,
                                         dsp::SincRowRef& read, std::int64_t& start) noexcept {
  const double widened = (ratio > 1.0 ? ratio : 1.0) - 1.0;
  const double h = (widened < 1.0 ? widened : 1.0) * 32.0;
  const auto k = static_cast<std::int64_t>(h < 31.0 ? h : 31.0);
  const double b = h - static_cast<double>(k);
  const auto n = static_cast<std::int64_t>(position);
  const double q = (position - static_cast<double>(n)) * 512.0;
  const auto g = static_cast<std::int64_t>(q < 511.0 ? q : 511.0);
  const double a = q - static_cast<double>(g);
  read = {table + (k * std::int64_t(dsp::kSincPhaseRows) + g) * std::int64_t(dsp::kSincTaps), a, b};
  start = n - 31;
}

}  // namespace
