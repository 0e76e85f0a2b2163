#pragma once
// The process's peak resident memory, for benchmarks that report it.

#include <sys/resource.h>

namespace testing_support {

// Mebibytes at the highest point so far (the kernel's maximum resident set).
inline double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace testing_support
