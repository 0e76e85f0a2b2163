#pragma once
// The pieces of the plate painter shared by its files. [ui thread]

#include "nattle/views/plate.h"
#include "ui/painter.h"

namespace nattle::views {

// What every stage's background painter works with.
struct PlateParts {
  ui::Ui& ui;
  const ui::Painter& painter;  // clipped to the plate
  const FrameModel& model;
  const ControlRowLayout& layout;
  const SectionStyle& style;
};

// The Limit plate's gain-reduction display and the Overview plate's ribbon.
void paint_limit(const PlateParts& parts);
void paint_overview(const PlateParts& parts);
// An ellipse outline around `centre` with radii `radii`.
void paint_ellipse(const ui::Painter& painter, ui::Vec2 centre, ui::Vec2 radii, ui::Stroke stroke);

}  // namespace nattle::views
