#pragma once
// Small fixed-shape interval kernels of the certified periodic numerics: the bounded
// coefficient rows of a Taylor batch and two scalar bound steps. All fixed-size and
// allocation-free; the row kernel is unrolled over its 25 coefficients.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "dsp/enclosure.h"
#include "dsp/invariant.h"

namespace dsp {

inline constexpr std::size_t kTaylorBatchCoefficients = 25;
using TaylorBatchRow = std::array<Enclosure, kTaylorBatchCoefficients>;

// One row of a batch: absent rows take the batch's fill; a present row's coefficients are
// clamped to [-bound, +bound] coefficient by coefficient.
struct TaylorRowRecord {
  bool absent = false;
  std::array<double, kTaylorBatchCoefficients> bounds{};
};

struct TaylorBoundedRow {
  bool ok = false;
  TaylorBatchRow entries{};  // unspecified when not ok
};

// A batch of N rows (1..4) with its fill and the coefficient enclosures of every row.
template <std::size_t N>
struct TaylorBatch {
  static_assert(N >= 1 && N <= 4);
  std::array<TaylorRowRecord, N> rows{};
  Enclosure fill;
  std::array<TaylorBatchRow, N> coefficients{};

  // 25 copies of the fill when the record is absent, else nothing. [any thread]
  static std::optional<TaylorBatchRow> copy_slot(Enclosure fill,
                                                 const TaylorRowRecord& record) noexcept {
    if (!record.absent) return std::nullopt;
    TaylorBatchRow out;
    out.fill(fill);
    return out;
  }

  // The fill for an absent row (the coefficients are not read); otherwise each
  // coefficient clamped to its +-bound, not ok when any of the row's 50 coefficient
  // bounds is NaN or infinite. A row of N or more aborts. [any thread]
  TaylorBoundedRow bounded_row(std::size_t row) const noexcept {
    if (row >= N) invariant_failure("Taylor batch row out of range");
    if (auto copies = copy_slot(fill, rows[row])) return {true, *copies};
    return bounded(coefficients[row], rows[row].bounds,
                   std::make_index_sequence<kTaylorBatchCoefficients>{});
  }

 private:
  template <std::size_t... I>
  static TaylorBoundedRow bounded(const TaylorBatchRow& c,
                                  const std::array<double, kTaylorBatchCoefficients>& b,
                                  std::index_sequence<I...>) noexcept {
    const bool finite = ((std::isfinite(c[I].lower) && std::isfinite(c[I].upper)) && ...);
    TaylorBoundedRow out;
    out.ok = finite;
    if (finite) ((out.entries[I] = Enclosure::clamp_to(c[I], {-b[I], b[I]})), ...);
    return out;
  }
};

// s x [min(8a, 8b), max(8a, 8b)] (the inner enclosure rounded outward, the whole line
// when a or b is NaN): the product's lower bound, -infinity when it is unordered.
// [any thread]
inline double scaled_lower_bound(double s, double a, double b) noexcept {
  const double x = 8.0 * a, y = 8.0 * b;
  const Enclosure e = (a != a || b != b)
                          ? Enclosure::whole()
                          : Enclosure::round_outward(std::fmin(x, y), std::fmax(x, y));
  const Enclosure p = Enclosure::mul(e, {s, s});
  if (!(p.upper >= p.lower)) return -Enclosure::kInfinity;
  return p.lower;
}

// The upper bound of [x_i, x_i] + [y_i, y_i] rounded upward; a NaN entry counts as the
// whole line, so the result is +infinity. An index of 8 or more aborts. [any thread]
inline double panel_upper_sum(const std::array<double, 8>& x, const std::array<double, 8>& y,
                              std::size_t i) noexcept {
  if (i >= 8) invariant_failure("panel index out of range");
  return Enclosure::add(Enclosure::point(x[i]), Enclosure::point(y[i])).upper;
}

}  // namespace dsp
