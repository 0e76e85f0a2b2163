#pragma once
// q^24 for the Taylor remainder of a cell at a trial radius, and the small cache that keeps
// it per power-of-two radius for one half-width.

#include <array>
#include <cstdint>

#include "dsp/enclosure.h"

namespace dsp {

// x^24 as 24 successive outward-rounded products from [1, 1], never by squaring, so an x
// that straddles zero gives a power that straddles zero. [0, 0] for an exactly zero x,
// the whole line for a NaN bound. [any thread]
Enclosure tail_power(Enclosure x) noexcept;

// The powers (a / 2^e)^24, e = 0..30, for the first half-width a it is used with. Owned by
// one caller and passed by exclusive reference; nothing is ever evicted or changed.
struct TailPowerCache {
  static constexpr int kRadii = 31;

  struct Entry {
    std::uint32_t filled = 0;
    Enclosure power;
  };

  std::uint32_t keyed = 0;
  double key = 0.0;
  std::array<Entry, kRadii> entries{};

  // Stores tail_power(q) into an entry that is not yet filled and returns it; an entry
  // already filled is a broken invariant and aborts.
  static const Enclosure& fill_entry(Entry& entry, Enclosure q) noexcept;
};

// tail_power(q) for q enclosing a / r, read through the cache when it is usable: a cache
// is given, a is positive and finite, r is 2^e with 0 <= e <= 30, and a < r. The first
// usable call keys the cache to a; a later half-width (compared bit for bit) computes the
// power directly and leaves the cache as it was. [owner's thread]
Enclosure tail_power_at_radius(TailPowerCache* cache, double a, double r, Enclosure q) noexcept;

}  // namespace dsp
