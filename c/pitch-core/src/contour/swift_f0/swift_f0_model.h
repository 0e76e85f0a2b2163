#pragma once
// Inside the SwiftF0 detector: where its model comes from and how a long signal is
// cut into model runs. Tests reach these through the library's source folder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "pitch/contour/swift_f0_detector.h"

namespace pitch::detail {

// The bytes a detector made without a path uses, and the digest every model it
// loads must have (64 lowercase hexadecimal digits; empty: none is trusted).
struct SwiftF0ModelSource {
  std::span<const std::byte> embedded;  // empty: this build embeds no model
  std::string_view sha256;
};

// The model and digest this build was configured with.
SwiftF0ModelSource configured_swift_f0_model() noexcept;

std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> create_swift_f0_detector(
    const onnx::Runtime& runtime, const std::optional<std::filesystem::path>& model_path,
    int threads, const SwiftF0ModelSource& source);

inline constexpr std::uint64_t SWIFT_F0_READ_LIMIT = SWIFT_F0_MODEL_BYTES + 1;
inline constexpr std::uint64_t SWIFT_F0_CHUNK_FRAMES = 1875;       // 30 s per model run
inline constexpr std::uint64_t SWIFT_F0_LEFT_CONTEXT_FRAMES = 11;  // fed before a chunk
inline constexpr std::uint64_t SWIFT_F0_RIGHT_CONTEXT = 2560;      // samples fed after one

// One model run: it delivers frames [first_frame, end_frame) from the analysis
// samples [fed_start, fed_end), context included.
struct SwiftF0Chunk {
  std::uint64_t first_frame = 0;
  std::uint64_t end_frame = 0;
  std::uint64_t fed_start = 0;
  std::uint64_t fed_end = 0;
  friend bool operator==(const SwiftF0Chunk&, const SwiftF0Chunk&) = default;
};

// Runs needed for `frames` frames (at least one frame).
constexpr std::uint64_t swift_f0_chunk_count(std::uint64_t frames) noexcept {
  return (frames + SWIFT_F0_CHUNK_FRAMES - 1) / SWIFT_F0_CHUNK_FRAMES;
}

// Run `index` of a signal of `samples` analysis samples and `frames` frames.
constexpr SwiftF0Chunk swift_f0_chunk(std::uint64_t index, std::uint64_t frames,
                                      std::uint64_t samples) noexcept {
  SwiftF0Chunk c;
  c.first_frame = index * SWIFT_F0_CHUNK_FRAMES;
  c.end_frame = std::min(c.first_frame + SWIFT_F0_CHUNK_FRAMES, frames);
  const std::uint64_t context_frame = c.first_frame > SWIFT_F0_LEFT_CONTEXT_FRAMES
                                          ? c.first_frame - SWIFT_F0_LEFT_CONTEXT_FRAMES
                                          : 0;
  c.fed_start = context_frame * ANALYSIS_HOP;
  c.fed_end = c.end_frame < frames
                  ? std::min(samples, c.end_frame * ANALYSIS_HOP + SWIFT_F0_RIGHT_CONTEXT)
                  : samples;
  return c;
}

}  // namespace pitch::detail
