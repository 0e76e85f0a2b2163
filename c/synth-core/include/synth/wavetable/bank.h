#pragma once
// A patch's wavetable bank (a set of single-cycle frames) and the rules every bank meets
// before a patch is admitted: 1..32 frames of one power-of-two length in 256..4096, at most
// 65536 samples, every sample finite within +/-4.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace synth {

using WavetableBankId = std::uint32_t;

struct WavetableBank {
  std::vector<std::vector<float>> frames;
  WavetableBankId id = 0;
  friend bool operator==(const WavetableBank&, const WavetableBank&) = default;
};

// The figures a valid bank yields for the resource claim, with L = log2(s) - 1 mip levels.
struct WavetableShape {
  std::uint64_t levels = 0;             // L
  std::uint64_t level_table_bytes = 0;  // 32 L
  std::uint64_t frames = 0;             // n
  std::uint64_t frame_table_bytes = 0;  // 16 n
  std::uint64_t frame_size = 0;         // s
  std::uint64_t frame_bytes = 0;        // 4 s
  std::uint64_t total_bytes = 0;        // L n (4 s + 16) + 32 L
  std::uint64_t allocations = 0;        // L (n + 1) + 1
  friend bool operator==(const WavetableShape&, const WavetableShape&) = default;
};

// Why one bank is refused: it breaks a rule, or a figure does not fit 64 bits.
enum class WavetableFramesError : std::uint8_t { BreaksRule, Overflow };

struct WavetableFrames {
  // The shape of one bank on its own. [any thread]
  static std::expected<WavetableShape, WavetableFramesError> validate(
      const WavetableBank& bank) noexcept;
};

// The patch's banks in identity order, or the first rule broken: "at most 16 wavetable
// banks", "duplicate wavetable identity", "expected 1..=32 wavetable frames", "wavetable
// frame size must be a power of two in 256..=4096", "at most 65536 wavetable source
// samples", "wavetable frames must have equal sizes and finite samples in +/-4".
// [any thread]
std::expected<std::vector<const WavetableBank*>, std::string> validate_banks(
    std::span<const WavetableBank> banks);

// One sample of a prepared level's frames (each a power of two long): the frames either
// side of `position` (0 when not finite, clamped to 0..1, over n - 1 steps) are read at
// `phase` modulo 1 by a 4-point Catmull-Rom with indices masked to the frame length, and
// blended linearly. A level without frames, or whose two read frames differ in length or
// are empty, is a broken invariant. Allocates nothing. [audio thread]
float read_wavetable_frames(std::span<const std::vector<float>> frames, double phase,
                            float position) noexcept;
// The reads of two levels at one phase and position, each the value read_wavetable_frames
// gives for that level, taken side by side. [audio thread]
std::array<float, 2> read_wavetable_frame_pair(std::span<const std::vector<float>> first,
                                               std::span<const std::vector<float>> second,
                                               double phase, float position) noexcept;

// A spectral bank's figures for the resource claim: f x (48 p + 16) bytes and f + 1
// allocations (1 without partials); nothing when a figure leaves 64 bits.
struct SpectralShape {
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;
  friend bool operator==(const SpectralShape&, const SpectralShape&) = default;
};
std::optional<SpectralShape> spectral_shape(std::uint64_t frames, std::uint64_t partials) noexcept;

}  // namespace synth
