#pragma once
// The piano-roll area of the workspace: the kit's piano roll over the editor's note
// model (effective bends, as the synthesizer plays them), the empty roll shown while
// no score exists, following the playhead during playback, and the roll's events
// turned into selection changes and EditorActions.
//
// [ui thread] The show functions; piano_roll_model_from_score and apply_roll_events
// run anywhere.

#include <vector>

#include "brisquel/domain/score.h"
#include "ostrel/studio/piano_roll/model.h"
#include "state/editor/editor_action.h"
#include "state/editor/editor_state.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

// One roll note per score note, in score order, with the channel's effective bend (held
// at 0 while notes of different pitches overlap).
ostrel::studio::RollNotes piano_roll_model_from_score(const SingleTrackScore& score);

// The roll's duration: the larger of the source duration and the last note end (a NaN
// side never wins).
double roll_duration(double source_duration_s, double latest_end_s);

struct RollOptions {
  const SingleTrackScore* score = nullptr;
  const ostrel::studio::RollNotes* notes = nullptr;
  const NoteSelection* selection = nullptr;
  double playhead_s = 0.0;
  bool editable = true;
  bool velocity_colors = true;
  bool smooth_bends = true;
};
// The roll over the score; its output events.
ostrel::studio::PianoRollOutput show_piano_roll(ui::Ui& ui, const RollOptions& options,
                                                ostrel::studio::PianoRollState& state);
// The roll without a score: at least 4 s at 120 BPM, no note menu.
ostrel::studio::PianoRollOutput show_empty_piano_roll(ui::Ui& ui, double duration, bool editable,
                                                      double playhead_s,
                                                      ostrel::studio::PianoRollState& state);

// The roll's events in order: selection kinds change `state.selection`, the rest append
// their action.
void apply_roll_events(const std::vector<ostrel::studio::RollEvent>& events,
                       editor::EditorState& state, std::vector<editor::EditorAction>& actions);

// A 1-point strip across the available width (at least 1 point) in `colour`.
void draw_rule(ui::Ui& ui, ui::Color32 colour);

struct RollArea {
  static void show(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                   bool read_only, std::vector<editor::EditorAction>& actions);
};

// Whether a frame's scroll change turns following off: only while playing, only when
// the follow step itself did not move the roll, and only for a change above 0.0001.
bool user_scrolled(bool playing, bool follow_moved, float before, float after);

}  // namespace brisquel::views
