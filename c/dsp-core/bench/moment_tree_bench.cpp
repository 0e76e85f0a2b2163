// Building the moment trees of a bank table of 4096 cells, and one bounded Taylor batch
// row.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/periodic/kernels.h"
#include "dsp/periodic/moment_tree/tree.h"

namespace {

// Deterministic cells whose coefficient k is at most 1 / (k + 1) in size, so c[0] stays within 1
// and c[7] within 0.125.
std::vector<dsp::CellPolynomial> wave_cells(std::size_t n) {
  std::vector<dsp::CellPolynomial> cells(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < 8; ++k) {
      cells[i].c[k] = std::sin(0.37 * double(i) + double(k)) / double(k + 1);
    }
  }
  return cells;
}

void BM_BuildMomentTrees(benchmark::State& state) {
  // The 4096 cells are computed once, outside the loop, so their sines are not part of the build
  // time.
  const std::vector<dsp::MomentTreeSource> source{{{wave_cells(4096)}, 1}};
  for (auto _ : state) {
    auto trees = dsp::build_moment_trees({{{1, 0, 1, 4096, 1023, 0, 4096}}, 1}, source);
    benchmark::DoNotOptimize(trees);
  }
}
BENCHMARK(BM_BuildMomentTrees)->Name("build_moment_trees/4096")->Unit(benchmark::kMicrosecond);

void BM_TaylorBoundedRow(benchmark::State& state) {
  dsp::TaylorBatch<4> batch;
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t i = 0; i < 25; ++i) {
      batch.rows[r].bounds[i] = 1.0 / double(i + 1);
      batch.coefficients[r][i] = {-0.5 * double(i), 0.25 * double(i)};
    }
  }
  std::size_t r = 0;
  for (auto _ : state) {
    auto row = batch.bounded_row(r);
    benchmark::DoNotOptimize(row);
    // Cycles through rows 0, 1, 2, 3 and back to 0; the mask works because the row count is a
    // power of two.
    r = (r + 1) & 3;
  }
}
BENCHMARK(BM_TaylorBoundedRow)->Name("TaylorBatch<4>/bounded_row");

}  // namespace
