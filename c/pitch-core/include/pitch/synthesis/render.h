#pragma once
// Re-sounding a vocal along a target pitch curve, period by period, on the epochs
// of a PreparedSource: "natural" places Hann-windowed two-period grains of the
// source one target period apart (pitch-synchronous overlap-add); "classic"
// resamples each source period to the target period and splices the periods with
// short crossfades, so formants move with the pitch. Only frames whose target
// differs from the source, inside epoch runs, are resynthesised; the rest is the
// source itself, converted to the output rate.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/prepared_source.h"
#include "pitch/synthesis/render_region.h"

namespace pitch {

enum class RenderMode : std::uint8_t { Natural = 0, Classic = 1 };

// "natural" or "classic". [any thread]
std::string_view render_mode_name(RenderMode mode) noexcept;
std::optional<RenderMode> parse_render_mode(std::string_view name) noexcept;

// A source rendered without preparing it beforehand; everything is borrowed for
// the call.
struct RenderRequest {
  std::optional<FrameSpan> selection;  // source frames; absent: the whole source
  const pcm::AudioBuffer& audio;
  const SourcePitchCurve& source_curve;
  const SourcePitchCurve& target_curve;
  std::uint32_t output_rate = 0;  // Hz; 0: the source rate
};

// Renders `selection` of a prepared source along `target`. [worker]
std::expected<RenderedSelection, SynthesisError> render_prepared(
    RenderMode mode, const PreparedSource& source, const SourcePitchCurve& target,
    std::optional<FrameSpan> selection, std::uint32_t output_rate, const pcm::CancelToken& cancel);

// Renders a request; epochs are tracked (over the render's context only) when the
// target differs from the source curve. [worker]
std::expected<RenderedSelection, SynthesisError> render_source(RenderMode mode,
                                                               const RenderRequest& request,
                                                               const pcm::CancelToken& cancel);

// The common body of both: resynthesises the change spans inside the geometry's
// context and converts the region. [worker]
std::expected<RenderedSelection, SynthesisError> render_changes(RenderMode mode,
                                                                const PreparedSource& source,
                                                                const SourcePitchCurve& target,
                                                                const RenderGeometry& geometry,
                                                                const pcm::CancelToken& cancel);

// One mode under its stored identity: "td-psola-v1" (natural) or
// "period-splice-v1" (classic).
class RenderProfile {
 public:
  explicit constexpr RenderProfile(RenderMode mode) noexcept : mode_(mode) {}
  RenderMode mode() const noexcept { return mode_; }
  std::string_view id() const noexcept;

  std::expected<RenderedSelection, SynthesisError> render_prepared(
      const PreparedSource& source, const SourcePitchCurve& target,
      std::optional<FrameSpan> selection, std::uint32_t output_rate,
      const pcm::CancelToken& cancel) const {
    return pitch::render_prepared(mode_, source, target, selection, output_rate, cancel);
  }
  std::expected<RenderedSelection, SynthesisError> render_source(
      const RenderRequest& request, const pcm::CancelToken& cancel) const {
    return pitch::render_source(mode_, request, cancel);
  }

 private:
  RenderMode mode_;
};

}  // namespace pitch
