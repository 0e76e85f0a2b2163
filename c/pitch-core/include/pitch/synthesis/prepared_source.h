#pragma once
// PreparedSource: a vocal ready for resynthesis: its audio, its source pitch
// curve and the pitch marks (epochs, one per glottal period) tracked once in every
// voiced span that meets the prepared region. Immutable; shared read-only by any
// number of concurrent renders.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/synthesis_error.h"

namespace pitch {

// One run of consecutive pitch marks inside one voiced span.
struct EpochRun {
  std::vector<std::uint64_t> epochs;  // strictly increasing, at least 4
  std::uint64_t first = 0;            // epochs.front()
  std::uint64_t last = 0;             // epochs.back()
  std::uint64_t span_start = 0;       // the voiced span the run was tracked in
  std::uint64_t span_end = 0;         // (exclusive); every read of the run stays inside
  std::uint64_t max_interval = 0;     // the largest distance between neighbouring epochs

  friend bool operator==(const EpochRun&, const EpochRun&) = default;
};

class PreparedSource {
 public:
  // The whole source. Checks the token, the rate (8000..=192000 Hz), that the curve
  // matches the audio, then the audio itself, and tracks the epochs. [worker]
  static std::expected<PreparedSource, SynthesisError> prepare(
      std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
      const pcm::CancelToken& cancel);
  // Only the voiced spans meeting region start .. end are tracked (each whole); the
  // end may not pass the source, and an empty region tracks nothing. [worker]
  static std::expected<PreparedSource, SynthesisError> prepare(
      std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
      FrameSpan region, const pcm::CancelToken& cancel);
  // Borrows the audio and curve, which must outlive the result (one render's
  // temporary source). [worker]
  static std::expected<PreparedSource, SynthesisError> prepare_borrowed(
      const pcm::AudioBuffer& audio, const SourcePitchCurve& curve, std::optional<FrameSpan> region,
      const pcm::CancelToken& cancel);

  const pcm::AudioBuffer& audio() const noexcept { return *audio_; }
  const SourcePitchCurve& curve() const noexcept { return *curve_; }
  const std::vector<EpochRun>& runs() const noexcept { return runs_; }
  std::uint64_t region_start() const noexcept { return region_start_; }
  std::uint64_t region_end() const noexcept { return region_end_; }

  // changed_render_spans of the prepared curve, passing the runs only when the
  // prepared region is the whole source (elsewhere a run may be missing). [any thread]
  std::expected<std::vector<FrameSpan>, SynthesisError> changed_spans(
      const SourcePitchCurve& old_target, const SourcePitchCurve& new_target) const;

 private:
  PreparedSource(std::shared_ptr<const pcm::AudioBuffer> audio,
                 std::shared_ptr<const SourcePitchCurve> curve, std::vector<EpochRun> runs,
                 std::uint64_t region_start, std::uint64_t region_end)
      : audio_(std::move(audio)),
        curve_(std::move(curve)),
        runs_(std::move(runs)),
        region_start_(region_start),
        region_end_(region_end) {}

  static std::expected<PreparedSource, SynthesisError> prepare_shared(
      std::shared_ptr<const pcm::AudioBuffer> audio, std::shared_ptr<const SourcePitchCurve> curve,
      std::optional<FrameSpan> region, const pcm::CancelToken& cancel);

  std::shared_ptr<const pcm::AudioBuffer> audio_;  // a non-owning handle when borrowed
  std::shared_ptr<const SourcePitchCurve> curve_;
  std::vector<EpochRun> runs_;
  std::uint64_t region_start_ = 0;
  std::uint64_t region_end_ = 0;
};

}  // namespace pitch
