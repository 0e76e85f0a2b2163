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
    Lanes<N> t0, t1, t2, t3, l, r;
    for (int i = 0; i < N; ++i) {
      t0[i] = row[j0 + i];
      t1[i] = row[kNextRow + j0 + i];
      t2[i] = row[kNextBlock + j0 + i];
      t3[i] = row[kNextBlock + kNextRow + j0 + i];
      l[i] = left[j0 + i];
      r[i] = right[j0 + i];
    }
    const Lanes<N> t = ib * (ia * t0 + a * t1) + b * (ia * t2 + a * t3);
    const Lanes<N> pl = t * l, pr = t * r;
    for (int i = 0; i < N; ++i) {
      sum_l = sum_l + pl[i];
      sum_r = sum_r + pr[i];
    }
  }
  return {static_cast<float>(sum_l), static_cast<float>(sum_r)};
}

// Plain form, N reads in N lanes. With `may_skip`, block k + 1 is not read when
// every bandwidth fraction is 0: (1 − 0)·x + 0·y is x for every tap (no tap is −0).
template <int N>
[[maybe_unused]] void plain_lanes(dsp::SincSample* out, const dsp::SincRowRef* reads,
                                  const dsp::SincWindowPair* windows, bool may_skip) noexcept {
  Lanes<N> a, ia, b, ib;
  bool all_zero = true;
  for (int i = 0; i < N; ++i) {
    a[i] = reads[i].phase_fraction;
    ia[i] = 1.0 - a[i];
    b[i] = reads[i].bandwidth_fraction;
    ib[i] = 1.0 - b[i];
    all_zero = all_zero && b[i] == 0.0;
  }
  const bool skip = may_skip && all_zero;
  Lanes<N> sum_l = {}, sum_r = {};
  for (std::size_t j = 0; j < dsp::kSincTaps; ++j) {
    Lanes<N> t0, t1, l, r;
    for (int i = 0; i < N; ++i) {
      t0[i] = reads[i].row[j];
      t1[i] = reads[i].row[kNextRow + j];
      l[i] = windows[i].left[j];
      r[i] = windows[i].right[j];
    }
    Lanes<N> t;
    if (skip) {
      t = ia * t0 + a * t1;
    } else {
      Lanes<N> t2 = {}, t3 = {};
      for (int i = 0; i < N; ++i) {
        t2[i] = reads[i].row[kNextBlock + j];
        t3[i] = reads[i].row[kNextBlock + kNextRow + j];
      }
      t = ib * (ia * t0 + a * t1) + b * (ia * t2 + a * t3);
    }
    sum_l = sum_l + t * l;
    sum_r = sum_r + t * r;
  }
  for (int i = 0; i < N; ++i)
    out[i] = dsp::SincSample{static_cast<float>(sum_l[i]), static_cast<float>(sum_r[i])};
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
    Lanes<W> t0, t1, l, r;
    const std::size_t j0 = std::size_t(m) * W;
    for (int i = 0; i < W; ++i) {
      t0[i] = row[j0 + i];
      t1[i] = row[kNextRow + j0 + i];
      l[i] = left[j0 + i];
      r[i] = right[j0 + i];
    }
    Lanes<W> t;
    if (near_only) {
      t = ia * t0 + a * t1;
    } else {
      Lanes<W> t2 = {}, t3 = {};
      for (int i = 0; i < W; ++i) {
        t2[i] = row[kNextBlock + j0 + i];
        t3[i] = row[kNextBlock + kNextRow + j0 + i];
      }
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
