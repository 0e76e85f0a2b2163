/*
 * Builds a periodic table by interpolating its samples and copying the cells into 64-byte aligned
 * storage that the table owns.
 */
#include <cstring>
#include <new>

#include "dsp/invariant.h"
#include "dsp/periodic/table.h"

namespace dsp {

namespace {
constexpr std::align_val_t kCellAlignment{64};
}

// Memory from the aligned new must be released with the same alignment.
void PeriodicTable::AlignedFree::operator()(CellPolynomial* p) const noexcept {
  ::operator delete[](p, kCellAlignment);
}

PeriodicTable PeriodicTable::from_samples(std::size_t n, std::span<const double> samples) {
  if (n != samples.size()) invariant_failure("a periodic table needs one sample per cell");
  // A power of two lets n - 1 serve as the wrap mask: 8 cells give mask 7.
  if (n == 0 || (n & (n - 1)) != 0) invariant_failure("a periodic table has 2^k cells");
  const InterpolationMatrix matrix = lagrange8_matrix();
  const std::vector<CellPolynomial> built =
      interpolate_periodic_table(n, samples, static_cast<std::uint64_t>(n - 1), matrix);
  PeriodicTable table;
  auto* raw =
      static_cast<CellPolynomial*>(::operator new[](n * sizeof(CellPolynomial), kCellAlignment));
  std::memcpy(static_cast<void*>(raw), built.data(), n * sizeof(CellPolynomial));
  table.cells_.reset(raw);
  table.size_ = n;
  return table;
}

}  // namespace dsp
