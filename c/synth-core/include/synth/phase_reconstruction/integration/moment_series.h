#pragma once
// A moment series: up to 20 terms, term a a polynomial of degree a in the point (its
// coefficients a row of a triangular table), or an empty series standing for a constant;
// and the step that weights its successive terms by a running factor.

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/enclosure.h"

namespace synth {

struct MomentSeries {
  static constexpr std::size_t kMaxTerms = 20;
  std::uint32_t count = 0;  // terms; 0 is the constant series
  // Row a (coefficients of x^0 .. x^a) starts at a (a + 1) / 2.
  std::array<dsp::Enclosure, kMaxTerms*(kMaxTerms + 1) / 2> table{};
  dsp::Enclosure constant;  // the value of an empty series

  // Term a at the point by Horner's rule with outward rounding and the zero shortcuts;
  // [0, 0] for a at or past the term count. More than 20 terms aborts. [audio thread]
  dsp::Enclosure term_at(std::size_t a, dsp::Enclosure point) const noexcept;
};

// Term a of the series at the point times s (zero when either is zero), or the empty
// series' constant for a = 0 and zero after it; then s = s x t. [audio thread]
dsp::Enclosure moment_term_step(const MomentSeries& series, dsp::Enclosure point, dsp::Enclosure& s,
                                dsp::Enclosure t, std::size_t a) noexcept;

}  // namespace synth
