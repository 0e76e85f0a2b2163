#pragma once
// Per mixture component, its 25 Taylor coefficients at an anchor time, and their
// re-expansion at a later time enclosure with a rigorous remainder from the component's
// bound on its 24th coefficient.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {

// A component's bounds B[0..24] (finite, not negative): B[0] = 0 marks a silent
// component, B[24] bounds its 24th Taylor coefficient over the re-expansion range. The
// memo keys components by the identity of this record.
struct ComponentBounds {
  std::array<double, 25> b{};
};

class AnchorDerivativeMemo {
 public:
  // Stores (or refreshes) the key's coefficients at t0; false, changing nothing, for a
  // non-finite t0, te or coefficient bound or an invalid component bound. A new key
  // replaces the slot written longest ago. [audio thread]
  bool store(const ComponentBounds* key, double t0, double te,
             const Series25& coefficients) noexcept;

  // The key's coefficients at times [tl, th]: the degree-23 part shifted, widened by the
  // remainder, and [-L, L] at degree 24; absent for an unknown key or non-finite values.
  // [audio thread]
  std::optional<Series25> derivatives_at(const ComponentBounds* key, double tl,
                                         double th) const noexcept;

  // The remainder radius that derivatives_at adds to the constant term, L P^24 rounded up,
  // without the shift itself: a cheap lower bound of that term's half-width (0 for a
  // silent key). Absent where derivatives_at is absent for its key, times or bounds.
  // [audio thread]
  std::optional<double> constant_remainder(const ComponentBounds* key, double tl,
                                           double th) const noexcept;

  // Empties the four slots; the cursor stays. [audio thread]
  void clear_keys() noexcept;

  std::uint64_t cursor() const noexcept { return cursor_; }

 private:
  struct Slot {
    const ComponentBounds* key = nullptr;
    double t0 = 0.0;
    Series25 c{};
  };
  const Slot* find(const ComponentBounds* key) const noexcept;

  std::array<Slot, 4> slots_{};
  std::uint64_t cursor_ = 0;
};

}  // namespace synth
