#pragma once
// TrackSource: the samples of one track (a stem or the full mix) in one of four
// storage forms, read as a stereo frame at a fractional source position with
// linear interpolation. Missing data reads as silence, never as an error.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "playback/stereo_frame.h"
#include "playback/track_pages.h"

namespace playback {

struct SourceLayout {
  enum class Kind : std::uint32_t {
    MonoSamples = 0,
    StereoInterleaved = 1,
    StereoPlanar = 2,      // left block, then right block `plane_stride` samples later
    MultiInterleaved = 3,
    MultiPlanar = 4,
  };
  Kind kind = Kind::StereoInterleaved;
  float left_scale = 1.0f;   // multichannel kinds: scale of the even-channel sum
  float right_scale = 1.0f;  // multichannel kinds: scale of the odd-channel sum
  std::uint64_t channels = 2;
  std::uint64_t plane_stride = 0;  // planar kinds: distance between channels in samples
};

// A buffer object that hands out its current sample block without blocking.
class SharedSampleBlock {
 public:
  virtual ~SharedSampleBlock() = default;
  // [audio thread]
  virtual std::span<const float> current_block() const noexcept = 0;
};

struct SplitPlanes {
  std::vector<float> left;
  std::vector<float> right;
  std::vector<std::uint8_t> bytes;  // carried with the planes, released with them
};

struct PagedSource {
  std::unique_ptr<PageTable> pages;
  std::uint64_t length = 0;  // total frames of the material
};

struct DirectSource {
  std::shared_ptr<const std::vector<float>> samples;
  SourceLayout layout;
  std::uint64_t frames = 0;
};

struct SharedSource {
  std::shared_ptr<const SharedSampleBlock> block;
  SourceLayout layout;
  std::uint64_t frames = 0;
};

using TrackSource = std::variant<SplitPlanes, PagedSource, DirectSource, SharedSource>;

// Length in frames of a source.
std::uint64_t track_length(const TrackSource& source) noexcept;
bool is_paged(const TrackSource& source) noexcept;

// The stereo frame at source position x; (0, 0) where there is no data. [audio thread]
StereoFrame read_track_frame(const TrackSource& source, double x) noexcept;

// Frame i of a sample block; an index outside the block is a broken invariant. [audio thread]
StereoFrame read_layout_frame(const SourceLayout& layout, std::span<const float> samples,
                              std::uint64_t i) noexcept;

}  // namespace playback
