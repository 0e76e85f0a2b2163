#pragma once
// The dense overview of a zoomed-out piano roll: when more than about three notes per
// physical pixel column meet the visible grid, every note shorter than three columns is
// binned into a per-pitch, per-column cell and all cells of the frame go out as one
// mesh, beneath the long notes painted one by one.
//
// [ui thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "ui/frame_output.h"
#include "ui/painter.h"

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

// The plan of a dense frame: physical pixel columns across the grid from `plan_start`.
struct DensePlan {
  std::uint64_t columns = 0;
  double plan_start = 0.0;          // s at column 0 (the frame's view start)
  double columns_per_second = 0.0;  // physical pixel columns per second
  float pixels_per_point = 1.0f;
};

// One note as the painter draws it (times already moved for a drag preview).
struct NoteDraw {
  std::span<const BendPoint> bend;
  double start = 0.0;
  double end = 0.0;
  double bend_start = 0.0;   // s the bend points count from (the note's own start)
  double bend_offset = 0.0;  // s the curve moves by (a moved note; 0 for a resize)
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  bool bend_steps = false;
  bool selected = false;
  bool playing = false;
  bool editable = true;
  bool dragging = false;
  bool velocity_colors = false;
};

// The plan when the notes meeting the visible grid (the grid cut to the painter's clip)
// are dense at the painter's pixel density; none otherwise.
std::optional<DensePlan> overview_plan(const NoteSource& notes, const RollGeometry& geometry,
                                       const ui::Painter& painter);

class RollOverview {
 public:
  // Reserves the overview's place in the paint order (clipped to the grid).
  RollOverview(const DensePlan& plan, const ui::Painter& painter, const RollGeometry& geometry);

  // True when the note is short enough to be binned (even if it lands outside the grid);
  // a binned note is not painted on its own.
  bool add(const NoteDraw& note);
  // The mesh of every run of equal cells (body and a one-pixel top edge per run).
  std::shared_ptr<ui::Mesh> paint(const RollGeometry& geometry, const Theme& theme,
                                  bool velocity_colors) const;
  // Paints into the reserved slot, beneath every note painted since.
  void finish(const RollGeometry& geometry, const Theme& theme, bool velocity_colors) const;

  // Cell levels: 0 empty, 1 normal, 2 playing, 3 selected, 4 dragging.
  struct Cell {
    std::uint8_t level = 0;
    std::uint8_t velocity = 0;
  };
  // The cells of a pitch row (empty until a note lands in it).
  const std::vector<Cell>& row(std::uint8_t pitch) const { return rows_[pitch & 127]; }
  const DensePlan& plan() const { return plan_; }

 private:
  DensePlan plan_;
  ui::Painter painter_;
  ui::Painter::Slot slot_;
  std::vector<std::vector<Cell>> rows_;
};

// Whether a note touches the marquee: a short note of a dense frame by the whole pixel
// columns it covers (left edge inclusive, right exclusive), any other by its rectangle
// (edges inclusive).
bool note_in_marquee(const RollNote& note, const RollGeometry& geometry,
                     const std::optional<DensePlan>& plan, ui::Rect marquee);

}  // namespace ostrel::studio
