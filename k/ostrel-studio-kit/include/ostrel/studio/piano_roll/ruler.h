#pragma once
// The piano roll's time ruler (a units cell over the key gutter that switches between
// elapsed time and quarter-note beats, and a cue strip over the note area that sets the
// playhead) and `time_grid`, the one tick rule of every piano-roll time axis: the ruler's
// ticks, the grid's vertical lines and the velocity lane's lines coincide at every zoom.
//
// [ui thread]

#include <cstdint>
#include <string>

#include "base/language.h"
#include "ostrel/studio/piano_roll/model.h"
#include "ui/id.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

// Ticks at origin + i × step for first <= i <= last with i >= 0 (nothing before beat 1 or
// before time 0).
struct TimeGrid {
  double step = 1.0;  // s, > 0
  double origin = 0.0;
  std::int64_t first = 0;
  std::int64_t last = -1;

  template <class F>
  void for_each_tick(F&& fn) const {
    for (std::int64_t i = first < 0 ? 0 : first; i <= last; ++i)
      fn(origin + static_cast<double>(i) * step);
  }
};

// The ticks of a band's grid_rect: beats spaced at least 58 points (powers of two of a
// beat, never finer than 1/32, or the triplet unit when zoomed in), or time spaced at
// least 74 points (1-2-5 steps below a second, then 1 s … 1 h).
TimeGrid time_grid(bool beats, const RollGeometry& geometry, double tempo_bpm, SnapGrid snap);

// The label of the tick at `t` of `grid`: "0:05", "0.2 s" (localized separator), beat
// numbers "2.25" or triplet beats "1+1/3".
std::string tick_label(const TimeGrid& grid, double t, bool beats, double tempo_bpm,
                       SnapGrid snap, base::Language language);

struct RulerSeek {
  bool requested = false;
  double time = 0.0;  // s
};

// Paints the ruler band (geometry.keys_rect: the units cell; geometry.grid_rect: the cue
// strip), flips `show_beats` on a click of the units cell (in effect this frame) and
// returns a seek while the strip is clicked or dragged.
RulerSeek show_time_ruler(ui::Ui& ui, ui::Id widget_id, const Theme& theme,
                          const RollGeometry& geometry, double playhead, PianoRollState& state);

}  // namespace ostrel::studio
