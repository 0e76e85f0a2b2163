#pragma once
// The resynthesis method a render runs with: period splicing ("classic") or
// pitch-synchronous overlap-add ("natural"). Both are shared, stateless objects
// over the one synthesis renderer and differ only in the mode they hand it, so
// a render passes the method down to every clip without caring which it is.
// [any thread]

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/prepared_source.h"
#include "pitch/synthesis/render.h"
#include "pitch/synthesis/render_region.h"
#include "pitch/synthesis/synthesis_error.h"

namespace ludmark {

// The fixed facts of a method; their readers are in the synthesis layer.
struct MethodDescriptor {
  double range_low = 0.0;
  double range_high = 0.0;
  std::string_view id;
  std::uint32_t value = 0;
  std::array<std::uint8_t, 2> bytes{};
  bool flag = false;
  friend bool operator==(const MethodDescriptor&, const MethodDescriptor&) = default;
};

using RenderResult = std::expected<pitch::RenderedSelection, pitch::SynthesisError>;

class ResynthesisMethod {
 public:
  virtual ~ResynthesisMethod() = default;
  virtual MethodDescriptor descriptor() const noexcept = 0;
  // `selection` of a prepared source along `target`. [worker]
  virtual RenderResult render_prepared(const pitch::PreparedSource& source,
                                       const pitch::SourcePitchCurve& target,
                                       std::optional<pitch::FrameSpan> selection,
                                       std::uint32_t output_rate,
                                       const pcm::CancelToken& cancel) const = 0;
  // A source that was not prepared, at the request's output rate. [worker]
  virtual RenderResult render_at_rate(const pitch::RenderRequest& request,
                                      const pcm::CancelToken& cancel) const = 0;
};

// Period splicing for true ("classic"), overlap-add for false ("natural").
std::shared_ptr<const ResynthesisMethod> method_for(bool classic);
// The method a project's render mode selects.
inline std::shared_ptr<const ResynthesisMethod> method_for(pitch::RenderMode mode) {
  return method_for(mode == pitch::RenderMode::Classic);
}

}  // namespace ludmark
