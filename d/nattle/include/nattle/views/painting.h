#pragma once
// Painting routines several editor views share: the padded frame around dialog bodies,
// the preset library's row, a dark inset bevel and the library pane's glass header.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Painter;
class Ui;
}  // namespace ui

namespace nattle::views {

// The content inside a frame with 22 points of margin left and right and the given
// top and bottom margins, which the frame keeps as whole points in -128..127.
ui::Response padded_frame(ui::Ui& ui, float top, float bottom,
                          const std::function<void(ui::Ui&)>& content);

// The accent of a preset row's colour index (index mod 8 of eight colours).
ui::Color32 preset_row_accent(std::uint32_t colour_index);

// One 30-point row of the preset library across the available width: the artwork strip
// with its badge, the title and the secondary text right-aligned. Painted only when
// visible; the row senses hover.
ui::Response library_preset_row(ui::Ui& ui, std::string_view title, std::string_view secondary,
                                std::uint32_t colour_index);

// Dark edge lines inside the rectangle's top and sides and a light one along its
// bottom; nothing under 30 x 30 points.
void inset_bevel(const ui::Painter& painter, ui::Rect rect);

// The library pane's two layers of glass: the whole rectangle and its top 70 points.
void glass_header(ui::Ui& ui, ui::Rect rect);

}  // namespace nattle::views
