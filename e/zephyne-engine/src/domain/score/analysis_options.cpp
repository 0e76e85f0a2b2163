/*
 * Translates between grid values, their text labels and their steps per beat, with one table
 * behind both lookups.
 */
#include "zephyne/domain/analysis_options.h"

#include <array>

#include "base/utf8.h"

namespace zephyne {
namespace {

struct GridRow {
  std::string_view label;
  std::uint8_t steps;
};
// Rows are indexed by the enumerator's value, so they must keep the order of QuantizeGrid.
constexpr std::array<GridRow, 6> kGrids{{
    {"1/4", 1},
    {"1/8", 2},
    {"1/8T", 3},
    {"1/16", 4},
    {"1/16T", 6},
    {"1/32", 8},
}};

}  // namespace

std::string_view grid_label(QuantizeGrid grid) noexcept {
  // There is no range check, so callers must pass one of the six grids.
  return kGrids[static_cast<std::size_t>(grid)].label;
}

std::uint8_t steps_per_beat(QuantizeGrid grid) noexcept {
  return kGrids[static_cast<std::size_t>(grid)].steps;
}

QuantizeGrid AnalysisOptions::quantize_grid() const {
  const std::string_view text = base::trim_white_space(quantization);
  if (text == "1/4") return QuantizeGrid::quarter;
  if (text == "1/8") return QuantizeGrid::eighth;
  if (text == "1/8T" || text == "1/8t") return QuantizeGrid::eighth_triplet;
  if (text == "1/16T" || text == "1/16t") return QuantizeGrid::sixteenth_triplet;
  if (text == "1/32") return QuantizeGrid::thirty_second;
  // Unknown or empty text ends up here along with "1/16", so parsing never fails.
  return QuantizeGrid::sixteenth;
}

void AnalysisOptions::set_grid(QuantizeGrid grid) {
  quantization = std::string(grid_label(grid));
}

}  // namespace zephyne
