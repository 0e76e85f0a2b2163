#include "resample/sinc_kernel.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/saturate.h"
#include "kernel_sum.h"

namespace resample {

float kernel_cutoff(double ratio) noexcept {
  const float r = static_cast<float>(ratio);
  // Written out so that a NaN ratio stays NaN rather than depending on std::min's order.
  return 0.95f * (r < 1.0f ? r : (r != r ? r : 1.0f));
}

__int128 floor_to_i128(double x) noexcept {
  constexpr __int128 kMax = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
  constexpr __int128 kMin = -kMax - 1;
  if (x != x) return 0;
  const double f = std::floor(x);
  if (f >= 0x1p127) return kMax;
  if (f < -0x1p127) return kMin;
  return static_cast<__int128>(f);
}

KernelPoint kernel_point(double position) noexcept {
  KernelPoint point;
  const double base = std::floor(position);
  point.base = floor_to_i128(position);
  const int phase = base::saturating_floor<int>((position - base) * 256.0);
  point.phase = static_cast<std::uint32_t>(phase < 0 ? 0 : (phase > 255 ? 255 : phase));
  const double scaled = position * 256.0;
  point.frac = static_cast<float>(scaled - std::floor(scaled));
  return point;
}

std::optional<SincKernel> SincKernel::build(double ratio) {
  constexpr std::size_t kPoints = kSincTaps * kSincPhases;  // M = 65,536
  SincKernel kernel;
  kernel.sum_ = detail::select_kernel_sum();
  kernel.cutoff_ = kernel_cutoff(ratio);
  std::vector<float> y;
  try {
    y.resize(kPoints);
    kernel.table_.resize(kPoints);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // The whole table is computed in single precision.
  constexpr float kPi = 3.14159265358979323846f;
  const float points = static_cast<float>(kPoints);
  const float cutoff = kernel.cutoff_;
  float sum = 0.0f;
  for (std::size_t k = 0; k < kPoints; ++k) {
    const float kf = static_cast<float>(k);
    const float w = 0.35875f - 0.48829f * std::cos(2.0f * kPi * kf / points) +
                    0.14128f * std::cos(4.0f * kPi * kf / points) -
                    0.01168f * std::cos(6.0f * kPi * kf / points);
    const float x = cutoff * (kf - 32768.0f) / 256.0f;
    const float sinc = x == 0.0f ? 1.0f : std::sin(kPi * x) / (kPi * x);
    y[k] = w * w * sinc;
    sum += y[k];
  }
  const float norm = sum / static_cast<float>(kSincPhases);
  for (std::size_t p = 0; p < kSincPhases; ++p)
    for (std::size_t i = 0; i < kSincTaps; ++i)
      kernel.table_[p * kSincTaps + i] = y[kSincPhases * i + (kSincPhases - 1 - p)] / norm;
  return kernel;
}

namespace detail {

namespace {

typedef float Lanes __attribute__((vector_size(16)));

inline Lanes load(const float* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

float kernel_sum_baseline(const float* x, const float* r) noexcept {
  Lanes a0{}, a1{}, a2{}, a3{};
  for (std::size_t i = 0; i < kSincTaps; i += 16) {
    a0 += load(x + i) * load(r + i);
    a1 += load(x + i + 4) * load(r + i + 4);
    a2 += load(x + i + 8) * load(r + i + 8);
    a3 += load(x + i + 12) * load(r + i + 12);
  }
  const Lanes s = (a0 + a1) + (a2 + a3);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

KernelSum select_kernel_sum() noexcept {
  return __builtin_cpu_supports("avx2") ? kernel_sum_avx2 : kernel_sum_baseline;
}

}  // namespace detail

float SincKernel::evaluate(const float* x, std::uint32_t phase) const noexcept {
  return sum_(x, row(phase));
}

float SincKernel::interpolate(const float* x, const KernelPoint& point) const noexcept {
  const float a = evaluate(x, point.phase);
  const float b =
      point.phase == kSincPhases - 1 ? evaluate(x + 1, 0) : evaluate(x, point.phase + 1);
  return a + (b - a) * point.frac;
}

}  // namespace resample
