#pragma once
// Control channels of a block are polynomials of degree <= 19 in the block's normalised
// time with enclosure coefficients. These re-expand one about a panel start x (optionally
// rescaled to the panel width h), with each binomial product C(n, k) q_n computed at most
// once per view and kept in the view's cells.

#include <array>
#include <cstdint>

#include "dsp/enclosure.h"
#include "dsp/memory/lazy_slot.h"

namespace synth {

inline constexpr std::array<std::array<std::uint64_t, 20>, 20> kBinomialCoefficients = [] {
  std::array<std::array<std::uint64_t, 20>, 20> t{};
  for (std::size_t n = 0; n < 20; ++n) {
    t[n][0] = 1;
    for (std::size_t k = 1; k <= n; ++k) t[n][k] = t[n - 1][k - 1] + (k < n ? t[n - 1][k] : 0);
  }
  return t;
}();
static_assert(kBinomialCoefficients[19][9] == 92378);

using TermCell = dsp::LazySlot<dsp::Enclosure>;
using ControlCoefficients = std::array<dsp::Enclosure, 20>;

// The general view: cell (n, k) at n (n + 1) / 2 + k of 210.
struct ChannelView {
  const ControlCoefficients* coefficients = nullptr;
  std::array<TermCell, 210>* cells = nullptr;
  std::uint64_t degree = 0;
};
// Cells (n, 0) at index n.
struct ChannelValueView {
  const ControlCoefficients* coefficients = nullptr;
  std::array<TermCell, 20>* cells = nullptr;
  std::uint64_t degree = 0;
};
// Cells (n, 1) at index n - 1.
struct ChannelDerivativeView {
  const ControlCoefficients* coefficients = nullptr;
  std::array<TermCell, 19>* cells = nullptr;
  std::uint64_t degree = 0;
};

// A view over `coefficients` with its own fresh cells (the owner keeps it in place).
struct OwnedChannel {
  ControlCoefficients coefficients{};
  std::array<TermCell, 210> cells{};
  std::uint64_t degree = 0;
  ChannelView view() noexcept { return {&coefficients, &cells, degree}; }
};

struct ChannelProducts {
  // C(n, k) q_n rounded outward (zero for a zero q_n or C); n, k <= 19. [any thread] one at a time
  static dsp::Enclosure term(const ControlCoefficients& q, std::uint64_t n,
                             std::uint64_t k) noexcept;

  // A_k(x) = sum over n = k..N of C(n, k) q_n x^(n - k).
  static dsp::Enclosure shifted_coefficient(const ChannelView& view, std::uint64_t k,
                                            dsp::Enclosure x) noexcept;
  // p(x); k must be 0.
  static dsp::Enclosure value(const ChannelValueView& view, std::uint64_t k,
                              dsp::Enclosure x) noexcept;
  // p'(x); k must be 1.
  static dsp::Enclosure derivative(const ChannelDerivativeView& view, std::uint64_t k,
                                   dsp::Enclosure x) noexcept;

  // A_0..A_19; the packed route updates every column per row and gives the same bits.
  static ControlCoefficients shifted_coefficients(const ChannelView& view, dsp::Enclosure x,
                                                  bool packed) noexcept;
  // B_k = A_k(x) h^k.
  static ControlCoefficients scaled_coefficients(const ChannelView& view, dsp::Enclosure x,
                                                 dsp::Enclosure h, bool packed) noexcept;
};

// Four plain channel values widened by 2^-53 |p'| over [a, b]: e0 from x0 and p0, e1 from
// x2 and p1, e2 from x1 and p2, e3 from x3 and p3. [any thread] one at a time
std::array<dsp::Enclosure, 4> channel_value_enclosures(const std::array<double, 4>& values,
                                                       double a, double b,
                                                       const ChannelDerivativeView& p0,
                                                       const ChannelDerivativeView& p1,
                                                       const ChannelDerivativeView& p2,
                                                       const ChannelDerivativeView& p3) noexcept;

}  // namespace synth
