#pragma once
// The stereo output meter: two thin horizontal bars labelled with the channel names,
// each with its level, a paler peak behind it, a peak-hold marker that stays 1.1 s and
// then jumps to the current peak, a clip lamp at the right end, and a dBFS scale under
// the bars when there is room. Values are linear amplitudes (1.0 = full scale); the
// decibel floor is -60 dBFS. The bar painter also draws the mixer fader's meter
// (vertically). The only memory is each row's hold under the row id with "hold".
//
//   const auto ch = stereo_meter_channels(level_l, level_r, peak_l, peak_r);
//   paint_stereo_meter(ch, ui, ui.make_id("stereo-output"), rect, {"L", "R"});
//
// [ui thread]

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"

namespace ui {
class Ui;
}

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

struct LevelMeter {
  float level = 0.0f;    // 0..peak
  float peak = 0.0f;     // 0..1
  bool clipped = false;  // the raw peak reached full scale

  // Non-finite raw values read as 0; the level never exceeds the peak.
  static LevelMeter from_raw(float raw_level, float raw_peak);
};

enum class LevelZone : std::uint8_t { Normal = 0, Hot = 1, Over = 2 };

// 20 log10(max(value, 0.001)).
float meter_db(float value);
// -60..-24 dBFS over the first 36 % of the bar, -24..0 over the rest.
float meter_position(float db);
// Below -6 dBFS (or not finite) Normal, up to full scale Hot, from 1.0 Over.
LevelZone peak_zone(float peak);
// success / warning / danger, made readable on the surface.
ui::Color32 zone_colour(LevelZone zone, const Theme& theme);

std::array<LevelMeter, 2> stereo_meter_channels(float level_left, float level_right,
                                                float peak_left, float peak_right);

enum class BarOrientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

// One bar: track, peak (pale), level and, vertical only, a 3-point clip cap at the top
// when the peak reaches full scale. Nothing for an empty or non-finite rect.
void paint_level_bar(float level, float peak, const ui::Painter& painter, ui::Rect rect,
                     BarOrientation orientation, const Theme& theme);

// Nothing at all (no painting, hold or registration) under 66 x 24 points or when the
// rect is not visible.
void paint_stereo_meter(const std::array<LevelMeter, 2>& channels, ui::Ui& ui, ui::Id id,
                        ui::Rect rect, const std::array<std::string_view, 2>& labels);

}  // namespace ostrel::studio
