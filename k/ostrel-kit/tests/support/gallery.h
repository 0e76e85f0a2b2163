#pragma once
// A contact sheet of kit controls rendered through the software rasterizer with the
// kit's real fonts, written as a PNG file in the build tree's picture folder to look at. Each cell
// is its own small frame with the pointer resting on, or pressing, the control (or with the
// keyboard focus on it); the cells are then laid out row by row on one sheet.

#include <functional>
#include <string>
#include <vector>

#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel::testing {

enum class GalleryState { Rest, Hover, Pressed, Focused, Disabled, Caption };

struct GalleryCell {
  float width;
  float height;
  GalleryState state;
  // Builds the cell's contents inside an 8-point margin; the pointer of Hover and
  // Pressed rests 8 points right of and 10 below the inner top-left corner.
  std::function<void(ui::Ui&, const Theme&)> build;
  bool flat = false;
  bool comfortable = false;
  bool motion = false;  // animations run (the busy sweep moves from its start)
};

using GalleryRow = std::vector<GalleryCell>;

// A cell with a muted 12-point caption.
GalleryCell caption(std::string text, float width = 150.0f);
// "rest", "hover", "pressed", "focused", "disabled" ("" for a caption).
const char* state_name(GalleryState state);

// Renders the rows under the light or dark theme (reduced motion unless a cell asks
// for motion, so every state shows at once) and writes the sheet to `file`. Every cell but a
// caption must leave ink (checked with EXPECT).
void render_gallery(bool dark, const std::vector<GalleryRow>& rows, const char* file);

}  // namespace ostrel::testing
