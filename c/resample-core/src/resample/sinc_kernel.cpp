/*
 * Builds the long windowed-sinc table of the converters and evaluates it at fractional source
 * positions. kernel_point splits a position into a whole frame, one of 256 phases and a remainder;
 * the kernel then takes the tap sums at that phase and the next and blends them by the remainder.
 * Tables are cached per cutoff and shared between kernels. The sums run through function pointers
 * picked for the CPU at build time, with a portable version here as the fallback.
 */
#include "resample/sinc_kernel.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "base/saturate.h"
#include "kernel_sum.h"

namespace resample {

// Scales the passband down when the target rate is lower: a ratio of 0.5 gives 0.475, and every
// ratio from 1 upwards gives 0.95, so all upward conversions share one table.
float kernel_cutoff(double ratio) noexcept {
  const float r = static_cast<float>(ratio);
  // Written out so that a NaN ratio stays NaN rather than depending on std::min's order.
  return 0.95f * (r < 1.0f ? r : (r != r ? r : 1.0f));
}

// Floors to 128 bits without an out-of-range cast, which would be undefined: NaN becomes 0 and
// values beyond the range stick to its ends.
__int128 floor_to_i128(double x) noexcept {
  constexpr __int128 kMax = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
  constexpr __int128 kMin = -kMax - 1;
  if (x != x) return 0;
  const double f = std::floor(x);
  if (f > -0x1p62 && f < 0x1p62) return static_cast<std::int64_t>(f);  // the common, cheap case
  if (f >= 0x1p127) return kMax;
  // Exactly −2^127 is representable, so the comparison is strict here but inclusive at the upper
  // end.
  if (f < -0x1p127) return kMin;
  return static_cast<__int128>(f);
}

// Position 10.7 gives base 10; 0.7 × 256 = 179.2 gives phase 179 and frac 0.2.
KernelPoint kernel_point(double position) noexcept {
  KernelPoint point;
  const double base = std::floor(position);
  point.base = floor_to_i128(position);
  const int phase = base::saturating_floor<int>((position - base) * 256.0);
  // The fraction can round up to 1: for a position of −1e-20 the base is −1 and the product is
  // 256. The clamp makes that phase 255 with frac 1, which interpolation resolves to the first row
  // of frame 0, the right point. It also keeps the row index valid.
  point.phase = static_cast<std::uint32_t>(phase < 0 ? 0 : (phase > 255 ? 255 : phase));
  const double scaled = position * 256.0;
  point.frac = static_cast<float>(scaled - std::floor(scaled));
  return point;
}

namespace {

// The table for one cutoff, computed in single precision; nothing when it cannot
// be allocated.
std::shared_ptr<const std::vector<float>> computed_table(float cutoff) {
  constexpr std::size_t kPoints = kSincTaps * kSincPhases;  // M = 65,536
  std::vector<float> y;
  auto table = std::make_shared<std::vector<float>>();
  try {
    y.resize(kPoints);
    table->resize(kPoints);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const float points = static_cast<float>(kPoints);
  float sum = 0.0f;
  for (std::size_t k = 0; k < kPoints; ++k) {
    const float kf = static_cast<float>(k);
    // A four-term Blackman-Harris window, applied squared below.
    const float w = 0.35875f - 0.48829f * std::cos(2.0f * std::numbers::pi_v<float> * kf / points) +
                    0.14128f * std::cos(4.0f * std::numbers::pi_v<float> * kf / points) -
                    0.01168f * std::cos(6.0f * std::numbers::pi_v<float> * kf / points);
    // Index 32768 is the centre of the prototype, and 256 entries span one source frame.
    const float x = cutoff * (kf - 32768.0f) / 256.0f;
    const float sinc =
        x == 0.0f ? 1.0f
                  : std::sin(std::numbers::pi_v<float> * x) / (std::numbers::pi_v<float> * x);
    y[k] = w * w * sinc;
    sum += y[k];
  }
  // The 256 rows share out the whole prototype, so dividing by a 256th of its sum leaves each row
  // adding up to about 1.
  const float norm = sum / static_cast<float>(kSincPhases);
  // Each row takes every 256th prototype entry, starting later for lower phases. Phase 255 finds
  // the centre 32768 at tap 128, phase 0 finds 32767 at tap 127. A growing phase thus moves the
  // peak towards later frames, and row 0 one frame further on continues from row 255.
  for (std::size_t p = 0; p < kSincPhases; ++p)
    for (std::size_t i = 0; i < kSincTaps; ++i)
      (*table)[p * kSincTaps + i] = y[kSincPhases * i + (kSincPhases - 1 - p)] / norm;
  return table;
}

// The tables of the last few cutoffs, shared by every converter in the process:
// building one costs a millisecond and a half (65,536 sines and cosines), more
// than converting a short window.
std::shared_ptr<const std::vector<float>> table_for(float cutoff) {
  struct Entry {
    std::uint32_t bits;
    std::shared_ptr<const std::vector<float>> table;
  };
  constexpr std::size_t kKept = 4;
  static std::mutex mutex;
  static std::vector<Entry> kept;
  std::uint32_t bits;
  // Keyed by bit pattern, so that a NaN cutoff finds its own entry, which a float comparison never
  // would.
  std::memcpy(&bits, &cutoff, sizeof bits);
  {
    const std::lock_guard lock(mutex);
    for (const Entry& e : kept)
      if (e.bits == bits) return e.table;
  }
  // Built outside the lock so that other cutoffs can be looked up meanwhile. Two threads that miss
  // together may both build and keep the same table; lookups then return the earlier entry.
  auto table = computed_table(cutoff);
  if (!table) return nullptr;
  try {
    const std::lock_guard lock(mutex);
    // Drops the entry added first, since a hit does not refresh the order. Kernels still using
    // that table hold it through their shared pointer.
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back({bits, table});
  } catch (const std::bad_alloc&) {
    // Not kept: the next conversion at this cutoff builds it again.
  }
  return table;
}

}  // namespace

std::optional<SincKernel> SincKernel::build(double ratio) {
  SincKernel kernel;
  const detail::KernelSumSet sums = detail::select_kernel_sums();
  kernel.sums_ = {sums.one, sums.two, sums.four, sums.rows, sums.rows2};
  kernel.cutoff_ = kernel_cutoff(ratio);
  kernel.table_ = table_for(kernel.cutoff_);
  if (!kernel.table_) return std::nullopt;
  return kernel;
}

namespace detail {

namespace {

typedef float Lanes __attribute__((vector_size(16)));

inline Lanes load(const float* p) noexcept {
  Lanes v;
  // Copying through memcpy allows any alignment; x moves by single frames and is rarely on a
  // 16-byte boundary.
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Computes K independent tap sums in one pass, each in sixteen lanes held as four vectors. The
// lanes are joined in the same order as in the vector builds; float addition is not associative,
// so another order would change the rounding. There is no tail loop, so kSincTaps must stay a
// multiple of 16.
template <int K>
inline void baseline_sums(const float* const* x, const float* const* r, float* out) noexcept {
  Lanes a0[K], a1[K], a2[K], a3[K];
  for (int k = 0; k < K; ++k) a0[k] = a1[k] = a2[k] = a3[k] = Lanes{};
  for (std::size_t i = 0; i < kSincTaps; i += 16)
    for (int k = 0; k < K; ++k) {
      a0[k] += load(x[k] + i) * load(r[k] + i);
      a1[k] += load(x[k] + i + 4) * load(r[k] + i + 4);
      a2[k] += load(x[k] + i + 8) * load(r[k] + i + 8);
      a3[k] += load(x[k] + i + 12) * load(r[k] + i + 12);
    }
  for (int k = 0; k < K; ++k) {
    const Lanes s = (a0[k] + a1[k]) + (a2[k] + a3[k]);
    out[k] = (s[0] + s[1]) + (s[2] + s[3]);
  }
}

float kernel_sum_baseline(const float* x, const float* r) noexcept {
  float out;
  baseline_sums<1>(&x, &r, &out);
  return out;
}

void kernel_sums2_baseline(const float* const* x, const float* const* r, float* out) noexcept {
  baseline_sums<2>(x, r, out);
}

void kernel_sums4_baseline(const float* const* x, const float* const* r, float* out) noexcept {
  baseline_sums<4>(x, r, out);
}

void kernel_sums_rows_baseline(const float* x, const float* ra, const float* rb,
                               float* out) noexcept {
  const float* const xs[2] = {x, x};
  const float* const rows[2] = {ra, rb};
  baseline_sums<2>(xs, rows, out);
}

void kernel_sums_rows2_baseline(const float* x0, const float* x1, const float* ra, const float* rb,
                                float* out) noexcept {
  // Fixes the output order x0·ra, x0·rb, x1·ra, x1·rb, on which interpolate_pair relies.
  const float* const xs[4] = {x0, x0, x1, x1};
  const float* const rows[4] = {ra, rb, ra, rb};
  baseline_sums<4>(xs, rows, out);
}

KernelSumSet select_kernel_sums() noexcept {
  // Tested from widest to narrowest, because a CPU with AVX-512 also passes the AVX2 test.
  if (__builtin_cpu_supports("avx512f"))
    return {kernel_sum_avx2, kernel_sums2_avx2, kernel_sums4_avx2, kernel_sums_rows_avx512,
            kernel_sums_rows2_avx512};
  if (__builtin_cpu_supports("avx2"))
    return {kernel_sum_avx2, kernel_sums2_avx2, kernel_sums4_avx2, kernel_sums_rows_avx2,
            kernel_sums_rows2_avx2};
  return {kernel_sum_baseline, kernel_sums2_baseline, kernel_sums4_baseline,
          kernel_sums_rows_baseline, kernel_sums_rows2_baseline};
}

}  // namespace detail

float SincKernel::evaluate(const float* x, std::uint32_t phase) const noexcept {
  return sums_.one(x, row(phase));
}

// The second point is the next sub-phase of the same frames, or after the last
// sub-phase the next frame's first row (taken through the general sums).
float SincKernel::interpolate(const float* x, const KernelPoint& point) const noexcept {
  float ab[2];
  // The table ends at the last phase, so phase + 1 would read past it. Shifting x by one frame
  // instead means that x must have kSincTaps + 1 readable samples here.
  if (point.phase == kSincPhases - 1) {
    const float* const xs[2] = {x, x + 1};
    const float* const rows[2] = {row(point.phase), row(0)};
    sums_.two(xs, rows, ab);
  } else {
    sums_.rows(x, row(point.phase), row(point.phase + 1), ab);
  }
  return ab[0] + (ab[1] - ab[0]) * point.frac;
}

// Gives each channel the same blend as interpolate, but takes all four sums in one call so that
// both channels share the row loads.
void SincKernel::interpolate_pair(const float* x0, const float* x1, const KernelPoint& point,
                                  float& out0, float& out1) const noexcept {
  float v[4];
  if (point.phase == kSincPhases - 1) {
    const float* const xs[4] = {x0, x0 + 1, x1, x1 + 1};
    const float* const rows[4] = {row(point.phase), row(0), row(point.phase), row(0)};
    sums_.four(xs, rows, v);
  } else {
    sums_.rows2(x0, x1, row(point.phase), row(point.phase + 1), v);
  }
  out0 = v[0] + (v[1] - v[0]) * point.frac;
  out1 = v[2] + (v[3] - v[2]) * point.frac;
}

}  // namespace resample
