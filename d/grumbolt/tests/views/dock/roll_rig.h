#pragma once
// The piano-roll dock driven through the toolkit's headless harness: one call runs one
// frame of the dock at a fixed rectangle and returns the commands it pushed.
//
// The rectangle is 854 x 318 points: a 54-point keyboard, 800 points of grid from x 54,
// the ruler from y 0 to 18, the note grid to y 258 and the velocity lane to 318. An
// empty session in standard tuning shows 16 rows of 15 points, E1 (28) .. G2 (43), over
// 16 s at zoom 1: 20 ms a point.

#include <vector>

#include "ui/harness.h"
#include "views/dock/pianoroll.h"
#include "views/timeline/canvas_rig.h"

namespace grumbolt::testing {

inline constexpr ui::Rect kDock{{0.0f, 0.0f}, {854.0f, 318.0f}};

inline float roll_x(std::uint64_t ms) {
  return 54.0f + static_cast<float>(ms) / 20.0f;
}
// The centre of a pitch row while the rows are E1 .. G2.
inline float roll_y(std::int32_t pitch) {
  return 18.0f + (static_cast<float>(43 - pitch) + 0.5f) * 15.0f;
}

// The centre of a pitch's row in any layout.
inline float row_y(const RollLayout& l, std::int32_t pitch) {
  return l.grid.min.y + (static_cast<float>(l.row_of(pitch)) + 0.5f) * l.row_height();
}

struct RollRig {
  explicit RollRig(ui::ContextOptions options = {}) : harness(kDock.max, options) { frame(); }

  ui::Harness harness;
  TimelineInput input = input_with({});
  EditorSelection selection;
  RollGesture gesture;
  bool playing = false;
  bool dialog_open = false;
  Locale locale = Locale::En;

  RollLayout layout() const { return RollLayout::compute(kDock, input); }

  std::vector<EditorCommand> frame() {
    std::vector<EditorCommand> commands;
    harness.step([&](ui::Ui& ui) {
      ui::Ui dock = ui.child(kDock, ui::Layout::top_down(), "roll");
      const RollFrame f{input, selection, locale, playing, dialog_open};
      show_piano_roll_dock(dock, f, gesture, commands);
    });
    return commands;
  }

  // Press at `from`, move through `path` a frame each, release; the commands of every
  // frame in order.
  std::vector<EditorCommand> drag(ui::Vec2 from, std::initializer_list<ui::Vec2> path) {
    std::vector<EditorCommand> all;
    const auto run = [&] {
      for (EditorCommand& c : frame()) all.push_back(std::move(c));
    };
    harness.move_to(from);
    run();
    harness.press();
    run();
    for (const ui::Vec2 p : path) {
      harness.move_to(p);
      run();
    }
    harness.release();
    run();
    return all;
  }
};

}  // namespace grumbolt::testing
