/*
 * Gives read access to a PCM buffer by absolute source frame, even when the buffer holds only a
 * section that starts at an offset. with_offset checks the buffer and works out the stride and the
 * distance to the right channel once, so frame() reads each layout with the same arithmetic. The
 * view owns nothing: the buffer and its samples must stay in place while it is used.
 */
#include "resample/stretch_source.h"

#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"

namespace resample {

StretchResult<StretchSourceView> StretchSourceView::create(const pcm::AudioBuffer& buffer,
                                                           std::uint32_t rate) {
  return with_offset(buffer, rate, 0);
}

StretchResult<StretchSourceView> StretchSourceView::with_offset(const pcm::AudioBuffer& buffer,
                                                                std::uint32_t rate,
                                                                std::uint64_t offset) {
  if (buffer.sample_rate != rate || !buffer.validate())
    return stretch_failure(StretchErrorKind::SourceFormat);
  StretchSourceView v;
  v.buffer_ = &buffer;
  v.channels_ = buffer.channels();
  v.frames_ = buffer.frames();
  if (v.frames_ > UINT64_MAX - offset) return stretch_failure(StretchErrorKind::Capacity);
  v.offset_ = offset;
  v.data_ = buffer.samples.data();
  // Mono keeps the initial values; frame() takes a right offset of zero to mean a single channel.
  if (v.channels_ == 2) {
    v.stride_ = buffer.planar ? 1 : 2;
    v.right_offset_ = buffer.planar ? v.frames_ : 1;
  }
  return v;
}

StereoFrame StretchSourceView::frame(std::uint64_t p) const noexcept {
  // Testing p < offset_ first keeps the subtraction from wrapping.
  if (p < offset_ || p - offset_ >= frames_) {
    char what[128];
    std::snprintf(what, sizeof what, "stretch source read at frame %llu outside [%llu, %llu)",
                  static_cast<unsigned long long>(p), static_cast<unsigned long long>(offset_),
                  static_cast<unsigned long long>(offset_ + frames_));
    base::fail_invariant(what);
  }
  const std::uint64_t i = (p - offset_) * stride_;
  if (right_offset_ == 0) return {data_[i], 0.0f};
  return {data_[i], data_[i + right_offset_]};
}

}  // namespace resample
