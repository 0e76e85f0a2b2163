#pragma once
// Peak resident memory of this process from a point on, for tests that bound
// what one call may take (a file that claims gigabytes must be refused before
// memory is committed):
//
//   testing_support::PeakMemory peak;   // the peak is reset to the present size
//   auto r = unpack(bomb);
//   EXPECT_LT(peak.growth_bytes(), 64u << 20);
//
// Process-wide (Linux: /proc/self/clear_refs and VmHWM), so other threads count too.

#include <cstdint>

namespace testing_support {

class PeakMemory {
 public:
  PeakMemory();
  // The highest resident size since construction minus the size at construction.
  std::uint64_t growth_bytes() const;

 private:
  std::uint64_t start_bytes_;
};

}  // namespace testing_support
