// One forward plus one inverse transform with a prepared plan, at the sizes the
// convolver uses (2 x its block).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

#include "fft/prepared_fft.h"
#include "testing/signals.h"

namespace {

// The inverse divides by N, so each round trip brings the arrays back to the starting noise, up to
// rounding, and they need no refill between iterations. The plan is built outside the loop, which
// keeps twiddle setup out of the timing.
void BM_PreparedFftForwardInverse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fft::PreparedFft plan(n);
  std::vector<float> re = testing_support::noise(n, 5), im = testing_support::noise(n, 6);
  for (auto _ : state) {
    plan.forward(re, im);
    plan.inverse(re, im);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
// These sizes correspond to blocks of 16, 256 and 4096 samples.
BENCHMARK(BM_PreparedFftForwardInverse)
    ->Arg(32)
    ->Arg(512)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond);

// The binary64 twin at the wavetable size, forward only; FFTW's split-array
// transforms of the same size and precision are the reference figures.
void BM_PreparedFft64Forward(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fft::PreparedFft64 plan(n);
  const auto noise = testing_support::noise(n, 5);
  // Single-precision noise widened to double, with a zero imaginary part: the same input the FFTW
  // reference gets.
  std::vector<double> re(noise.begin(), noise.end()), im(n, 0.0);
  for (auto _ : state) {
    plan.forward(re, im);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_PreparedFft64Forward)->Arg(8192)->Unit(benchmark::kMicrosecond);

// Single-precision counterpart at the same size, to be read against the `fftwf` reference below.
void BM_PreparedFft32Forward(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fft::PreparedFft plan(n);
  std::vector<float> re = testing_support::noise(n, 5), im(n, 0.0f);
  for (auto _ : state) {
    plan.forward(re, im);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_PreparedFft32Forward)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_FftwReferenceForward64(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* re = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  auto* im = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  // Length n, with input and output strides of 1: contiguous arrays.
  fftw_iodim dim{n, 1, 1};
  // Rank 0 with a null pointer means one transform, not a batch. Passing the same arrays as input
  // and output plans it in place, as `forward` works.
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
  const auto noise = testing_support::noise(n, 5);
  // Filling must follow planning, because FFTW_MEASURE runs trial transforms that overwrite the
  // arrays.
  for (int k = 0; k < n; ++k) re[k] = noise[k], im[k] = 0.0;
  for (auto _ : state) {
    // The new-array call needs the alignment and in-place layout used for planning; passing the
    // planned arrays meets both.
    fftw_execute_split_dft(plan, re, im, re, im);
    benchmark::DoNotOptimize(re);
  }
  fftw_destroy_plan(plan);
  fftw_free(re);
  fftw_free(im);
}
BENCHMARK(BM_FftwReferenceForward64)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_FftwReferenceForward32(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* re = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  auto* im = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  fftwf_iodim dim{n, 1, 1};
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
  const auto noise = testing_support::noise(n, 5);
  // Filled after planning here too, since measuring destroys the contents.
  for (int k = 0; k < n; ++k) re[k] = noise[k], im[k] = 0.0f;
  for (auto _ : state) {
    fftwf_execute_split_dft(plan, re, im, re, im);
    benchmark::DoNotOptimize(re);
  }
  fftwf_destroy_plan(plan);
  // Memory from `fftwf_malloc` must go back through `fftwf_free`, not plain `free`.
  fftwf_free(re);
  fftwf_free(im);
}
BENCHMARK(BM_FftwReferenceForward32)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
