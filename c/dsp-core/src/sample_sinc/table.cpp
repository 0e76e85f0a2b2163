/*
 * Computes the table of Kaiser-windowed sinc coefficients and picks the kernels that read it from
 * the processor's feature bits. The table and the two kernel sets are function-local statics, each
 * made on first use and then shared. balanced() starts from plain(), which starts from
 * SincTable::get(), so the first request for either set also builds the table.
 */
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "base/bessel.h"
#include "base/cpu_features.h"
#include "dsp/sample_sinc/sinc_table.h"
#include "sample_sinc/levels.h"

namespace dsp {

// out must have room for every bandwidth block; each holds all phase rows, one coefficient per
// tap.
void SincTable::build(float* out) {
  constexpr double kBeta = 8.6;
  const double normaliser = base::bessel_i0_series(kBeta);
  // Kaiser windows of every phase row; the same for all bandwidth blocks.
  std::vector<double> windows(kSincPhaseRows * kSincTaps);
  for (std::size_t g = 0; g < kSincPhaseRows; ++g) {
    for (std::size_t j = 0; j < kSincTaps; ++j) {
      // The tap's distance from the read point, scaled so that the window edge is at 1: tap 31 of
      // row 0 gives 0, tap 63 gives 1.
      const double u = ((static_cast<double>(j) - 31.0) - static_cast<double>(g) / 512.0) * 0.03125;
      const double one_minus = 1.0 - u * u;
      // Keeps a value below zero from turning the square root into NaN.
      const double root = std::sqrt(one_minus > 0.0 ? one_minus : 0.0);
      windows[g * kSincTaps + j] = base::bessel_i0_series(root * kBeta) / normaliser;
    }
  }
  for (std::size_t k = 0; k < kSincBandBlocks; ++k) {
    // The cutoff falls as the ratio grows: block 0 (ratio 1) has 0.4, block 16 (ratio 1.5) about
    // 0.267, block 32 (ratio 2) 0.2.
    const double cutoff = 0.4 / (static_cast<double>(k) * 0.03125 + 1.0);
    const double omega = cutoff * (2.0 * std::numbers::pi);
    // The limit of sin(omega * x) / (pi * x) at x = 0, which is omega / pi; dividing there would
    // give NaN.
    const double centre = cutoff + cutoff;
    for (std::size_t g = 0; g < kSincPhaseRows; ++g) {
      double products[kSincTaps];
      double sum = 0.0;
      for (std::size_t j = 0; j < kSincTaps; ++j) {
        const double x = (static_cast<double>(j) - 31.0) - static_cast<double>(g) / 512.0;
        const double sinc = x == 0.0 ? centre : std::sin(omega * x) / (x * std::numbers::pi);
        products[j] = sinc * windows[g * kSincTaps + j];
        sum += products[j];
      }
      float* const row = out + k * kSincBlockStride + g * kSincRowStride;
      // Dividing by the row's sum makes its taps add up to 1, apart from rounding, so a constant
      // signal keeps its level. Rounding to float comes last.
      for (std::size_t j = 0; j < kSincTaps; ++j) row[j] = static_cast<float>(products[j] / sum);
    }
  }
}

const SincTable& SincTable::get() noexcept {
  // A function-local static: the first caller builds, concurrent callers wait. An
  // allocation failure ends the process (noexcept).
  static const SincTable table = [] {
    auto* values = new float[kSincTableValues];
    build(values);
    return SincTable(values);
  }();
  return table;
}

// Levels may be mixed within this set because the plain kernels all add in tap order. That is why
// name8 is kept apart from name: with AVX-512F, read8 comes from another level than read1 and
// read4.
SincKernels SincKernels::choose_plain(const SincTable& table, std::uint32_t features) noexcept {
  SincKernels set{};
  set.table = &table;
  if (features & base::kCpuAvx) {
    set.read1 = sinc_avx::read1_plain;
    set.read4 = sinc_avx::read4_plain;
    set.name = "avx";
    if (features & base::kCpuAvx512f) {
      set.read8 = sinc_avx512f::read8_plain;
      set.name8 = "avx512f";
    } else {
      set.read8 = sinc_avx::read8_plain;
      set.name8 = "avx";
    }
  } else {
    set.read1 = sinc_sse2::read1_plain;
    set.read4 = sinc_sse2::read4_plain;
    set.read8 = sinc_sse2::read8_plain;
    set.name = set.name8 = "sse2";
  }
  // Null tells read8 to locate its reads one at a time.
  set.address8 = (features & base::kCpuAvx512f) ? sinc_avx512f::address8 : nullptr;
  return set;
}

// All three kernels come from one level, since balanced rounding depends on the vector width and a
// read must give the same bits alone or in a batch.
SincKernels SincKernels::choose_balanced(const SincKernels& plain,
                                         std::uint32_t features) noexcept {
  SincKernels set{};
  set.table = plain.table;
  set.address8 = plain.address8;
  if (features & base::kCpuAvx512f) {
    set.read1 = sinc_avx512f::read1_balanced;
    set.read4 = sinc_avx512f::read4_balanced;
    set.read8 = sinc_avx512f::read8_balanced;
    set.name = "avx512f-balanced";
  } else if (features & base::kCpuAvx) {
    set.read1 = sinc_avx::read1_balanced;
    set.read4 = sinc_avx::read4_balanced;
    set.read8 = sinc_avx::read8_balanced;
    set.name = "avx-balanced";
  } else {
    set.read1 = sinc_sse2::read1_balanced;
    set.read4 = sinc_sse2::read4_balanced;
    set.read8 = sinc_sse2::read8_balanced;
    set.name = "sse2-balanced";
  }
  set.name8 = set.name;
  return set;
}

const SincKernels& SincKernels::plain() {
  static const SincKernels set = choose_plain(SincTable::get(), base::cpu_features());
  return set;
}

// Calling plain() inside the initialiser completes that set first, so its table pointer and
// address8 are ready to copy.
const SincKernels& SincKernels::balanced() {
  static const SincKernels set = choose_balanced(plain(), base::cpu_features());
  return set;
}

}  // namespace dsp
