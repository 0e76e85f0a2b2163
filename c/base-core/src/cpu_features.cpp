/*
 * Reports which AVX levels both the processor and the operating system support, as a bit mask that
 * cpu_features computes once and keeps.
 */
#include "base/cpu_features.h"

#include <cpuid.h>

namespace base {

namespace {

// xgetbv faults unless the system has enabled it, so the caller must have seen the OSXSAVE bit
// first.
std::uint64_t read_xcr0() noexcept {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

}  // namespace

std::uint32_t detect_cpu_features() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  const bool osxsave = (c & bit_OSXSAVE) != 0;
  const bool avx_cpu = (c & bit_AVX) != 0;
  if (!osxsave || !avx_cpu) return 0;
  const std::uint64_t xcr0 = read_xcr0();
  // XMM and YMM state; opmask, upper ZMM and high ZMM state for AVX-512.
  const bool ymm_saved = (xcr0 & 0x6) == 0x6;
  const bool zmm_saved = (xcr0 & 0xE6) == 0xE6;
  // Without saved YMM state a task switch would corrupt the registers, so no level is reported.
  if (!ymm_saved) return 0;
  std::uint32_t features = kCpuAvx;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    if (b & bit_AVX2) features |= kCpuAvx2;
    if ((b & bit_AVX512F) && zmm_saved) features |= kCpuAvx512f;
  }
  return features;
}

std::uint32_t cpu_features() noexcept {
  static const std::uint32_t features = detect_cpu_features();
  return features;
}

}  // namespace base
