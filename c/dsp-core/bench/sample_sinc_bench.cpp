/*
 * Times the sinc reader at three levels: the raw kernels on prepared rows and windows, the
 * building of the coefficient table, and whole reads that also address a channel. The kernel runs
 * use the same random data for both kernel sets and label themselves with the set's name. Item
 * counts are stereo reads, so the one, four and eight-read forms compare by items per second.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "dsp/sample_sinc/reader.h"
#include "dsp/sample_sinc/sinc_table.h"

namespace {

// Eight prepared reads with a 64-sample window per channel. The windows point into this object's
// own vectors, so a copy would still refer to the original's samples; build it in place and keep
// it alive while reading.
struct Reads {
  std::vector<float> left, right;
  dsp::SincRowRef reads[8];
  dsp::SincWindowPair windows[8];
  Reads() : left(64 * 8), right(64 * 8) {
    // A fixed seed gives every run the same samples.
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> v(-1, 1);
    for (auto& x : left) x = v(gen);
    for (auto& x : right) x = v(gen);
    const auto& table = dsp::SincTable::get();
    for (int i = 0; i < 8; ++i) {
      // Each read gets its own row and fractions: read 5 uses row(15, 300) with 0.625 and 0.5.
      reads[i] = {table.row(std::size_t(3 * i), std::size_t(60 * i)), 0.125 * i, 0.1 * i};
      windows[i] = {left.data() + 64 * i, right.data() + 64 * i};
    }
  }
};

const dsp::SincKernels& set_of(const benchmark::State& state) {
  return state.range(0) ? dsp::SincKernels::balanced() : dsp::SincKernels::plain();
}

void BM_SincRead1(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  state.SetLabel(set.name);
  for (auto _ : state) {
    // Read 5 is used because read 0 has both fractions at zero.
    auto s = set.read1(r.reads[5], r.windows[5].left, r.windows[5].right);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SincRead4(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  state.SetLabel(set.name);
  dsp::SincSample out[4];
  for (auto _ : state) {
    set.read4(out, r.reads, r.windows);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4);
}

void BM_SincRead8(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  // The eight-read kernel carries its own label, separate from the name used for one and four
  // reads.
  state.SetLabel(set.name8);
  dsp::SincSample out[8];
  for (auto _ : state) {
    set.read8(out, r.reads, r.windows);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}

void BM_SincTableBuild(benchmark::State& state) {
  // The build writes to this separate buffer, so the table returned by get() is not touched.
  std::vector<float> values(dsp::kSincTableValues);
  for (auto _ : state) {
    dsp::SincTable::build(values.data());
    benchmark::DoNotOptimize(values.data());
  }
}

}  // namespace

// Argument 0: the plain set, 1: the balanced set.
BENCHMARK(BM_SincRead1)->Arg(0)->Arg(1);
BENCHMARK(BM_SincRead4)->Arg(0)->Arg(1);
BENCHMARK(BM_SincRead8)->Arg(0)->Arg(1);
BENCHMARK(BM_SincTableBuild)->Unit(benchmark::kMillisecond);

namespace {

// Whole reads through the reader: addressing, window choice (in place, or gathered at the
// channel's start) and the sum; items are stereo reads.
void BM_SincWindowReads(benchmark::State& state) {
  std::vector<float> channel(48000);
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> v(-1, 1);
  for (auto& x : channel) x = v(gen);
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const bool edge = state.range(1) != 0;
  std::array<dsp::SincReadRequest, 8> requests;
  // With edge set, positions run from 2 to 25.59, near the channel's start; otherwise from 1000 to
  // 1023.59, well inside its 48000 samples. Both channels of a request view the same vector, which
  // must outlive the requests.
  for (std::size_t k = 0; k < 8; ++k) {
    requests[k] = {channel, channel, (edge ? 2.0 : 1000.0) + 3.37 * k, 1.25};
  }
  const auto& kernels = dsp::SincKernels::plain();
  dsp::SincSample out[8];
  for (auto _ : state) {
    if (count == 1) {
      out[0] =
          dsp::SincWindow::address(kernels, channel, channel, requests[0].position, 1.25, true);
    } else if (count == 4) {
      // read4 takes a span of fixed extent 4, so the first four of the eight requests are viewed
      // explicitly.
      dsp::SincWindow::read4(out, kernels,
                             std::span<const dsp::SincReadRequest, 4>(requests.data(), 4), true);
    } else {
      dsp::SincWindow::read8(out, kernels, requests, true);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
// Three read counts times two positions give six runs; any count other than 1 or 4 would take the
// eight-read branch.
BENCHMARK(BM_SincWindowReads)->ArgNames({"reads", "edge"})->ArgsProduct({{1, 4, 8}, {0, 1}});

}  // namespace
