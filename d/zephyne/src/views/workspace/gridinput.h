#pragma once
// Pointer input on the Groove Grid's canvas: middle-button panning, seeking and
// scrubbing on the ruler and empty lanes, writing a hit with a double click, selecting,
// dragging hits across time and lanes, deleting with a secondary click, and drawing
// velocities in the velocity lane. The core works on one frame's pointer facts in
// canvas coordinates and pushes editor commands; the ui adapter reads the facts.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/editor/editor_command.h"
#include "ui/ui.h"
#include "views/score/interact/score_gestures.h"
#include "views/workspace/grid.h"

namespace zephyne::workspace {

// The hit under a point: among hits within ± 18 points of it in x, the nearest lane
// centre within 12 points.
struct GridHit {
  std::string id;
  onset::Articulation articulation = onset::Articulation::normal;
  onset::DrumPiece piece = onset::DrumPiece::kick;
  std::uint8_t velocity = 100;
};
std::optional<GridHit> grid_hit_at(const onset::DrumScore& score, const GridGeometry& g,
                                   ui::Vec2 point);

// The velocity a point in the velocity lane sets (the canvas is `height` tall).
std::uint8_t velocity_at(const GridGeometry& g, float height, float y) noexcept;

// The stem a point in the velocity lane picks: a selected candidate over an unselected
// one, else the nearest by x and by a third of the distance to the stem's top.
std::optional<std::string> velocity_stem_at(const onset::DrumScore& score, const GridGeometry& g,
                                            float height, const std::vector<std::string>& selection,
                                            ui::Vec2 point);

// One frame's pointer facts on the grid canvas.
struct GridPointer {
  score::GesturePointer gesture;  // points in canvas coordinates
  bool primary_held = false;      // the primary button is down on the canvas
  bool panning = false;           // a middle-button drag
  float pan_delta = 0.0f;         // its horizontal travel this frame, points
};

// One frame of input; answers the pan delta.
float groove_grid_input(const GridPointer& pointer, const onset::DrumScore& score,
                        const GridGeometry& g, float height, GridViewState& state,
                        const GridEdit& edit, std::vector<editor::EditorCommand>& out);

// The canvas's pointer facts; `origin` is the canvas's top left on screen.
GridPointer read_grid_pointer(const ui::Ui& ui, const ui::Response& canvas, ui::Vec2 origin,
                              score::PressTracker& tracker);

}  // namespace zephyne::workspace
