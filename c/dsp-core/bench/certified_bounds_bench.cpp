// The certified cell bounds and moments: one cell's affine moments by each route, a piece
// read from a moment-tree node against the 64 cells it covers, the harmonic certificate of
// a large frame and the Taylor remainder bound with and without its power cache.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/periodic/affine_moments.h"
#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/periodic/moment_tree/tree.h"

namespace {

std::vector<dsp::CellPolynomial> sine_cells(std::size_t n) {
  std::vector<double> samples(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = double(j) / double(n);
    samples[j] = std::sin(2 * M_PI * x) + 0.3 * std::sin(14 * M_PI * x);
  }
  const auto table = dsp::PeriodicTable::from_samples(n, samples);
  return {table.cells().begin(), table.cells().end()};
}

// Argument: 0 whole step, 1 Gauss, 2 Gauss packed, 3 the binary64 estimate with its
// certified radius (the steady reader's route, ends a few units wide), 4 that estimate
// packed.
void BM_AffineCellMoments(benchmark::State& state) {
  const auto table = dsp::AffineMomentTable::build();
  const auto cells = sine_cells(64);
  const bool whole = state.range(0) == 0;
  const dsp::Enclosure s0 = whole ? dsp::Enclosure{0, 0} : dsp::Enclosure{0.25, 0.25};
  const dsp::Enclosure s1 = whole ? dsp::Enclosure{1, 1} : dsp::Enclosure{0.75, 0.75};
  const dsp::Enclosure estimate{-1.3, 1.3};
  for (auto _ : state) {
    if (state.range(0) >= 3) {
      auto m = dsp::affine_cell_moments_estimate(
          cells[5], estimate, {0.1, std::nextafter(0.1, 1.0)}, {0.9, std::nextafter(0.9, 1.0)},
          {0.25, std::nextafter(0.25, 1.0)}, {0.75, std::nextafter(0.75, 1.0)},
          state.range(0) == 4);
      benchmark::DoNotOptimize(m);
      continue;
    }
    auto m = dsp::affine_cell_moments(table, cells[5], {0.1, 0.1}, {0.9, 0.9}, s0, s1,
                                      state.range(0) == 2);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_AffineCellMoments)->ArgName("route")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

void BM_PieceMomentsOfANode(benchmark::State& state) {
  const auto cells = sine_cells(64);
  const auto tree = dsp::MomentTree::build(cells);
  for (auto _ : state) {
    auto m = dsp::piece_moments(tree->nodes()[0], {0.25, 0.25}, {0.75, 0.75}, false);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_PieceMomentsOfANode);

void BM_SixtyFourSingleCells(benchmark::State& state) {
  const auto table = dsp::AffineMomentTable::build();
  const auto cells = sine_cells(64);
  for (auto _ : state) {
    for (std::size_t i = 0; i < 64; ++i) {
      const double a = 0.25 + 0.5 * double(i) / 64.0, b = 0.25 + 0.5 * double(i + 1) / 64.0;
      auto m = dsp::affine_cell_moments(table, cells[i], {0, 0}, {1, 1}, {a, a}, {b, b}, false);
      benchmark::DoNotOptimize(m);
    }
  }
}
BENCHMARK(BM_SixtyFourSingleCells);

void BM_HarmonicCertificate(benchmark::State& state) {
  const auto cells = sine_cells(4096);
  for (auto _ : state) {
    auto c = dsp::HarmonicCertificate::build(cells, 2047);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_HarmonicCertificate)->Unit(benchmark::kMillisecond);

// Argument: 1 with a power cache kept across calls.
void BM_CellTaylorBound(benchmark::State& state) {
  std::array<dsp::Enclosure, 8> p{};
  dsp::TaylorFactor q{}, r{};
  for (std::size_t k = 0; k < 8; ++k) p[k] = {0.3 / (k + 1), 0.3 / (k + 1)};
  for (std::size_t k = 1; k < 6; ++k) q[k] = {0.5 / k, 0.5 / k};
  for (std::size_t k = 0; k < 5; ++k) r[k] = {1.0 / (k + 1), 1.0 / (k + 1)};
  const std::vector<dsp::TaylorFactor> factors{r};
  dsp::TailPowerCache cache;
  const bool cached = state.range(0) != 0;
  for (auto _ : state) {
    auto b = dsp::cell_taylor_bound(p, q, factors, 0.375, cached ? &cache : nullptr);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_CellTaylorBound)->ArgName("cached")->Arg(0)->Arg(1);

}  // namespace
