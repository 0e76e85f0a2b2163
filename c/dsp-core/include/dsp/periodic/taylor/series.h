#pragma once
// Harmonic series f(t) = sum over k = 1..n of 2 Re(c_k e^(i k 2 pi t)) (t in cycles), with
// the per-harmonic tables that their Taylor expansions step through and 25 certified
// bounds of |f^(D)(t)| / D! over all t.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"

namespace dsp {

inline constexpr std::size_t kTaylorOrders = 25;     // orders 0..24
inline constexpr std::size_t kHarmonicLimit = 2047;  // most harmonics of one table

// Slot 0: x_h = h x step; slot k (1..23): x_h^2 / (k (k + 1)).
using HarmonicRow = std::array<Enclosure, 24>;
static_assert(sizeof(HarmonicRow) == 384);

// Rows for h = 1..count, each computed on its own from h and step, in exactly count rows
// of storage. A failed allocation aborts. [builder's thread]
std::vector<HarmonicRow> harmonic_taylor_ratios(std::size_t count, Enclosure step);

struct HarmonicLayout {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const HarmonicLayout&, const HarmonicLayout&) = default;
};

// The harmonic ratios of 2 pi for harmonics 1..count. Immutable; shared by its creator and
// every series built on it; dropping the last holder gives the reservation back.
class HarmonicTable {
 public:
  // count x 384 bytes for a count in 1..=2047, else InvalidShape. [any thread]
  static std::expected<HarmonicLayout, StorageLayoutError> layout(std::uint64_t count) noexcept;

  // The table for the count and byte size from layout. A reservation, when given, must hold
  // exactly reserved_bytes in exactly one allocation (none for zero bytes); otherwise, or
  // when the count and bytes do not match a layout or pi is not available, nothing is
  // built and the reservation goes back to its pool. [builder's thread]
  static std::shared_ptr<const HarmonicTable> build(
      std::uint64_t count, std::uint64_t reserved_bytes,
      std::optional<SynthesisReservation> reservation);

  // Entry i describes harmonic i + 1: element 0 is omega = (i + 1) x two_pi.
  std::span<const HarmonicRow> entries() const noexcept { return entries_; }
  std::uint64_t count() const noexcept { return entries_.size(); }
  // [nextDown(2 pi.lower), nextUp(2 pi.upper)].
  Enclosure two_pi() const noexcept { return two_pi_; }

 private:
  HarmonicTable(std::vector<HarmonicRow> entries, Enclosure two_pi,
                std::optional<SynthesisReservation> reservation) noexcept
      : entries_(std::move(entries)), two_pi_(two_pi), reservation_(std::move(reservation)) {}

  std::vector<HarmonicRow> entries_;
  Enclosure two_pi_;
  std::optional<SynthesisReservation> reservation_;
};

struct HarmonicCoefficient {
  double re = 0.0;
  double im = 0.0;
  bool is_exact_zero() const noexcept { return re == 0.0 && im == 0.0; }
  friend bool operator==(const HarmonicCoefficient&, const HarmonicCoefficient&) = default;
};

enum class SeriesState : std::uint8_t { Normal, Zero };

class HarmonicSeries {
 public:
  // The series of c_1..c_n on a table of at least n harmonics; nothing when n is 0, the
  // table is short or missing, n differs from expected_count, a part is not finite or a
  // derivative bound overflows. [builder's thread]
  static std::optional<HarmonicSeries> build(std::span<const HarmonicCoefficient> coefficients,
                                             std::shared_ptr<const HarmonicTable> table,
                                             std::size_t expected_count);

  std::span<const HarmonicCoefficient> coefficients() const noexcept { return coefficients_; }
  const HarmonicTable& table() const noexcept { return *table_; }
  // B_D >= |f^(D)(t)| / D! for every t, D = 0..24; finite and not negative.
  const std::array<double, kTaylorOrders>& derivative_bounds() const noexcept {
    return derivative_bounds_;
  }
  Enclosure two_pi() const noexcept { return two_pi_; }
  SeriesState state() const noexcept { return state_; }

 private:
  HarmonicSeries() = default;

  std::vector<HarmonicCoefficient> coefficients_;
  std::shared_ptr<const HarmonicTable> table_;
  std::array<double, kTaylorOrders> derivative_bounds_{};
  Enclosure two_pi_;
  SeriesState state_ = SeriesState::Zero;
};

// Upper bounds of sum over k of 2 (|re_k| + |im_k|) omega_k^D / D!, D = 0..24; nothing when
// one is not finite. The table holds at least the coefficients' count. [any thread]
std::optional<std::array<double, kTaylorOrders>> harmonic_derivative_bounds(
    std::span<const HarmonicCoefficient> coefficients, const HarmonicTable& table) noexcept;

}  // namespace dsp
