/*
 * Builds the shared table of harmonic ratios and the series that refer to it. A table is made
 * first, from a count and the matching byte size; a series then checks its coefficients against
 * it, derives its bounds and keeps a shared pointer that holds the table alive. Rejected input
 * gives an empty result.
 */
#include "dsp/periodic/taylor/series.h"

#include "dsp/spectral_proof/trig.h"

namespace dsp {

namespace {

constexpr std::uint64_t kRowBytes = sizeof(HarmonicRow);

bool finite(double x) noexcept {
  return x - x == 0.0;
}

}  // namespace

std::expected<HarmonicLayout, StorageLayoutError> HarmonicTable::layout(
    std::uint64_t count) noexcept {
  // The count is checked before it enters the byte product below.
  if (count == 0 || count > kHarmonicLimit) {
    return std::unexpected(StorageLayoutError::InvalidShape);
  }
  return HarmonicLayout{count, count * kRowBytes};
}

std::shared_ptr<const HarmonicTable> HarmonicTable::build(
    std::uint64_t count, std::uint64_t reserved_bytes,
    std::optional<SynthesisReservation> reservation) {
  // Returning early drops the reservation, which gives it back to its pool.
  if (reservation) {
    const StorageSize held = reservation->size();
    // Zero bytes count as no allocation, anything else as exactly one.
    const std::uint64_t allocations = reserved_bytes == 0 ? 0 : 1;
    if (held.bytes != reserved_bytes || held.allocations != allocations) return nullptr;
  }
  const auto shape = layout(count);
  // The size must match the layout exactly, with or without a reservation.
  if (!shape || shape->bytes != reserved_bytes) return nullptr;
  const std::optional<Enclosure> pi = pi_enclosure();
  if (!pi) return nullptr;
  const double lo = 2.0 * pi->lower;
  const double hi = 2.0 * pi->upper;
  Enclosure two_pi = Enclosure::whole();
  if (lo == lo && hi == hi) {
    two_pi = lo < hi ? Enclosure::round_outward(lo, hi) : Enclosure::round_outward(hi, lo);
  }
  std::vector<HarmonicRow> entries = harmonic_taylor_ratios(count, two_pi);
  entries.shrink_to_fit();
  return std::shared_ptr<const HarmonicTable>(
      new HarmonicTable(std::move(entries), two_pi, std::move(reservation)));
}

std::optional<HarmonicSeries> HarmonicSeries::build(
    std::span<const HarmonicCoefficient> coefficients, std::shared_ptr<const HarmonicTable> table,
    std::size_t expected_count) {
  const std::size_t n = coefficients.size();
  // The null test comes before the table is used.
  if (n == 0 || !table || table->count() < n || n != expected_count) return std::nullopt;
  bool zero = true;
  for (const HarmonicCoefficient& c : coefficients) {
    if (!finite(c.re) || !finite(c.im)) return std::nullopt;
    // One nonzero coefficient is enough to make the series Normal.
    zero = zero && c.is_exact_zero();
  }
  // Finite coefficients can still overflow in the bounds, and then no series is built.
  const auto bounds = harmonic_derivative_bounds(coefficients, *table);
  if (!bounds) return std::nullopt;
  HarmonicSeries series;
  series.coefficients_.assign(coefficients.begin(), coefficients.end());
  series.derivative_bounds_ = *bounds;
  // Must be read before the next line moves the pointer out and leaves table null.
  series.two_pi_ = table->two_pi();
  series.table_ = std::move(table);
  series.state_ = zero ? SeriesState::Zero : SeriesState::Normal;
  return series;
}

}  // namespace dsp
