/*
 * Decides whether two banks are interchangeable by comparing id, frame count, frame lengths and
 * then the contents by bit pattern, stopping at the first difference. Because bits decide, 0.0 and
 * -0.0 count as different.
 */
#include "synth/wavetable/bank_reuse.h"
#include "synth/numeric.h"

namespace synth {

bool identical_definitions(const WavetableBank& a, const WavetableBank& b) noexcept {
  if (a.id != b.id || a.frames.size() != b.frames.size()) return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const auto& x = a.frames[i];
    const auto& y = b.frames[i];
    // The inner loop indexes y by x's length, so unequal lengths have to be turned away first.
    if (x.size() != y.size()) return false;
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (!same_bits(x[j], y[j])) return false;
    }
  }
  return true;
}

bool identical_definitions(const SpectralBank& a, const SpectralBank& b) noexcept {
  if (a.id != b.id || a.frames.size() != b.frames.size()) return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const auto& x = a.frames[i];
    const auto& y = b.frames[i];
    if (x.size() != y.size()) return false;
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (!same_bits(x[j].ratio, y[j].ratio) || !same_bits(x[j].level, y[j].level) ||
          !same_bits(x[j].phase, y[j].phase)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace synth
