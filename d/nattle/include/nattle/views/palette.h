#pragma once
// The editor's colours and its small shared text routines: the twelve-colour stage
// palette in its light and dark forms, the accents of sections and parameters, the kit
// theme the editor installs, the clock text of playback positions, a one-line label
// clipped to its rectangle and the options of the two-way Stereo/Mono segment.
//
// [any thread] except paint_clipped_label and build_theme_palette. [ui thread]

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "fx/mixbus/param_table.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/theme/theme.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

// The stage view's colours by slot: 0 background, 1 surface, 2 raised surface, 3 line,
// 4 text, 5 secondary text, 6 muted text, 7 red-orange, 8 teal, 9 blue, 10 violet,
// 11 amber.
struct StagePalette {
  static constexpr std::size_t kSlots = 12;
  std::array<ui::Color32, kSlots> slots{};

  ui::Color32 operator[](std::size_t slot) const { return slots.at(slot); }
  // The light form: slot 0's red channel at least 128.
  bool light() const { return slots[0].r >= 128; }
};

StagePalette stage_palette(bool dark);

// A stage's accent (Global is the accent of the global group).
ui::Color32 section_accent(const StagePalette& palette, fx::mixbus::MixSection section);
// A parameter's own accent, else its section's; id 0..39.
ui::Color32 parameter_accent(const StagePalette& palette, unsigned id);

// The kit's theme of the appearance with twelve tokens taken from the stage palette
// (danger, warning and the flags stay the kit's). The context only supplies the kit's
// built-in palette; it is not changed. [ui thread]
ostrel::Theme build_theme_palette(const ui::Context& ctx, bool dark);

// Minutes (at least two digits, never wrapped into hours), seconds and tenths,
// truncated: 65.37 s is "01:05.3". A negative or NaN time is "00:00.0".
std::string format_clock_tenths(float seconds);

// The text on one line inside `rect` at `size` points in the proportional font, ending
// in "…" when it does not fit, placed by `align` and clipped to the rectangle (and the
// region's clip). [ui thread]
void paint_clipped_label(ui::Ui& ui, ui::Rect rect, ui::Align2 align, std::string_view text,
                         float size, ui::Color32 colour);

// One option of a two-way segment: its catalog key and its icon.
struct SegmentOption {
  std::string_view label_key;
  ostrel::Icon icon = ostrel::Icon::None;
};
// Points from which the segments carry their icons.
inline constexpr float kSegmentIconWidth = 170.0f;
// The two enabled segments in `language`, with their icons only from 170 points of
// width on.
std::array<ostrel::Segment, 2> segment_options(const SegmentOption& first,
                                               const SegmentOption& second,
                                               ostrel::Language language, float width);

}  // namespace nattle::views
