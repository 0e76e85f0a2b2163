/*
 * Fills the row above the score with the current chord, the key, the split badge and, from the
 * right, the view options. It leaves the project untouched: clicks on the chord and split buttons
 * leave requests in the editor state, and the sound chooser receives the caller's action list. The
 * order of calls sets the positions, since the left items consume width first and the options get
 * what remains.
 */
#include "views/workspace/chord_strip.h"

#include <algorithm>

#include "ostrel/components/button.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/score/keyboard.h"
#include "views/workspace/catalog.h"
#include "views/workspace/mixer.h"
#include "views/workspace/score_header.h"
#include "views/workspace/status_line.h"

namespace dovrel {
namespace {

using ostrel::Button;

// Sets the preview sound apart from the view toggles beside it.
constexpr float kPatchGap = 10;

// A one-line text in `colour` at 11.5 px.
void coloured_label(ui::Ui& ui, const std::string& text, ui::Color32 colour) {
  // The infinite wrap width keeps the text on one line, and the space claimed is exactly the
  // measured size.
  const ui::FontId font{11.5f, "proportional"};
  const ui::GalleyPtr galley = ui.ctx().layout_text(text, font, colour, INFINITY);
  const ui::Rect r = ui.allocate_space(galley->size);
  ui.painter().galley(r.min, galley);
}

}  // namespace

ChordEdit chord_edit_target(const Project& project, std::uint64_t playhead_tick) {
  // The end tick is exclusive, so the last usable tick is one before it: with an end of 1920, a
  // playhead at 1920 is held to 1919. The zero test matters because subtracting 1 from an unsigned
  // 0 would wrap to a huge tick.
  const std::uint64_t last = project.end_tick > 0 ? project.end_tick - 1 : 0;
  ChordEdit target;
  target.tick = std::min(playhead_tick, last);
  // Looked up at the unclamped playhead; with no chord there, the text stays empty and the editor
  // starts blank.
  if (const Chord* chord = project.chord_at(playhead_tick)) target.chord = chord->label;
  return target;
}

std::optional<std::string> key_label(const Project& project, const ostrel::Catalog& catalog) {
  if (!project.key) return std::nullopt;
  return catalog.format(project.key->minor ? "key.minor" : "key.major",
                        {{"pitch", tonic_name(*project.key)}});
}

void show_chord_strip(ui::Ui& row, const ChordStripInputs& in, EditorState& state) {
  const WorkspaceFrameInput& frame = *in.frame;
  const Project& project = frame.project();
  const ostrel::Theme theme = ostrel::Theme::for_ui(row);
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  row.style_mut().spacing.item_spacing.x = 6;

  const Chord* chord = project.chord_at(in.playhead_tick);
  // Off the workspace page the chord is plain text and is left out when there is none. On it the
  // button is drawn regardless, with a placeholder, so a chord can be added where none exists.
  if (!frame.workspace_page()) {
    if (chord != nullptr) coloured_label(row, chord->label, theme.accent);
  } else {
    const std::string text =
        chord != nullptr ? chord->label : std::string(catalog.text("score.chord_empty"));
    const ui::Response r = Button::ghost(text)
                               .leading_icon(ostrel::Icon::Music)
                               .size(ostrel::ButtonSize::Small)
                               .selected(chord != nullptr)
                               .show(row);
    ui::show_tooltip_text(r, catalog.text("harmony.edit_at_playhead"));
    // While a job is present the button is still drawn, but a click has no effect.
    if (r.clicked() && !frame.job) state.chord_edit = chord_edit_target(project, in.playhead_tick);
  }

  if (const auto label = key_label(project, catalog)) coloured_label(row, *label, theme.text_muted);

  if (frame.workspace_page() && !in.narrow) {
    const std::string split = workspace_pitch_name(project.split);
    const ui::Response r = Button::ghost(catalog.format("score.split_badge", {{"pitch", split}}))
                               .size(ostrel::ButtonSize::Small)
                               .show(row);
    ui::show_tooltip_text(r, catalog.text("analysis.split_hint"));
    if (r.clicked()) state.split_editor_requested = true;
  }

  const ui::Vec2 rest = row.available_size();
  // In a right-to-left layout the first item drawn sits furthest right, so the score options take
  // the edge and the chooser added afterwards lands to their left.
  ui::Ui options = row.child(ui::Rect::from_min_size(row.cursor(), rest),
                             ui::Layout::right_to_left(ui::Align::center), "dvk-score-options");
  show_score_header(options, state.chords_shown, state.keyboard_strip_shown, state.score_zoom,
                    catalog, in.keyboard_fits);
  // The toolbar sets this flag earlier in the same frame, so the chooser appears in one place or
  // the other, not both.
  if (in.actions != nullptr && !state.patch_in_toolbar) {
    options.add_space(kPatchGap);
    preview_patch_select(options, frame, state, *in.actions);
  }
}

}  // namespace dovrel
