#pragma once
// The formant shifter prepared for one sample rate: STFT frames of at least 42 ms
// with a hop of a quarter frame, processing blocks of 32 hops, the range
// arithmetic the engine plans reads and re-renders with, and `apply`, which shifts
// the formants of a selection of source PCM.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>

#include "fft/stft/invertible.h"
#include "fx/formant/envelope.h"
#include "fx/formant/settings.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace fx {

struct StftGeometry {
  std::size_t frame_size = 0;  // N: the smallest power of two >= floor(rate * 42 / 1000)
  std::size_t hop = 0;         // H = N / 4
  std::size_t margin = 0;      // N: frames of context needed on each side of a selection

  friend bool operator==(const StftGeometry&, const StftGeometry&) = default;
};

// SampleRate unless 8000 <= rate <= 192000. Needs no plan. [any thread]
std::expected<StftGeometry, FormantError> stft_geometry_for_rate(std::uint32_t rate);

// Source frames [first, second).
using FrameRange = std::pair<std::uint64_t, std::uint64_t>;

class FormantPlan {
 public:
  // The plan with the default envelope options of the rate. [worker]
  static std::expected<FormantPlan, FormantError> create(std::uint32_t rate);
  // SampleRate, then EnvelopeOptions, then Transform when a transform cannot be
  // planned. [worker]
  static std::expected<FormantPlan, FormantError> with_options(
      std::uint32_t rate, const FormantEnvelopeOptions& options);

  // 32 * H frames; Capacity when H is 0 or the product leaves 64 bits. [any thread]
  static std::expected<std::uint64_t, FormantError> block_frames(const StftGeometry& geometry);
  std::expected<std::uint64_t, FormantError> block_frames() const {
    return block_frames(geometry());
  }

  // The source frames every batch of the selection start .. end reads: whole
  // blocks around it plus one margin on each side, clipped to the source. Range
  // when the source is shorter than end. [any thread]
  static std::expected<FrameRange, FormantError> affected_range(const StftGeometry& geometry,
                                                                std::uint64_t source_frames,
                                                                std::uint64_t start,
                                                                std::uint64_t end);
  // The output frames that change when the settings in effect over start .. end
  // change: one margin out, widened to whole blocks, clipped to the source. Range
  // when the source is shorter than end. [any thread]
  static std::expected<FrameRange, FormantError> aligned_range(const StftGeometry& geometry,
                                                               std::uint64_t source_frames,
                                                               std::uint64_t start,
                                                               std::uint64_t end);

  // The selection start .. end (source frames) with its formants shifted, as a new
  // buffer of end - start frames with the source's layout, rate and planar flag.
  // `source` (mono or stereo at this plan's rate) holds the source frames from
  // `source_start` on and must cover affected_range; the whole source is
  // `source_frames` long. A frame whose net shift is 0 leaves its samples
  // bit-exact; a selection split at multiples of block_frames into several calls
  // gives the same samples as one call. The source is never modified. [worker]
  std::expected<pcm::AudioBuffer, FormantError> apply(const pcm::AudioBuffer& source,
                                                      std::uint64_t source_start,
                                                      std::uint64_t source_frames,
                                                      std::uint64_t start, std::uint64_t end,
                                                      const FormantSettingsSource& settings,
                                                      const pcm::CancelToken& cancel) const;

  const fft::stft::StftPlan& stft() const noexcept { return stft_; }
  const FormantEnvelope& estimator() const noexcept { return estimator_; }
  std::size_t frame_size() const noexcept { return frame_size_; }
  std::size_t hop() const noexcept { return hop_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }  // the only rate accepted
  StftGeometry geometry() const noexcept { return {frame_size_, hop_, frame_size_}; }

 private:
  FormantPlan(fft::stft::StftPlan stft, FormantEnvelope estimator, std::size_t frame_size,
              std::size_t hop, std::uint32_t rate)
      : stft_(std::move(stft)),
        estimator_(std::move(estimator)),
        frame_size_(frame_size),
        hop_(hop),
        sample_rate_(rate) {}

  fft::stft::StftPlan stft_;
  FormantEnvelope estimator_;
  std::size_t frame_size_;
  std::size_t hop_;
  std::uint32_t sample_rate_;
};

}  // namespace fx
