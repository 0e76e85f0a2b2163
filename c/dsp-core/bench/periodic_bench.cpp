/*
 * Times the periodic-table and harmonic-series code, from whole builds over thousands of samples
 * or harmonics down to a single cell enclosure and a single quadrature node. Shared inputs such as
 * the harmonic table and the interpolation matrix are made before the timed loops, so the figures
 * cover the named step alone.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/gauss16/rule.h"
#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/table.h"
#include "dsp/periodic/taylor/preparation.h"
#include "dsp/periodic/taylor/series.h"

namespace {

using dsp::HarmonicCoefficient;
using dsp::HarmonicSeries;
using dsp::HarmonicTable;

// Entry i holds harmonic k = i + 1, with modulus 1 / k and angle phase x k; starting k at 1 avoids
// a division by zero.
std::vector<HarmonicCoefficient> sawtooth(std::size_t n, double phase) {
  std::vector<HarmonicCoefficient> c(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double k = static_cast<double>(i + 1);
    c[i] = {std::cos(phase * k) / k, std::sin(phase * k) / k};
  }
  return c;
}

void BM_HarmonicSeriesBuild(benchmark::State& state) {
  const auto table = HarmonicTable::build(2047, 2047 * 384, std::nullopt);
  const auto c = sawtooth(2047, 0.3);
  for (auto _ : state) {
    auto series = HarmonicSeries::build(c, table, c.size());
    benchmark::DoNotOptimize(series);
  }
}
BENCHMARK(BM_HarmonicSeriesBuild)->Name("HarmonicSeries/build/2047");

void BM_PrepareTaylorQuad(benchmark::State& state) {
  const auto table = HarmonicTable::build(2047, 2047 * 384, std::nullopt);
  std::vector<HarmonicSeries> s;
  // Four phases give four different series of equal length, so the quad preparation does not work
  // on repeated data.
  for (double phase : {0.1, 0.7, 1.3, 2.9}) {
    const auto c = sawtooth(2047, phase);
    s.push_back(*HarmonicSeries::build(c, table, c.size()));
  }
  for (auto _ : state) {
    // The interval starts at 0.25 and is 1/4096 wide.
    auto slots = dsp::prepare_taylor(s[0], s[1], s[2], s[3], 0.25, 0.25 + 1.0 / 4096);
    benchmark::DoNotOptimize(slots);
  }
}
BENCHMARK(BM_PrepareTaylorQuad)->Name("prepare_taylor/quad/2047");

void BM_InterpolatePeriodicTable(benchmark::State& state) {
  std::vector<double> samples(65536);
  for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = std::sin(0.001 * j);
  const dsp::InterpolationMatrix m = dsp::lagrange8_matrix();
  for (auto _ : state) {
    auto cells = dsp::interpolate_periodic_table(samples.size(), samples, samples.size() - 1, m);
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_InterpolatePeriodicTable)->Name("interpolate_periodic_table/65536");

void BM_PeriodicTableFromSamples(benchmark::State& state) {
  std::vector<double> samples(4096);
  // The samples stop at 4.095 radians, short of a full period, so the table jumps from about
  // -0.815 back to 0 where it wraps.
  for (std::size_t j = 0; j < samples.size(); ++j) samples[j] = std::sin(0.001 * j);
  for (auto _ : state) {
    auto table = dsp::PeriodicTable::from_samples(samples.size(), samples);
    benchmark::DoNotOptimize(table.cells().data());
  }
}
BENCHMARK(BM_PeriodicTableFromSamples)->Name("periodic_table_from_samples/4096");

void BM_CellPolynomialEnclosure(benchmark::State& state) {
  const dsp::CellPolynomial cell{{0.5, -1, 2, 0.25, 3, -0.25, 1e-3, 0.7}};
  dsp::Enclosure x{0.25, 0.375};
  for (auto _ : state) {
    // Keeps x opaque to the compiler, since the cell is constant and the enclosure could otherwise
    // be folded.
    benchmark::DoNotOptimize(x);
    auto e = dsp::cell_polynomial_enclosure(cell, x);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_CellPolynomialEnclosure)->Name("cell_polynomial_enclosure");

void BM_Gauss16Node(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto n = dsp::gauss16_node(i, 0.25, 0.5);
    benchmark::DoNotOptimize(n);
    // Visits nodes 0 to 15 in turn, then wraps, so the index never leaves the 16-point rule.
    i = (i + 1) & 15;
  }
}
BENCHMARK(BM_Gauss16Node)->Name("gauss16_node");

}  // namespace
