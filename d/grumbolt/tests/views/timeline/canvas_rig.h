#pragma once
// The timeline canvas driven through the toolkit's headless harness: one call runs one
// frame of the canvas at a fixed rectangle and returns the commands it pushed.

#include <string>
#include <vector>

#include "grumbolt/domain/session/bass_session.h"
#include "state/note_fixture.h"
#include "ui/harness.h"
#include "views/timeline/canvas.h"
#include "views/timeline/interact.h"

namespace grumbolt::testing {

// 800 points of content right of the 54-point gutter.
inline constexpr ui::Rect kCanvas{{0.0f, 0.0f}, {854.0f, 300.0f}};

// An input whose axis is the session's own end for these notes at 120 BPM.
inline TimelineInput input_with(std::vector<EditorNote> notes) {
  TimelineInput in;
  BassSession session;
  session.notes = notes;
  in.notes = std::move(notes);
  in.tempo = 120.0f;
  in.content_end_ms = session.timeline_end_ms();
  return in;
}

struct CanvasRig {
  explicit CanvasRig(ui::Rect canvas = kCanvas, ui::ContextOptions options = {})
      : harness(canvas.max, options), rect(canvas) {
    // The toolkit places the pointer by the previous frame's widgets: the first input
    // needs a frame before it.
    frame();
  }

  ui::Harness harness;
  ui::Rect rect;
  TimelineInput input = input_with({});
  EditorSelection selection;
  TimelineInteraction interaction;
  Locale locale = Locale::En;

  TimelineLayout layout() const { return timeline_layout(rect, input); }

  std::vector<EditorCommand> frame() {
    std::vector<EditorCommand> commands;
    harness.step([&](ui::Ui& ui) {
      ui::Ui canvas = ui.child(rect, ui::Layout::top_down(), "timeline");
      const TimelineFrame f{input, selection, locale, true};
      timeline_canvas(canvas, f, interaction, commands, rect.height());
    });
    return commands;
  }
};

}  // namespace grumbolt::testing
