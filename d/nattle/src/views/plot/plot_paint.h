#pragma once
// What the response plot and its layers paint with: the stage palette's colours,
// the fill between a curve and another line as one triangle strip, the glowing line
// and the parameter edits every layer sends.
//
// [ui thread]

#include <cstdint>
#include <span>
#include <vector>

#include "nattle/views/palette.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Context;
class Painter;
struct Response;
class Ui;
}  // namespace ui

namespace nattle::views::plot {

// One colour of the plot: a slot of the editor's stage palette, in the region's
// appearance.
struct PlotColour {
  StagePalette::Slot slot = StagePalette::kBackground;
  ui::Color32 pick(bool dark_look) const noexcept;
};

inline constexpr PlotColour kSurface{StagePalette::kBackground};
inline constexpr PlotColour kGrid{StagePalette::kLine};
inline constexpr PlotColour kGreyText{StagePalette::kSecondaryText};
inline constexpr PlotColour kDimText{StagePalette::kMutedText};
inline constexpr PlotColour kText{StagePalette::kText};
inline constexpr PlotColour kOrange{StagePalette::kRedOrange};
inline constexpr PlotColour kTeal{StagePalette::kTeal};
inline constexpr PlotColour kBlue{StagePalette::kBlue};
inline constexpr PlotColour kLavender{StagePalette::kViolet};
inline constexpr PlotColour kAmber{StagePalette::kAmber};

// The kit theme's appearance in this region.
bool dark_look(const ui::Ui& ui);
// A colour at `percent` %: every channel, alpha included, scaled.
ui::Color32 at_percent(ui::Color32 colour, float percent) noexcept;

// Triangles joining point i of `a` with point i of `b` for every i of the shorter,
// vertex colours from the matching lists (each as long as its points).
void paint_strip(const ui::Painter& painter, std::span<const ui::Vec2> a,
                 std::span<const ui::Color32> a_colours, std::span<const ui::Vec2> b,
                 std::span<const ui::Color32> b_colours);
// The fill between each point and the horizontal line at `y0`, `near` at the points and
// `far` at the line.
void paint_fill_to(const ui::Painter& painter, std::span<const ui::Vec2> points, float y0,
                   ui::Color32 near, ui::Color32 far);
// The runs of finite points, each of at least two points: a point that is not finite
// breaks the line instead of losing it.
std::vector<std::vector<ui::Vec2>> finite_runs(std::span<const ui::Vec2> points);

// The same path stroked once per width, widest first, in the colour at each percent.
struct GlowStroke {
  float width = 0.0f;
  float percent = 0.0f;
};
void paint_glow(const ui::Painter& painter, std::span<const ui::Vec2> points, ui::Color32 colour,
                std::span<const GlowStroke> strokes);

// The pointer's movement of this frame while `response` is dragged; in the frame the
// drag starts, all of it since the press, so the toolkit's drag threshold loses nothing.
ui::Vec2 drag_motion(const ui::Context& ctx, const ui::Response& response);

// Parameter edits as the program editor takes them.
EditorAction begin_gesture(std::uint32_t param);
EditorAction set_value(std::uint32_t param, float value);
EditorAction end_gesture(std::uint32_t param);

}  // namespace nattle::views::plot
