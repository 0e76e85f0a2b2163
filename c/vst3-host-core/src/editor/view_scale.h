#pragma once
// The content scale both editor modes offer a view.

#include "vst3/abi/plug_view.h"

namespace vst3host {

// clamp(scale, 0.5, 4.0), a NaN scale counting as the smallest (std::clamp would pass
// NaN on).
float clamp_editor_scale(float scale) noexcept;

// Offers the clamped scale through IPlugViewContentScaleSupport when the view has it;
// its answer is ignored. [the view's ui thread]
void offer_content_scale(vst3::abi::IPlugView* view, float scale) noexcept;

}  // namespace vst3host
