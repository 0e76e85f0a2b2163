// The inverse half of the FFTW facade: planned like the forward transform
// (FFTW_ESTIMATE on fftwf_malloc arrays, under the planner lock) and executed
// through the new-array interface on equally aligned buffers, so that a transform
// gives the same bits wherever its buffers were allocated.

#include <fftw3.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "fft/fftw_planner_lock.h"
#include "fft/real_inverse_fft.h"

namespace fft {

std::expected<std::shared_ptr<const RealInverseFft>, std::string> RealInverseFft::plan(
    std::size_t size) {
  // An odd length is refused because its highest bin would be an ordinary complex value, while
  // execute() requires a purely real last bin, which holds for even lengths.
  if (size == 0 || size % 2 != 0) {
    return std::unexpected(
        fmt::format("inverse real FFT length {} must be even and nonzero", size));
  }
  if (size > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(fmt::format("real FFT length {} is too large", size));
  }
  // These arrays only show FFTW the sizes and alignment to plan for; length 8, for example, takes
  // 5 bins in and gives 8 samples out.
  AlignedBuffer<std::complex<float>> input(size / 2 + 1);
  AlignedBuffer<float> output(size);
  fftwf_plan plan;
  {
    // FFTW's planner keeps global state and is not thread-safe, so planning and plan destruction
    // take the same mutex, while execution needs none.
    std::lock_guard lock(fftw_planner_mutex());
    plan = fftwf_plan_dft_c2r_1d(static_cast<int>(size),
                                 reinterpret_cast<fftwf_complex*>(input.data()), output.data(),
                                 FFTW_ESTIMATE);
  }
  if (plan == nullptr) {
    return std::unexpected(fmt::format("could not plan an inverse real FFT of length {}", size));
  }
  return std::shared_ptr<const RealInverseFft>(new RealInverseFft(size, plan));
}

RealInverseFft::~RealInverseFft() {
  std::lock_guard lock(fftw_planner_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

std::expected<void, std::string> RealInverseFft::execute(
    std::span<const std::complex<float>> input, AlignedBuffer<float>& output,
    AlignedBuffer<std::complex<float>>& scratch) const {
  if (input.size() != bins()) {
    return std::unexpected(
        fmt::format("inverse real FFT input has {} bins, expected {}", input.size(), bins()));
  }
  if (output.size() != size_) {
    return std::unexpected(
        fmt::format("inverse real FFT output has {} samples, expected {}", output.size(), size_));
  }
  if (scratch.size() != scratch_length()) {
    return std::unexpected(fmt::format("inverse real FFT scratch has {} values, expected {}",
                                       scratch.size(), scratch_length()));
  }
  // The DC and Nyquist bins of a real signal are real, and FFTW would silently ignore an imaginary
  // part there. A NaN is refused too, since it compares unequal to zero.
  if (input[0].imag() != 0.0f || input[bins() - 1].imag() != 0.0f) {
    return std::unexpected(std::string(
        "inverse real FFT input has a nonzero imaginary part in its first or last bin"));
  }
  // A complex-to-real transform may overwrite its input, so it runs on a copy and the caller's
  // spectrum survives. The output is unscaled: a forward and inverse pair multiplies the signal by
  // size_.
  std::copy(input.begin(), input.end(), scratch.data());
  fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan_),
                        reinterpret_cast<fftwf_complex*>(scratch.data()), output.data());
  return {};
}

}  // namespace fft
