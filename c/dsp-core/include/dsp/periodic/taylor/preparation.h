#pragma once
// Certified Taylor terms of one to four harmonic series over a phase interval: term k of a
// slot encloses f^(k)(t) / k! for every t in [a, b] cycles, k = 0..24. The series of one
// call share the powers of the unit phasor e^(i 2 pi t); they are built on one table.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/periodic/taylor/series.h"

namespace dsp {

struct TaylorSlot {
  std::uint64_t present = 0;  // 1 when the terms are valid
  std::array<Enclosure, kTaylorOrders> terms{};
  friend bool operator==(const TaylorSlot&, const TaylorSlot&) = default;
};
static_assert(sizeof(TaylorSlot) == 408);

// The slot of accumulated terms: all zeros for a series known to be zero, the terms when
// all their bounds are finite, else absent. [any thread]
TaylorSlot finish_taylor_slot(bool zero_series,
                              const std::array<Enclosure, kTaylorOrders>& terms) noexcept;

// Slots in the order of the series; every slot absent when a or b is not finite.
// [any thread]
TaylorSlot prepare_taylor(const HarmonicSeries& s0, double a, double b) noexcept;
std::array<TaylorSlot, 2> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         double a, double b) noexcept;
std::array<TaylorSlot, 3> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         const HarmonicSeries& s2, double a, double b) noexcept;
std::array<TaylorSlot, 4> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         const HarmonicSeries& s2, const HarmonicSeries& s3,
                                         double a, double b) noexcept;

// The same preparation for one to four series (more or none abort), with the lane kernel
// allowed only when use_avx2 is set and the processor has it; both routes give the same
// bits. Slots past the count stay absent. [any thread]
std::array<TaylorSlot, 4> prepare_taylor_with(bool use_avx2,
                                              std::span<const HarmonicSeries* const> series,
                                              double a, double b) noexcept;

}  // namespace dsp
