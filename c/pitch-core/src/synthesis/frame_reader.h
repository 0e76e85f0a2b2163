#pragma once
// Sample access to a mono or stereo buffer in either storage order.

#include <cstddef>
#include <cstdint>

#include "pcm/audio_buffer.h"

namespace pitch::synthesis {

class FrameReader {
 public:
  explicit FrameReader(const pcm::AudioBuffer& audio) noexcept
      : data_(audio.samples.data()),
        channels_(static_cast<std::size_t>(audio.channels())),
        frames_(channels_ == 0 ? 0 : audio.samples.size() / channels_),
        planar_(audio.planar) {}

  std::size_t channels() const noexcept { return channels_; }
  std::uint64_t frames() const noexcept { return frames_; }

  float at(std::uint64_t frame, std::size_t channel) const noexcept {
    const std::size_t f = static_cast<std::size_t>(frame);
    return planar_ ? data_[channel * frames_ + f] : data_[f * channels_ + channel];
  }
  // The sample of a mono buffer, the mean of the two channels of a stereo one.
  float mono(std::uint64_t frame) const noexcept {
    return channels_ == 1 ? at(frame, 0) : (at(frame, 0) + at(frame, 1)) * 0.5f;
  }

 private:
  const float* data_;
  std::size_t channels_;
  std::size_t frames_;
  bool planar_;
};

}  // namespace pitch::synthesis
