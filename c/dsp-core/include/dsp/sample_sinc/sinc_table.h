#pragma once
// The shared windowed-sinc table of the sample player's band-limited reads and
// the kernels that turn reads into stereo samples. A read interpolates linearly
// between two phase rows and two bandwidth blocks of a 64-tap Kaiser-windowed
// sinc; every kernel computes the same binary64 taps, and the plain kernels also
// the same sums, so their results agree on every processor.

#include <cstddef>
#include <cstdint>

namespace dsp {

inline constexpr std::size_t kSincTaps = 64;
inline constexpr std::size_t kSincPhaseRows = 513;   // offsets g / 512, g = 0..512
inline constexpr std::size_t kSincBandBlocks = 33;   // cutoffs 0.4 / (k / 32 + 1)
inline constexpr std::size_t kSincRowStride = kSincTaps;
inline constexpr std::size_t kSincBlockStride = kSincPhaseRows * kSincTaps;
inline constexpr std::size_t kSincTableValues = kSincBandBlocks * kSincBlockStride;

// 33 bandwidth blocks × 513 phase rows × 64 binary32 taps, block by block, each
// row normalised to unit DC gain. Immutable once built.
class SincTable {
 public:
  // The one table of the process, built by the first caller (the others wait for
  // that build) and kept until the program ends. [any thread]
  static const SincTable& get() noexcept;

  // Fills `out` (kSincTableValues values) with the table. Allocates a temporary
  // window array. [worker]
  static void build(float* out);

  const float* data() const noexcept { return values_; }
  // Row g of block k.
  const float* row(std::size_t block, std::size_t phase_row) const noexcept {
    return values_ + block * kSincBlockStride + phase_row * kSincRowStride;
  }

 private:
  explicit SincTable(const float* values) : values_(values) {}
  const float* values_;
};

// One read: rows g and g + 1 of blocks k and k + 1 (k ≤ 31, g ≤ 511) starting at
// `row`, phase fraction in [0, 1) and bandwidth fraction in [0, 1].
struct SincRowRef {
  const float* row;
  double phase_fraction;
  double bandwidth_fraction;
};

// Two windows of 64 consecutive samples; sample j meets tap j.
struct SincWindowPair {
  const float* left;
  const float* right;
};

struct SincSample {
  float left;
  float right;
};

using SincRead1 = SincSample (*)(const SincRowRef& read, const float* left,
                                 const float* right) noexcept;
using SincRead4 = void (*)(SincSample* out, const SincRowRef* reads,
                           const SincWindowPair* windows) noexcept;
using SincRead8 = SincRead4;
// Fills 8 reads and 8 window starts (the window covers start .. start + 63) from
// positions in samples and playback ratios; false, writing nothing, when a position
// is outside [0, 2^31) or a ratio outside [0, 2] (NaN included).
using SincAddress8 = bool (*)(const float* table, const double* positions, const double* ratios,
                              SincRowRef* reads, std::int64_t* window_starts) noexcept;

// The kernels of one processor, chosen once. Plain kernels sum each channel in tap
// order; balanced ones as trees of interleaved partial sums (faster, last bits may
// differ from the plain ones).
struct SincKernels {
  const SincTable* table;
  SincRead1 read1;
  SincRead4 read4;  // 4 reads, 4 window pairs, 4 outputs
  SincRead8 read8;  // the same with 8
  const char* name;   // of read1 and read4
  const char* name8;  // of read8
  SincAddress8 address8;  // only where the processor has AVX-512F, else null

  // The shared sets, chosen from the cached processor features on first use.
  // [any thread]
  static const SincKernels& plain();
  static const SincKernels& balanced();

  // The choice for a given feature word (base/cpu_features.h), for tests that
  // inject one. [any thread]
  static SincKernels choose_plain(const SincTable& table, std::uint32_t features) noexcept;
  static SincKernels choose_balanced(const SincKernels& plain, std::uint32_t features) noexcept;
};

// The per-read address rule of the eight-read routine: bandwidth block and fraction
// from the ratio, phase row and fraction from the position's fraction, window start
// n − 31. Same range checks; writes nothing when they fail. [any thread]
bool sinc_address(const float* table, double position, double ratio, SincRowRef& read,
                  std::int64_t& window_start) noexcept;

}  // namespace dsp
