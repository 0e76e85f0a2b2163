#pragma once
// Peak resident memory of this process, for tests that bound what one call may
// take (a file that claims gigabytes must be refused before memory is committed)
// and for benchmarks that report it:
//
//   testing_support::PeakMemory peak;   // the peak is reset to the present size
//   auto r = unpack(bomb);
//   EXPECT_LT(peak.growth_bytes(), 64u << 20);
//
// Process-wide (Linux: /proc/self/clear_refs and VmHWM), so other threads count too.

#include <sys/resource.h>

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

// Mebibytes at the highest point so far (the kernel's maximum resident set).
// Header-only, so benchmarks that do not link the test support can use it.
inline double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace testing_support
