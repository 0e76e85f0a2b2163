// FFTW-backed transforms. Plans are made with FFTW_ESTIMATE (no timing runs, so the
// chosen algorithm and its results do not vary between runs) on scratch arrays
// from fftwf_malloc, and executed through the new-array interface on the caller's
// equally aligned buffers.

#include <fftw3.h>
#include <fmt/format.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/invariant.h"
#include "fft/aligned_buffer.h"
#include "fft/fftw_planner_lock.h"
#include "fft/real_forward_fft.h"

namespace fft {

std::mutex& fftw_planner_mutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

namespace detail {

void* fftw_aligned_allocate(std::size_t bytes) {
  void* memory = fftwf_malloc(bytes);
  if (memory == nullptr) {
    std::fputs("out of memory allocating an FFT buffer\n", stderr);
    std::abort();
  }
  return memory;
}

void fftw_size_overflow() noexcept {
  std::fputs("FFT buffer size overflows the address space\n", stderr);
  std::abort();
}

void fftw_aligned_free(void* memory) noexcept {
  if (memory != nullptr) fftwf_free(memory);
}

}  // namespace detail

std::expected<std::shared_ptr<const RealForwardFft>, std::string> RealForwardFft::plan(
    std::size_t size) {
  if (size == 0) return std::unexpected(std::string("real FFT length must be nonzero"));
  if (size > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(fmt::format("real FFT length {} is too large", size));
  }
  AlignedBuffer<float> input(size);
  AlignedBuffer<std::complex<float>> output(size / 2 + 1);
  fftwf_plan plan;
  {
    std::lock_guard lock(fftw_planner_mutex());
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input.data(),
                                 reinterpret_cast<fftwf_complex*>(output.data()), FFTW_ESTIMATE);
  }
  if (plan == nullptr) {
    return std::unexpected(fmt::format("could not plan a real FFT of length {}", size));
  }
  return std::shared_ptr<const RealForwardFft>(new RealForwardFft(size, plan));
}

RealForwardFft::~RealForwardFft() {
  std::lock_guard lock(fftw_planner_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void RealForwardFft::execute(const AlignedBuffer<float>& input,
                             AlignedBuffer<std::complex<float>>& output) const {
  if (input.size() < size_ || output.size() < bins()) {
    base::fail_invariant("real FFT buffers are shorter than the planned length");
  }
  // An out-of-place real-to-complex plan leaves its input untouched, so the const
  // cast only satisfies FFTW's signature.
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), const_cast<float*>(input.data()),
                        reinterpret_cast<fftwf_complex*>(output.data()));
}

}  // namespace fft
