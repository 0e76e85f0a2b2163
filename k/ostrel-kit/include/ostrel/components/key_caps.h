#pragma once
// A keyboard shortcut drawn as a row of small key caps, one cap per key name ("Ctrl",
// "Shift", "K" become three caps side by side), as the shortcut lists show them; and
// one cap painted inside another control (the search field's hint). Passive: the row
// senses hover only and reads to a screen reader as one label, the names joined with
// " + ". Nothing is kept between frames.
//
// [ui thread]

#include <span>
#include <string>
#include <string_view>

#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

struct KeyCaps {
  // Caps 21 points high, each max(text width + 12, 22) wide, 4 points apart, in the
  // 10.5-point monospace font; no keys allocate an empty (0 x 0) hover area. Out of
  // view nothing is painted, but the space and the label are still there.
  static ui::Response show(ui::Ui& ui, std::span<const std::string_view> keys);
  static ui::Response show(ui::Ui& ui, std::span<const std::string> keys);
  static ui::Response show(ui::Ui& ui, std::string_view key);
};

// One 19-point cap whose right edge is at `right` and whose middle is at `centre_y`;
// returns its width.
float paint_key_cap_at(const ui::Painter& painter, const Theme& theme, float right, float centre_y,
                       std::string_view key);

}  // namespace ostrel
