#pragma once
// The stage bar: the one-row tool strip above the piano roll. Edit tool, snap division
// and quantize, the selected notes' actions (split or merge, copy, duplicate, delete),
// transpose, the selected note's label and the note and edit counts. It writes the
// roll's tool and snap at once and requests everything else as EditorActions.
//
// [ui thread] StageBar::show; the helpers are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brisquel/domain/score.h"
#include "brisquel/domain/score_session.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_action.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

struct StageLayout {
  float width = 240.0f;
  bool compact = true;  // below 920
  bool wide = false;    // from 720
};
StageLayout stage_layout(float available);

// The one selected note's id and middle, when it lasts more than 0.04 s.
struct SplitPoint {
  std::uint64_t id = 0;
  double time = 0.0;
};
std::optional<SplitPoint> split_point(const SingleTrackScore* score, const NoteSelection& selection);

// The select's item for a stored snap value: the value itself, 3 ("1/16") outside 0..7.
std::size_t snap_item(std::uint8_t stored);
// "C4 · v90", then " · +35 ct" or " · -20 to +35 ct" for a bent note.
std::string note_label(const MidiNote& note, const ostrel::Catalog& catalog);
// "12 notes · 1 edit"; empty without notes and edits.
std::string count_summary(const ostrel::Catalog& catalog, std::size_t notes, std::uint64_t edits);

struct StageBar {
  // The view controls at the right end change `follow` and the roll's view.
  struct ViewState {
    bool& follow;
    bool velocity_colors = true;
    double timeline_s = 16.0;
  };
  static void show(ui::Ui& ui, const SingleTrackScore* score, bool busy, std::uint64_t edit_count,
                   const NoteSelection& selection, ostrel::studio::PianoRollState& roll,
                   const ostrel::Theme& palette, std::vector<editor::EditorAction>& actions,
                   std::optional<ViewState> view = std::nullopt);
};

}  // namespace brisquel::views
