#pragma once
// StretchSourceView: read access to a mono or stereo AudioBuffer for the
// time-stretch, addressed by absolute source frame (`offset` is the source frame
// held by the buffer's first frame). The buffer must outlive the view.

#include <cstdint>
#include <utility>

#include "pcm/audio_buffer.h"
#include "resample/stretch_error.h"

namespace resample {

// One frame as (left, right); right is 0 for mono.
struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

class StretchSourceView {
 public:
  // SourceFormat unless the buffer's rate equals `rate` and the buffer validates
  // (rate set, mono or stereo, whole frames, finite samples). Offset 0. [any thread]
  static StretchResult<StretchSourceView> create(const pcm::AudioBuffer& buffer,
                                                 std::uint32_t rate);
  // The same with the buffer's first frame at source frame `offset`; Capacity when
  // offset + frames overflows.
  static StretchResult<StretchSourceView> with_offset(const pcm::AudioBuffer& buffer,
                                                      std::uint32_t rate, std::uint64_t offset);

  const pcm::AudioBuffer& buffer() const noexcept { return *buffer_; }
  std::uint64_t channels() const noexcept { return channels_; }
  std::uint64_t frames() const noexcept { return frames_; }
  std::uint64_t offset() const noexcept { return offset_; }
  std::uint64_t end() const noexcept { return offset_ + frames_; }  // first frame past the buffer
  std::uint32_t rate() const noexcept { return buffer_->sample_rate; }

  // True when every source frame of [start, end) is in the buffer.
  bool covers(std::uint64_t start, std::uint64_t end) const noexcept {
    return start >= offset_ && end <= offset_ + frames_ && start <= end;
  }

  // Frame at absolute source position p; p outside the buffer is a broken
  // invariant (the plan and bind checks rule it out) and aborts.
  StereoFrame frame(std::uint64_t p) const noexcept;

  // Unchecked access for fast paths, after covers() said yes: the left (and, for
  // stereo, right) sample of frame p; the next frame's samples are stride() further.
  const float* left_at(std::uint64_t p) const noexcept { return data_ + (p - offset_) * stride_; }
  const float* right_at(std::uint64_t p) const noexcept {
    return right_offset_ == 0 ? nullptr : data_ + right_offset_ + (p - offset_) * stride_;
  }
  std::uint64_t stride() const noexcept { return stride_; }

 private:
  StretchSourceView() = default;
  const pcm::AudioBuffer* buffer_ = nullptr;
  std::uint64_t channels_ = 1;
  std::uint64_t frames_ = 0;
  std::uint64_t offset_ = 0;
  const float* data_ = nullptr;
  std::uint64_t right_offset_ = 0;  // 0 for mono; 1 interleaved; frames planar
  std::uint64_t stride_ = 1;
};

}  // namespace resample
