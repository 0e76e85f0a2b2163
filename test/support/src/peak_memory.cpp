#include "testing/peak_memory.h"

#include <fstream>
#include <string>

namespace testing_support {
namespace {

// A "Vm…:" line of /proc/self/status in bytes (the file gives kB).
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace

PeakMemory::PeakMemory() : start_bytes_(status_bytes("VmRSS")) {
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::uint64_t PeakMemory::growth_bytes() const {
  const std::uint64_t peak = status_bytes("VmHWM");
  return peak > start_bytes_ ? peak - start_bytes_ : 0;
}

}  // namespace testing_support
