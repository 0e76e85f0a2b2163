#pragma once
// The prefilter ahead of the return path: each sub-sample is the waveform integrated
// against the degree-7 cardinal B-spline over the last 8 sub-sample intervals. With the
// interval moments given against the degree-7 Bernstein basis this is an 8 x 8 matrix of
// integers over 5040 applied to the newest interval's moments and the 7 before, run once
// in binary64 and once on enclosures.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "dsp/enclosure.h"

namespace synth {

using PrefilterNumerators = std::array<std::array<std::int64_t, 8>, 8>;  // [delay][moment]

// Fills N (row d: 5040 x the Bernstein coefficients of the spline piece on [7 - d, 8 - d])
// and returns the denominator 5040; the invariants (entries >= 0, N[d][m] = N[7-d][7-m],
// columns summing to 5040) are checked and abort when broken. [any thread]
std::int64_t prefilter_numerators(PrefilterNumerators& n) noexcept;

struct PrefilterKernel {
  std::array<double, 64> values{};              // N / 5040, row-major by delay
  std::array<dsp::Enclosure, 64> enclosures{};  // [N, N] / [5040, 5040]; exact zeros kept
  std::uint8_t packed_avx2 = 0;

  static PrefilterKernel build() noexcept;  // reads the processor feature word
  static PrefilterKernel build_for(std::uint32_t cpu_features) noexcept;
};

// Eight finite moments of one interval.
struct PrefilterMoments {
  std::array<double, 8> m{};
  static std::optional<PrefilterMoments> make(const std::array<double, 8>& values) noexcept;
};

// One interval as the integrator hands it over: the moment enclosures and their midpoints.
struct PrefilterRow {
  std::array<dsp::Enclosure, 8> moments{};
  PrefilterMoments midpoints;
};

struct PrefilterHistory {
  std::array<std::array<double, 8>, 8> slots{};
  std::uint64_t index = 0;  // slot of the next vector

  // The prefiltered value of a new interval; pushes it only when the value is finite.
  // [audio thread]
  static std::pair<bool, double> filter(PrefilterHistory& history, const PrefilterKernel& kernel,
                                        const PrefilterMoments& moments) noexcept;
};

struct CertifiedPrefilterBlock;

struct CertifiedPrefilterHistory {
  std::array<std::array<dsp::Enclosure, 8>, 8> slots{};
  std::uint64_t index = 0;

  // The 32 prefiltered enclosures of a block and the history after it, or the first row
  // whose moments or output are not finite (the history stays as it was). [audio thread]
  static std::expected<CertifiedPrefilterBlock, std::uint64_t> filter_block(
      const CertifiedPrefilterHistory& history, const PrefilterKernel& kernel,
      const std::array<PrefilterRow, 32>& rows) noexcept;
};

struct CertifiedPrefilterBlock {
  std::array<dsp::Enclosure, 32> outputs{};
  CertifiedPrefilterHistory history;
};

struct PrefilterBlock {
  std::array<dsp::Enclosure, 32> certified{};
  std::array<double, 32> values{};
  PrefilterHistory history;
  CertifiedPrefilterHistory certified_history;
};

struct PrefilterFailure {
  std::uint64_t kind = 0;  // 0 binary64 value not finite, 1 certified path or histories out of step
  std::uint64_t interval_index = 0;
  friend bool operator==(const PrefilterFailure&, const PrefilterFailure&) = default;
};

// Both paths over one output sample's 32 rows, oldest first, on copies of the histories.
// [audio thread]
std::expected<PrefilterBlock, PrefilterFailure> prefilter_block(
    const PrefilterKernel& kernel, const PrefilterHistory& history,
    const std::array<PrefilterRow, 32>& rows, const CertifiedPrefilterHistory& certified) noexcept;

// Vector operations on eight enclosures. [audio thread]
std::array<double, 8> midpoints(const std::array<dsp::Enclosure, 8>& e) noexcept;
// The larger distance from the midpoint to either end, rounded up (whole-line midpoints:
// +infinity).
std::array<double, 8> radius_bounds(const std::array<dsp::Enclosure, 8>& e) noexcept;
// Upper bounds of e x [s, s], zero-skipping.
std::array<double, 8> scaled_upper_bounds(const std::array<dsp::Enclosure, 8>& e,
                                          double s) noexcept;
// The same from plain products stepped up once; 2^-1074 for a zero product.
std::array<double, 8> scaled_upper_bounds_plain(const std::array<dsp::Enclosure, 8>& e,
                                                double s) noexcept;
// e x S clamped into [0, 0.125]; exact zero when either upper bound is zero.
std::array<dsp::Enclosure, 8> scaled_weights(const std::array<dsp::Enclosure, 8>& e,
                                             dsp::Enclosure s) noexcept;

}  // namespace synth
