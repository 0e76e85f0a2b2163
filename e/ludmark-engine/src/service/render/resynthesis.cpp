/*
 * Offers two resynthesis methods from one class template: the mode, fixed at compile time, picks
 * the descriptor's figures and is passed on to the pitch renderer, which does the actual work. The
 * objects hold no state of their own, so method_for can build a new one on each call.
 */
#include "ludmark/service/render/resynthesis.h"

namespace ludmark {
namespace {

template <pitch::RenderMode Mode>
class Method final : public ResynthesisMethod {
 public:
  MethodDescriptor descriptor() const noexcept override {
    const std::string_view id = pitch::RenderProfile(Mode).id();
    // A mode other than Classic falls into the second branch, so a new mode would take Natural's
    // figures until it gets a branch here.
    if constexpr (Mode == pitch::RenderMode::Classic) {
      return {0.25, 4.0, id, 0, {2, 4}, false};
    } else {
      return {0.6, 1.85, id, 0, {2, 8}, true};
    }
  }
  RenderResult render_prepared(const pitch::PreparedSource& source,
                               const pitch::SourcePitchCurve& target,
                               std::optional<pitch::FrameSpan> selection, std::uint32_t output_rate,
                               const pcm::CancelToken& cancel) const override {
    return pitch::render_prepared(Mode, source, target, selection, output_rate, cancel);
  }
  RenderResult render_at_rate(const pitch::RenderRequest& request,
                              const pcm::CancelToken& cancel) const override {
    return pitch::render_source(Mode, request, cancel);
  }
};

}  // namespace

std::shared_ptr<const ResynthesisMethod> method_for(bool classic) {
  if (classic) return std::make_shared<const Method<pitch::RenderMode::Classic>>();
  return std::make_shared<const Method<pitch::RenderMode::Natural>>();
}

}  // namespace ludmark
