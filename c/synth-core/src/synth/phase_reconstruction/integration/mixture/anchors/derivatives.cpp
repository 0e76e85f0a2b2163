#include <cmath>

#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/anchor_derivatives.h"

namespace synth {

using dsp::Enclosure;

namespace {

constexpr std::uint32_t kBinomial24[25] = {
    1,       24,      276,     2024,    10626,   42504,   134596,  346104, 735471,
    1307504, 1961256, 2496144, 2704156, 2496144, 1961256, 1307504, 735471, 346104,
    134596,  42504,   10626,   2024,    276,     24,      1};

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

bool bounds_valid(const ComponentBounds& k) noexcept {
  for (double b : k.b) {
    if (!std::isfinite(b) || b < 0.0) return false;
  }
  return true;
}

// [1, 1], then P^k for the largest magnitude P in delta (exact zeros when P is zero).
std::array<Enclosure, 25> delta_powers(const Enclosure& delta) noexcept {
  const double P = Enclosure::magnitude(delta);
  std::array<Enclosure, 25> pw{};
  pw[0] = {1.0, 1.0};
  if (P != 0.0) {
    for (std::size_t k = 1; k < 25; ++k) pw[k] = zero_skipping_product(pw[k - 1], {P, P});
  }
  return pw;
}

// The remainder radius of term i: the upper bound of L C(24, i) P^(24 - i); absent when it
// is not finite.
std::optional<double> remainder_radius(double L, const std::array<Enclosure, 25>& pw,
                                       std::size_t i) noexcept {
  Enclosure q = zero_skipping_product({L, L}, pw[24 - i]);
  double r = 0.0;
  if (!q.is_exact_zero()) {
    const double c = static_cast<double>(kBinomial24[i]);
    q = zero_skipping_product(q, {c, c});
    if (!std::isfinite(q.lower)) return std::nullopt;
    r = q.upper;
  }
  if (!std::isfinite(r) || r < 0.0) return std::nullopt;
  return r;
}

}  // namespace

const AnchorDerivativeMemo::Slot* AnchorDerivativeMemo::find(
    const ComponentBounds* key) const noexcept {
  const Slot* slot = nullptr;
  for (const Slot& s : slots_) {
    if (key != nullptr && s.key == key) slot = &s;
  }
  return slot;
}

std::optional<double> AnchorDerivativeMemo::constant_remainder(const ComponentBounds* key,
                                                               double tl,
                                                               double th) const noexcept {
  const Slot* slot = find(key);
  if (slot == nullptr || !std::isfinite(tl) || !std::isfinite(th)) return std::nullopt;
  if (key->b[0] == 0.0) return 0.0;
  const Enclosure t0 = slot->t0 != slot->t0 ? Enclosure::whole() : Enclosure{slot->t0, slot->t0};
  const Enclosure delta = t0.is_exact_zero() ? Enclosure{tl, th} : Enclosure::sub({tl, th}, t0);
  const double L = key->b[24];
  if (!finite(delta) || !std::isfinite(L) || L < 0.0) return std::nullopt;
  return remainder_radius(L, delta_powers(delta), 0);
}

bool AnchorDerivativeMemo::store(const ComponentBounds* key, double t0, double te,
                                 const Series25& coefficients) noexcept {
  if (key == nullptr || !std::isfinite(t0) || !std::isfinite(te) || !bounds_valid(*key))
    return false;
  for (const Enclosure& c : coefficients) {
    if (!finite(c)) return false;
  }
  if (cursor_ > 3) dsp::invariant_failure("an anchor memo cursor is 0..3");
  for (Slot& slot : slots_) {
    if (slot.key == key) {
      slot.t0 = t0;
      slot.c = coefficients;
      return true;
    }
  }
  slots_[cursor_] = {key, t0, coefficients};
  cursor_ = (cursor_ + 1) % 4;
  return true;
}

void AnchorDerivativeMemo::clear_keys() noexcept {
  for (Slot& slot : slots_) slot.key = nullptr;
}

std::optional<Series25> AnchorDerivativeMemo::derivatives_at(const ComponentBounds* key, double tl,
                                                             double th) const noexcept {
  const Slot* slot = find(key);
  if (slot == nullptr || !std::isfinite(tl) || !std::isfinite(th)) return std::nullopt;
  if (key->b[0] == 0.0) return Series25{};
  // A difference whose right side is exactly zero is its left side, so an anchor at 0
  // read at [0, 0] shifts by exactly nothing.
  const Enclosure t0 = slot->t0 != slot->t0 ? Enclosure::whole() : Enclosure{slot->t0, slot->t0};
  const Enclosure delta = t0.is_exact_zero() ? Enclosure{tl, th} : Enclosure::sub({tl, th}, t0);
  const double L = key->b[24];
  if (!finite(delta) || !std::isfinite(L) || L < 0.0) return std::nullopt;
  for (const Enclosure& c : slot->c) {
    if (!finite(c)) return std::nullopt;
  }

  Series25 d{};
  if (delta.is_exact_zero()) {
    for (std::size_t i = 0; i < 24; ++i) d[i] = slot->c[i];
  } else {
    // Step m sets d[j] = d[j] delta + d[j - 1] for j = m..1 and d[0] = d[0] delta + c[k]:
    // one Horner step over m + 1 lanes with the old d shifted up by one behind c[k]. The
    // packed step keeps the zero rules except that a lane whose product and addend are
    // both zero takes the addend's zero, so such lanes are set back to [+0, +0].
    static const bool avx2 = dsp::processor_has_avx2();
    d[0] = slot->c[23];
    std::array<Enclosure, 24> addends{};
    for (std::size_t m = 1; m <= 23; ++m) {
      addends[0] = slot->c[23 - m];
      for (std::size_t j = 1; j <= m; ++j) addends[j] = d[j - 1];
      dsp::packed_enclosure_horner(avx2, delta, std::span<const Enclosure>(addends.data(), m + 1),
                                   std::span<Enclosure>(d.data(), m + 1));
      for (std::size_t j = 0; j <= m; ++j) {
        if (d[j].is_exact_zero()) d[j] = {0.0, 0.0};
      }
    }
  }

  const std::array<Enclosure, 25> pw = delta_powers(delta);
  for (std::size_t i = 0; i < 24; ++i) {
    const std::optional<double> r = remainder_radius(L, pw, i);
    if (!r) return std::nullopt;
    zero_skipping_accumulate(d[i], {-*r, *r});
  }
  d[24] = {-L, L};
  for (const Enclosure& e : d) {
    if (!finite(e)) return std::nullopt;
  }
  return d;
}

}  // namespace synth
