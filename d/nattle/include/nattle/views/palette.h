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
#include "nattle/views/faces.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/theme/theme.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

// The editor's colours by slot: 0 background, 1 surface, 2 raised surface, 3 line,
// 4 text, 5 secondary text, 6 muted text, 7 red-orange, 8 teal, 9 blue, 10 violet,
// 11 amber. Every view that paints one of these reads it here, by slot name.
struct StagePalette {
  static constexpr std::size_t kSlots = kPaletteSize;
  enum Slot : std::size_t {
    kBackground = 0,
    kSurface = 1,
    kRaised = 2,
    kLine = 3,
    kText = kPaletteText,
    kSecondaryText = 5,
    kMutedText = 6,
    kRedOrange = 7,
    kTeal = 8,
    kBlue = 9,
    kViolet = 10,
    kAmber = 11,
  };
  std::array<ui::Color32, kSlots> slots{};

  constexpr ui::Color32 operator[](std::size_t slot) const { return slots.at(slot); }
  // The light form: slot 0's red channel at least 128.
  constexpr bool light() const { return slots[0].r >= 128; }
};

// The two forms, for tables built at compile time; views at run time ask stage_palette.
inline constexpr StagePalette kLightStagePalette{
    {ui::Color32::from_rgb(0xFA, 0xF9, 0xF7), ui::Color32::from_rgb(0xF1, 0xF0, 0xED),
     ui::Color32::from_rgb(0xE2, 0xE1, 0xDF), ui::Color32::from_rgb(0xC8, 0xC7, 0xC7),
     ui::Color32::from_rgb(0x1B, 0x1C, 0x22), ui::Color32::from_rgb(0x4A, 0x4B, 0x56),
     ui::Color32::from_rgb(0x64, 0x65, 0x73), ui::Color32::from_rgb(0xBA, 0x3F, 0x18),
     ui::Color32::from_rgb(0x00, 0x77, 0x6B), ui::Color32::from_rgb(0x17, 0x72, 0xB6),
     ui::Color32::from_rgb(0x67, 0x3F, 0xB7), ui::Color32::from_rgb(0x94, 0x5E, 0x0F)}};
inline constexpr StagePalette kDarkStagePalette{
    {ui::Color32::from_rgb(0x09, 0x0B, 0x12), ui::Color32::from_rgb(0x12, 0x15, 0x20),
     ui::Color32::from_rgb(0x1F, 0x23, 0x32), ui::Color32::from_rgb(0x33, 0x38, 0x4B),
     ui::Color32::from_rgb(0xF3, 0xF2, 0xEE), ui::Color32::from_rgb(0xB2, 0xB3, 0xC1),
     ui::Color32::from_rgb(0x85, 0x88, 0x9B), ui::Color32::from_rgb(0xFF, 0x74, 0x45),
     ui::Color32::from_rgb(0x39, 0xF0, 0xD6), ui::Color32::from_rgb(0x4B, 0xAD, 0xFF),
     ui::Color32::from_rgb(0xB7, 0x8F, 0xFF), ui::Color32::from_rgb(0xFF, 0xC9, 0x53)}};

StagePalette stage_palette(bool dark);

// The section accents outside the twelve slots: Dynamics' in the dark appearance and
// Limit's lime in both.
inline constexpr ui::Color32 kDynamicsAccentDark = ui::Color32::from_rgb(0xF9, 0xC3, 0x93);
inline constexpr ui::Color32 kLimitAccentLight = ui::Color32::from_rgb(0x50, 0x61, 0x12);
inline constexpr ui::Color32 kLimitAccentDark = ui::Color32::from_rgb(0xDA, 0xFA, 0x48);

// The pale teal the studio plates behind readouts are lit with (the level badge, the
// time readout, the meters' glass), in both appearances.
inline constexpr ui::Color32 kPlateAccent = ui::Color32::from_rgb(0x89, 0xDB, 0xDC);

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
