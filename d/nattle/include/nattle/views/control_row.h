#pragma once
// The row of parameter controls of one chain section (or the overview): which
// parameters appear in which order and style, and the rectangle of every control and
// of the picture area, from the row's rectangle alone; and the widths of the section
// tab labels.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"

namespace ui {
class Context;
struct FontId;
}  // namespace ui

namespace nattle::views {

// The section codes: 0 Tone .. 5 Limit as the parameter table's sections, 6 the overview.
enum class RowSection : std::uint8_t { Tone, Contour, Dynamics, Colour, Image, Limit, Overview };

// A control style code (read by the section plate) and its share of the row's width.
struct ControlStyle {
  std::uint8_t code = 0;
  float weight = 1.0f;
};

struct ControlSlot {
  std::uint32_t param = 0;  // patch parameter id
  ui::Rect rect;
  std::uint8_t style = 0;
};

struct ControlRowLayout {
  std::vector<ControlSlot> slots;  // display order
  ui::Rect row;
  // left = top = +infinity, right = bottom = -infinity when the row has no picture.
  ui::Rect picture;
  // From right - R to right over the full row height (zero width for the overview).
  ui::Rect side_strip;
  RowSection section = RowSection::Overview;
};

// The style of parameter `param` in the row of `section`. [any thread]
ControlStyle control_style(RowSection section, std::uint32_t param) noexcept;

// The parameter ids of a section's row in display order. [any thread]
std::span<const std::uint32_t> row_parameters(RowSection section) noexcept;

// The row of `section` laid out in `row`: controls and picture fill exactly the width
// between the margins and the side strip. Allocates the slot list. [ui thread]
ControlRowLayout control_row_layout(ui::Rect row, RowSection section);

// The English label of a section tab (its catalog key): the six section names and
// "Overview".
std::string_view section_label(RowSection section) noexcept;

// The width (points) of each section's tab label in `font`, each looked up in
// `catalog`. [ui thread]
std::vector<float> section_tab_widths(std::span<const RowSection> sections,
                                      const ostrel::Catalog& catalog, ui::Context& ctx,
                                      const ui::FontId& font);

}  // namespace nattle::views
