#pragma once
// The conversion kernel shared by every finite and chunked sample-rate converter:
// a 256-tap windowed sinc (squared Blackman-Harris window) tabulated at 256
// sub-phases and read with linear interpolation between neighbouring sub-phases.
// Every converter builds its table with `SincKernel::build` and evaluates it with
// `SincKernel::interpolate`, so that any two converters produce identical bits for
// the same source frames and position.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace resample {

inline constexpr std::size_t kSincTaps = 256;    // taps per sub-phase row
inline constexpr std::size_t kSincPhases = 256;  // sub-phases (oversampling factor)
// Source frames one output frame reads: the taps plus one for the second sub-phase point.
inline constexpr std::size_t kSincSupport = kSincTaps + 1;
// Position before output frame 0; each output frame first adds one step.
inline constexpr double kFirstPosition = -128.0;

// 0.95 × min(ratio, 1), with ratio = target rate / source rate rounded to single
// precision. Every converter derives its cutoff here so that their tables match.
float kernel_cutoff(double ratio) noexcept;

// Where a position falls in the kernel: the first source frame of its support, the
// sub-phase row and the blend towards the next sub-phase point.
struct KernelPoint {
  __int128 base;        // floor(position), saturated
  std::uint32_t phase;  // 0..255
  float frac;           // position × 256 minus its floor
};
KernelPoint kernel_point(double position) noexcept;

// floor(x) as a signed 128-bit integer: NaN gives 0, values beyond the range the
// nearest bound.
__int128 floor_to_i128(double x) noexcept;

class SincKernel {
 public:
  // The table for a conversion at `ratio` (target / source), built once per
  // cutoff for the last few cutoffs used in the process. Nothing when the table
  // cannot be allocated. [any thread]
  static std::optional<SincKernel> build(double ratio);

  float cutoff() const noexcept { return cutoff_; }
  // Row `phase` (0..255): 256 taps; tap i weighs source frame base + i.
  const float* row(std::uint32_t phase) const noexcept {
    return table_->data() + phase * kSincTaps;
  }

  // K(n, p) = Σ x[i] × row_p[i] over the 256 taps, single precision; `x` points at
  // source frame n. [any thread]
  float evaluate(const float* x, std::uint32_t phase) const noexcept;

  // The output sample at `point`: a + (b − a) × frac with a at (base, phase) and b at
  // the next sub-phase point ((base + 1, 0) after phase 255). `x` points at source
  // frame `point.base` and must reach 257 frames. [any thread]
  float interpolate(const float* x, const KernelPoint& point) const noexcept;
  // The same for two channels at one point, computed together (the same bits as
  // two interpolate calls). [any thread]
  void interpolate_pair(const float* x0, const float* x1, const KernelPoint& point, float& out0,
                        float& out1) const noexcept;

  // Bytes of one table.
  static constexpr std::size_t kTableBytes = kSincTaps * kSincPhases * sizeof(float);

 private:
  SincKernel() = default;
  float cutoff_ = 0.0f;
  struct Sums {  // the tap sums for this processor
    float (*one)(const float*, const float*) noexcept = nullptr;
    void (*two)(const float* const*, const float* const*, float*) noexcept = nullptr;
    void (*four)(const float* const*, const float* const*, float*) noexcept = nullptr;
    void (*rows)(const float*, const float*, const float*, float*) noexcept = nullptr;
    void (*rows2)(const float*, const float*, const float*, const float*,
                  float*) noexcept = nullptr;
  } sums_;
  // Row-major (phase × 256 + tap), shared with every kernel of the same cutoff.
  std::shared_ptr<const std::vector<float>> table_;
};

}  // namespace resample
