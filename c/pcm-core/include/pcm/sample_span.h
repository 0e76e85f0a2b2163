#pragma once
// SampleSpan: a half-open range [start, end) of sample frames on the clock of the
// record that holds it (notes, chord regions and selections count source frames).

#include <cstdint>

namespace pcm {

// end is never below start in a valid span; start == end is empty.
struct SampleSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  constexpr std::uint64_t length() const noexcept { return end > start ? end - start : 0; }
  friend constexpr bool operator==(SampleSpan, SampleSpan) = default;
};

}  // namespace pcm
