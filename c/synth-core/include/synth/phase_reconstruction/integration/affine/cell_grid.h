#pragma once
// The cells of an n-cell periodic table that an affine phase segment crosses, in order of
// crossing, and certified enclosures of the position inside one cell.

#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"

namespace synth {

struct AffineCellGrid {
  double d = 0.0;              // start, cells
  double e = 0.0;              // advance, cells
  std::int64_t first = 0;      // first cell (unbounded: wrap with the table size)
  std::int64_t direction = 1;  // +1 or -1
  std::uint64_t count = 1;     // 1..128

  // The walk of a segment starting at x0 with span x1 (table periods) over n cells; none
  // for n not a power of two in 8..65536, a start outside [0, n] cells, a span above 128
  // cells, an end outside [-129, n + 129] or 128 or more crossings. [audio thread]
  static std::optional<AffineCellGrid> make(double x0, double x1, std::uint64_t n) noexcept;

  // The position in cell c of x0 + x1 [a, b] (in cells), clamped to [0, 1]; none when a
  // bound is not finite. [audio thread]
  static std::optional<dsp::Enclosure> cell_enclosure(double x0, double x1, double a, double b,
                                                      std::uint64_t c) noexcept;

  // The local coordinate d + e s - t in cell t for the step fractions s, clamped to
  // [0, 1]; none when a bound is not finite. [audio thread]
  std::optional<dsp::Enclosure> local(std::int64_t t, dsp::Enclosure s) const noexcept;
};

}  // namespace synth
