#pragma once
// A selectable chip: a pill with a short label that filters or picks one of a few
// options (the shortcut categories). Selected chips take the accent's soft fill and
// text. Activated by a primary click or, with keyboard focus, Space or Enter. Its only
// memory is the hover transition (under the chip id with "hover").
//
// [ui thread]

#include <string_view>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Chip {
  // 24 points high and the label (12 points) plus 12 on each side wide; clicked() is
  // the activation.
  static ui::Response show(ui::Ui& ui, std::string_view label, bool selected);
};

}  // namespace ostrel
