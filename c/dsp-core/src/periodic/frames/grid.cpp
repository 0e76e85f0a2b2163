/*
 * Gives indexed access to the frames of a grid, each a run of cell polynomials, and derives
 * spectra, phase ranges and hulls from them. The free functions beside it compute storage shapes
 * with overflow checks and reset slot records.
 */
#include "dsp/periodic/frames/grid.h"

#include <bit>

#include "dsp/invariant.h"
#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {

std::span<const CellPolynomial> FrameGrid::frame(std::size_t i) const noexcept {
  if (i >= frames_.size()) invariant_failure("a frame index is past the end of the grid");
  return frames_[i];
}

std::optional<HarmonicCertificate> FrameGrid::spectrum(std::size_t i, std::uint64_t count) const {
  return HarmonicCertificate::build(frame(i), count);
}

std::pair<double, double> FrameGrid::range_or(std::size_t i, double t0, double t1,
                                              std::pair<double, double> fallback) const noexcept {
  // The fallback covers each case in which the range is absent, such as a span crossing more than
  // one period boundary.
  const auto range = frame_phase_range(frame(i), t0, t1);
  if (!range) return fallback;
  return {range->lower, range->upper};
}

std::pair<double, double> FrameGrid::frame_hull(std::size_t i) const noexcept {
  const auto cells = frame(i);
  if (cells.empty()) invariant_failure("a frame hull needs at least one cell");
  const Enclosure first = cell_polynomial_enclosure(cells[0], {0.0, 1.0});
  double lower = first.lower, upper = first.upper;
  for (std::size_t k = 1; k < cells.size(); ++k) {
    const Enclosure r = cell_polynomial_enclosure(cells[k], {0.0, 1.0});
    // A NaN bound compares false with everything, so it is tested for explicitly and replaced by
    // the next cell's bound.
    if (upper != upper || r.upper > upper) upper = r.upper;
    if (lower != lower || r.lower < lower) lower = r.lower;
  }
  return {lower, upper};
}

std::expected<FramesGridShape, StorageLayoutError> cell_layout(std::uint64_t count,
                                                               std::uint64_t size) noexcept {
  if (count == 0) return std::unexpected(StorageLayoutError::InvalidShape);
  // This limit is 2^59 - 1, which keeps 16 * count below 2^63. A count of 3 with size 8 gives the
  // shape {3, 48, 8, 512}.
  if (count > 0x07FFFFFFFFFFFFFFull) return std::unexpected(StorageLayoutError::CapacityOverflow);
  if (!std::has_single_bit(size) || size < 8 || size > 65536) {
    return std::unexpected(StorageLayoutError::InvalidShape);
  }
  return FramesGridShape{count, 16 * count, size, 64 * size};
}

std::expected<SpanCount, StorageLayoutError> checked_span(std::uint64_t a, std::uint64_t b,
                                                          std::uint64_t c) noexcept {
  std::uint64_t product, length, blocks;
  // The length is a * b + c, and blocks counts the a full blocks plus one for a non-empty
  // remainder: a = 3, b = 8, c = 5 gives length 29 in 4 blocks. Blocks of length zero are not
  // counted.
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &length) ||
      __builtin_add_overflow(b != 0 ? a : 0, c != 0 ? 1 : 0, &blocks)) {
    return std::unexpected(StorageLayoutError::CapacityOverflow);
  }
  return SpanCount{length, blocks};
}

void clear_slots(SlotRecord& record) noexcept {
  // Just lead and the slot tags are written; whatever else the record holds keeps its value.
  record.lead = 0;
  for (SlotRecord::Slot& slot : record.slots) slot.tag = 0;
}

}  // namespace dsp
