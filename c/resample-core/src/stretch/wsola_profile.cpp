/*
 * Turns a sample rate into the frame lengths and rising fade window of a profile, and finds the
 * attacks in a buffer. create() fixes the lengths once; prepare() opens the buffer at that same
 * rate and feeds it block by block to an AttackDetector. Bad rates, cancellation and failed
 * allocations come back as StretchResult errors.
 */
#include "resample/wsola_profile.h"

#include <new>

#include "resample/peak_profile.h"
#include "resample/stretch_source.h"

namespace resample {

float smoothstep_ratio(std::uint64_t k, std::uint64_t e) noexcept {
  const float u = static_cast<float>(k) / static_cast<float>(e);
  return (3.0f - 2.0f * u) * (u * u);
}

StretchResult<WsolaProfile> WsolaProfile::create(std::uint32_t rate) {
  if (rate < 8000 || rate > 192000) return stretch_failure(StretchErrorKind::SampleRate);
  WsolaProfile p;
  const std::uint64_t r = rate;
  p.rate = rate;
  // Integer division truncates: 44100 Hz gives a window of 529 frames, a radius of 396, a stride
  // of 3 and a transient of 220.
  p.window_len = r * 12 / 1000;
  p.search_radius = r * 9 / 1000;
  p.search_stride = r / 12000 == 0 ? 1 : r / 12000;
  p.transient_len = r / 200;
  try {
    p.window.resize(p.window_len);
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
  // The 8000 Hz minimum makes window_len at least 96, so the divisor window_len - 1 cannot be
  // zero.
  for (std::uint64_t i = 0; i < p.window_len; ++i)
    p.window[i] = smoothstep_ratio(i, p.window_len - 1);
  return p;
}

StretchResult<AttackList> WsolaProfile::prepare(const pcm::AudioBuffer& buffer,
                                                StretchCancel cancel) const {
  if (cancel()) return stretch_failure(StretchErrorKind::Cancelled);
  auto view = StretchSourceView::create(buffer, rate);
  if (!view) return stretch_failure(view.error());
  const bool stereo = view->channels() == 2;
  const std::uint64_t frames = view->frames();
  try {
    AttackDetector detector(rate);
    const std::uint64_t block = detector.block_frames;
    std::uint64_t k = 0;
    for (std::uint64_t start = 0; start < frames; start += block, ++k) {
      if (k % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
      const std::uint64_t end = frames - start < block ? frames : start + block;
      float peak = 0.0f;
      for (std::uint64_t p = start; p < end; ++p) {
        const float m = frame_magnitude(view->frame(p), stereo);
        if (m > peak) peak = m;
      }
      const float threshold = detector.threshold();
      if (detector.takes(start, peak, threshold)) {
        // The scan has no end check, so it relies on takes() accepting a block only when its peak
        // exceeds this same threshold.
        std::uint64_t p = start;
        while (!(frame_magnitude(view->frame(p), stereo) > threshold)) ++p;
        detector.take(p);
      }
      detector.advance(peak);
    }
    return AttackList{std::move(detector.attacks), frames, buffer.sample_rate};
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

}  // namespace resample
