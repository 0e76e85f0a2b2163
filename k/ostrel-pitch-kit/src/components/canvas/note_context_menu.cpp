/*
 * Builds the context menu of a note and turns a clicked row into one canvas event; the notes
 * themselves are not edited here. show_note_context_menu opens it for the target kept in the view,
 * and note_context_menu_items draws the rows. Some rows act on the whole selection as chosen by
 * menu_targets, others on the clicked note alone.
 */
#include "ostrel/pitch/canvas/note_context_menu.h"

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

const CanvasNote* find_note(std::span<const CanvasNote> notes, NoteId id) {
  for (const CanvasNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

// The following note in list order. The last note and an unknown id give null, which disables the
// glue row.
const CanvasNote* next_note(std::span<const CanvasNote> notes, NoteId id) {
  for (std::size_t i = 0; i + 1 < notes.size(); ++i)
    if (notes[i].id == id) return &notes[i + 1];
  return nullptr;
}

// Moves each target's displayed pitch and limits it to 24..96, so 90 raised by an octave becomes
// 96, not 102. Ids without a note are left out.
std::vector<NotePitch> shifted(std::span<const CanvasNote> notes,
                               const std::vector<NoteId>& targets, float by) {
  std::vector<NotePitch> out;
  for (NoteId id : targets)
    if (const CanvasNote* n = find_note(notes, id))
      out.push_back({id, clamp_value(display_target(*n) + by, 24.0f, 96.0f)});
  return out;
}

}  // namespace

// A note inside the selection brings the whole selection with it; one outside is acted on alone
// and leaves the selection out of it.
std::vector<NoteId> menu_targets(const NoteSelection& selection, NoteId target) {
  if (selection.contains(target)) return {selection.begin(), selection.end()};
  return {target};
}

void note_context_menu_items(ui::Ui& ui, const MenuInput& in, const MenuTarget& target,
                             CanvasEvents& events) {
  static const NoteSelection kNone;
  static const CanvasTexts kEnglish;
  const NoteSelection& selection = in.selection ? *in.selection : kNone;
  const CanvasTexts& texts = in.texts ? *in.texts : kEnglish;
  const std::vector<NoteId> targets = menu_targets(selection, target.id);
  const CanvasNote* next = next_note(in.notes, target.id);
  // Set by the first event, after which row reports no further clicks, so one pass adds at most
  // one event.
  bool pushed = false;
  auto row = [&](const std::string& label, Icon icon, bool enabled) {
    MenuItem item = menu_item_label(label);
    item.icon = icon;
    item.enabled = enabled;
    // show stands before the pushed test so that every row is still drawn after an event was
    // added.
    return item.show(ui).clicked() && !pushed;
  };
  auto push = [&](CanvasEvent::Value v) {
    events.push_back({std::move(v)});
    pushed = true;
  };
  if (row(texts.snap_selected, Icon::Sparkles, true)) push(CanvasEvent::SnapToScale{targets});
  if (row(texts.reset_selected, Icon::Refresh, true)) push(CanvasEvent::ResetNotes{targets});
  menu_separator(ui);
  if (row(texts.split_mid, Icon::Scissors, true))
    push(CanvasEvent::SplitNote{target.id, target.time});
  // The second test of next guards the dereference below, whatever the click result.
  if (row(texts.glue_selected, Icon::Link, next != nullptr) && next)
    push(CanvasEvent::GlueNotes{target.id, next->id});
  menu_separator(ui);
  if (row(texts.octave_up, Icon::ArrowUp, true))
    push(CanvasEvent::SetPitches{shifted(in.notes, targets, 12.0f), true});
  if (row(texts.octave_down, Icon::ArrowDown, true))
    push(CanvasEvent::SetPitches{shifted(in.notes, targets, -12.0f), true});
  menu_separator(ui);
  if (row(texts.copy_notes, Icon::Copy, true)) push(CanvasEvent::CopyNoteSettings{});
  if (row(texts.paste_notes, Icon::Clipboard, in.paste_available))
    push(CanvasEvent::PasteNoteSettings{});
  menu_separator(ui);
  if (row(texts.delete_notes, Icon::Trash, true)) push(CanvasEvent::DeleteNotes{targets});
  if (row(texts.reanalyze, Icon::Search, true)) push(CanvasEvent::Resegment{target.id});
}

void show_note_context_menu(ui::Ui& /*ui*/, const ui::Response& response, const MenuInput& in,
                            CanvasView& view, CanvasEvents& events) {
  if (!view.menu_target) return;
  // Copied so that all rows work on the same target during this pass.
  const MenuTarget target = *view.menu_target;
  ui::context_menu(response,
                   [&](ui::Ui& menu) { note_context_menu_items(menu, in, target, events); });
}

}  // namespace ostrel::pitch
