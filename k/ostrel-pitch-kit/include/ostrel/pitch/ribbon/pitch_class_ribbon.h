#pragma once
// A one-row strip of the twelve pitch classes, C to B, showing which belong to the
// scale and which is the tonic, and reporting a click on any of them.
//
//   if (auto pc = PitchClassRibbon{id, 26, scale.in_scale, scale.tonic}.show(ui)) …
//
// [ui thread]

#include <array>
#include <cstdint>
#include <optional>

#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

struct PitchClassRibbon {
  ui::Id id;             // the cells' ids derive from it and their index
  float height = 26.0f;  // points, 22..40 through with_height
  std::array<bool, 12> in_scale{};
  std::uint8_t tonic = 0;  // 0..11; any other value selects no cell

  PitchClassRibbon with_height(float h) const;
  // Paints the ribbon (at least 180 points wide) and returns the clicked pitch class.
  std::optional<std::uint8_t> show(ui::Ui& ui) const;
};

}  // namespace ostrel::pitch
