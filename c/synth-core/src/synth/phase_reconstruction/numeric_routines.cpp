/*
 * Stateless conversion and arithmetic helpers that do not call one another. They turn integer
 * tables over 5040 into doubles or intervals, flatten intervals into plain bounds, shift and scale
 * cubics, narrow doubles to float and total storage sizes with an overflow check.
 */
#include "synth/phase_reconstruction/numeric_routines.h"

#include <cmath>
#include <limits>

namespace synth {

using dsp::Enclosure;

std::array<std::array<double, 2>, 32> scaled_table_to_f64(
    const std::array<std::int64_t, 64>& table) noexcept {
  std::array<std::array<double, 2>, 32> out{};
  // Pairs up the flat table: entry 5 lands in out[2][1].
  for (std::size_t i = 0; i < 64; ++i) out[i / 2][i % 2] = static_cast<double>(table[i]) / 5040.0;
  return out;
}

std::array<Enclosure, 8> scaled_table_to_enclosures(
    const std::array<std::int64_t, 8>& table) noexcept {
  std::array<Enclosure, 8> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    // A zero entry stays an exact zero interval instead of passing through div, so later tests for
    // exact zero still recognise it.
    out[i] = table[i] == 0 ? Enclosure{0.0, 0.0}
                           : Enclosure::div(Enclosure::point(static_cast<double>(table[i])),
                                            Enclosure::point(5040.0));
  }
  return out;
}

std::array<double, 50> enclosures_to_hull(const std::array<Enclosure, 12>& enclosures,
                                          double value) noexcept {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Each bound is written twice, once with NaN read as -inf and once as +inf. A NaN thus spans the
  // whole line, while an ordinary number simply appears twice.
  const auto or_else = [](double x, double fallback) { return std::isnan(x) ? fallback : x; };
  std::array<double, 50> out{};
  for (std::size_t i = 0; i < 12; ++i) {
    const Enclosure& e = enclosures[i];
    out[4 * i] = or_else(e.lower, -inf);
    out[4 * i + 1] = or_else(e.lower, inf);
    out[4 * i + 2] = or_else(e.upper, -inf);
    out[4 * i + 3] = or_else(e.upper, inf);
  }
  out[48] = or_else(value, -inf);
  out[49] = or_else(value, inf);
  return out;
}

std::array<Cubic, 4> reexpand_cubics(const std::array<Cubic, 4>& cubics, double x0,
                                     double s) noexcept {
  std::array<Cubic, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& [a0, a1, a2, a3] = cubics[i];
    // Rewrites p(x) as a cubic in t with x = x0 + s * t. For p = x^2, x0 = 3 and s = 2, the result
    // is 9 + 12 t + 4 t^2.
    out[i][0] = ((a3 * x0 + a2) * x0 + a1) * x0 + a0;
    out[i][1] = ((2.0 * a2 + 3.0 * a3 * x0) * x0 + a1) * s;
    out[i][2] = (a2 + 3.0 * a3 * x0) * (s * s);
    out[i][3] = a3 * (s * s * s);
  }
  return out;
}

std::array<float, 10> narrow_record_to_f32(const std::array<double, 10>& record) noexcept {
  constexpr double kLargest = 3.4028234663852886e38;
  std::array<float, 10> out{};
  for (std::size_t i = 0; i < 10; ++i) {
    const double x = record[i];
    // Infinities and NaN leave the 0 from initialisation in place. Finite values are clamped
    // first, since a cast from beyond the float range is undefined: 1e39 becomes kLargest.
    if (!std::isfinite(x)) continue;
    out[i] = static_cast<float>(x < -kLargest ? -kLargest : x > kLargest ? kLargest : x);
  }
  return out;
}

std::expected<dsp::StorageSize, dsp::ResourceError> storage_total(
    std::span<const dsp::StorageSize> sizes) noexcept {
  dsp::StorageSize total;
  for (const dsp::StorageSize& s : sizes) {
    // Compares against the remaining room before adding, because an unsigned sum would wrap
    // silently. With a total of UINT64_MAX - 1, one more byte fits and two do not.
    if (s.bytes > UINT64_MAX - total.bytes || s.allocations > UINT64_MAX - total.allocations)
      return std::unexpected(
          dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow));
    total.bytes += s.bytes;
    total.allocations += s.allocations;
  }
  return total;
}

}  // namespace synth
