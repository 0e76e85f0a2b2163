#pragma once
// The processor's vector features, detected once per process. A feature counts
// only when the operating system also saves the wider registers (XGETBV), so a
// kernel chosen from this word can run. Pickers take the word as an argument
// where tests need to inject one.

#include <cstdint>

namespace base {

enum CpuFeature : std::uint32_t {
  kCpuAvx = 1u << 0,
  kCpuAvx2 = 1u << 1,
  kCpuAvx512f = 1u << 2,
};

// CPUID and XGETBV, asked now. [any thread]
std::uint32_t detect_cpu_features() noexcept;

// The detection above, made on first use and cached. [any thread]
std::uint32_t cpu_features() noexcept;

}  // namespace base
