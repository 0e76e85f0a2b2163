#pragma once
// The activity spinner: an arc of three quarters of a circle that turns once per 0.9 s
// while something runs for an unknown time (a save, a job without progress). It turns
// on the kit's looping phase and stands still under reduced motion.
//
// [ui thread]

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Spinner {
  float size = 14.0f;  // side of the square it takes, points
  ui::Color32 colour;

  // Allocates size x size (no interaction) and paints the arc in it.
  ui::Response show(ui::Ui& ui) const;
};

}  // namespace ostrel
