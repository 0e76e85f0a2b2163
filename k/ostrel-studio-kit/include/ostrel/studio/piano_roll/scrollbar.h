#pragma once
// The piano roll's own scroll bars: a vertical pitch bar right of the note grid and a
// horizontal time bar along the bottom. Dragging a thumb scrolls, dragging one of its ends
// zooms (row height, visible span), a click on the track beside the thumb centres the view
// there and a double click resets the axis. Both write only into the PianoRollState.
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ostrel/studio/piano_roll/model.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// A bar's drag, kept under the bar's id from drag start to drag stop.
struct ScrollDrag {
  std::uint8_t mode = 0;  // 0 move the thumb, 1 its leading end, 2 its trailing end
  float press = 0.0f;     // pointer x (time bar) or y (pitch bar) at the press, points
  double value = 0.0;     // offset or row height (pitch), seconds (time) at the press
};

// Where the pitch bar's thumb lies (points) and the offsets it stands for.
struct PitchThumb {
  float track = 1.0f;       // track length
  float free = 1.0f;        // track length the thumb can travel
  float max_offset = 0.0f;  // content height the viewport can scroll
  float offset = 0.0f;      // the offset shown (a pending one first)
  float top = 0.0f;
  float bottom = 0.0f;
};
PitchThumb pitch_thumb(ui::Rect bar, float visible_height, std::optional<float> content_height,
                       const PianoRollState& state);

// The time bar's hit area (x0..x1) and its thumb (left..right), points.
struct TimeThumb {
  float x0 = 0.0f;
  float x1 = 0.0f;
  float width = 1.0f;  // track width
  float left = 0.0f;
  float right = 0.0f;
};
TimeThumb time_thumb(ui::Rect row, float left_inset, float right_inset, const RollViewport& view);

// The bar 13 points wide right of the grid; content height absent reads as the visible one.
void show_pitch_scrollbar(ui::Ui& ui, ui::Id widget_id, ui::Rect bar, float visible_height,
                          std::optional<float> content_height, PianoRollState& state);
// Allocates a 13-point row of `width`; the track runs between the insets.
void show_time_scrollbar(ui::Ui& ui, ui::Id widget_id, float width, float left_inset,
                         float right_inset, double duration, PianoRollState& state);

}  // namespace ostrel::studio
