/*
 * Packs source pairs, coefficients and intervals into fixed records, and offers column reads of a
 * table and scaling of cost counts. Assembly validates both numeric arrays in full before it
 * copies anything, so a record comes back complete or not at all.
 */
#include "synth/phase_reconstruction/records.h"

#include <algorithm>
#include <cmath>

#include "dsp/invariant.h"

namespace synth {

const dsp::Enclosure& history_entry(const std::array<dsp::Enclosure, 32>& history,
                                    std::size_t i) noexcept {
  if (i > 31) dsp::invariant_failure("a moment history has 32 entries");
  return history[i];
}

std::expected<SourceMomentRecord, SourceMomentError> SourceMomentRecord::assemble(
    const std::array<SourcePair, 42>& source, const std::array<double, 32>& coefficients,
    const std::array<dsp::Enclosure, 32>& enclosures) noexcept {
  for (std::size_t i = 0; i < 32; ++i) {
    // Written as a negated <= so that NaN, for which every comparison is false, is rejected
    // together with the infinities. Because this loop finishes first, a bad coefficient is
    // reported ahead of a bad interval.
    if (!(std::abs(coefficients[i]) <= 1.7976931348623157e308))
      return std::unexpected(SourceMomentError{0, i});
  }
  for (std::size_t i = 0; i < 32; ++i) {
    if (!std::isfinite(enclosures[i].lower) || !std::isfinite(enclosures[i].upper)) {
      return std::unexpected(SourceMomentError{1, i});
    }
  }
  SourceMomentRecord r;
  // Each input is split into a head and a tail: 28 + 14 pairs, and 4 + 28 for coefficients and
  // intervals. The counts must add up to 42 and 32.
  std::copy_n(source.begin(), 28, r.pairs_head.begin());
  std::copy_n(enclosures.begin(), 4, r.enclosures_head.begin());
  std::copy_n(source.begin() + 28, 14, r.pairs_tail.begin());
  std::copy_n(coefficients.begin(), 4, r.coefficients_head.begin());
  for (std::size_t j = 0; j < 28; ++j) r.enclosures_tail[j] = history_entry(enclosures, 4 + j);
  std::copy_n(coefficients.begin() + 4, 28, r.coefficients_tail.begin());
  return r;
}

namespace {

// Copies one column of the row-ordered table into a contiguous array; the four wrappers below fix
// the column at 0 to 3.
std::array<dsp::Enclosure, 20> gather(const QuadTable& table, std::size_t column) noexcept {
  std::array<dsp::Enclosure, 20> out{};
  for (std::size_t i = 0; i < 20; ++i) out[i] = table[i][column];
  return out;
}

}  // namespace

std::array<dsp::Enclosure, 20> gather_quad_column_0(const QuadTable& table) noexcept {
  return gather(table, 0);
}
std::array<dsp::Enclosure, 20> gather_quad_column_1(const QuadTable& table) noexcept {
  return gather(table, 1);
}
std::array<dsp::Enclosure, 20> gather_quad_column_2(const QuadTable& table) noexcept {
  return gather(table, 2);
}
std::array<dsp::Enclosure, 20> gather_quad_column_3(const QuadTable& table) noexcept {
  return gather(table, 3);
}

CostRecord CostRecord::scaled(const CostRecord& record, std::uint64_t k) noexcept {
  CostRecord out;
  for (std::size_t i = 0; i < out.counts.size(); ++i) {
    std::uint64_t product = 0;
    // Saturates instead of wrapping: a count of 2^63 with k = 2 becomes UINT64_MAX.
    out.counts[i] = __builtin_mul_overflow(record.counts[i], k, &product) ? UINT64_MAX : product;
  }
  return out;
}

}  // namespace synth
