#pragma once
// The colour view's transfer curves: one per recent smoothed stage level, newest
// first, so the view can draw where the music has been on the Colour curve.

#include <cstdint>
#include <vector>

#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/scope/scope_service.h"

namespace nattle {

using SaturationCurve = fx::mixbus::ColourHarmonics;

// The level the curve is drawn at while nothing has been heard (dB).
inline constexpr float kDefaultCurveLevelDb = -9.0f;

// At most 18 curves from the newest 0.96 s of `levels`, leading samples below -62 dB
// left out; never empty (the curve at -9 dB stands in). [ui thread]
std::vector<SaturationCurve> saturation_curves(const LevelQueue& levels,
                                               const fx::mixbus::Patch& patch, std::uint32_t rate);

}  // namespace nattle
