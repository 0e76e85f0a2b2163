/*
 * Builds the menu as plain data first and draws it second: note_menu_rows decides from the note
 * context which rows exist and which roll events each carries, and show_note_context_menu paints
 * them and copies a clicked row's events to the caller's list. No note is edited here; the events
 * take effect when that list is applied. selected_count decides whether a row acts on the
 * selection or on the clicked note by its id.
 */
#include "views/workspace/note_menu.h"

#include <algorithm>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/piano_roll/content.h"
#include "ostrel/theme/theme.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/catalog.h"

namespace brisquel::views {
namespace {

using Event = ostrel::studio::RollEvent;

using ostrel::Icon;

NoteMenuRow row(std::string text, Icon icon, std::vector<Event> events, bool destructive = false) {
  NoteMenuRow r;
  r.text = std::move(text);
  r.icon = icon;
  r.events = std::move(events);
  r.destructive = destructive;
  return r;
}

NoteMenuRow separator() {
  NoteMenuRow r;
  r.separator = true;
  return r;
}

}  // namespace

NoteMenu note_menu_rows(const ostrel::studio::NoteContext& c, base::Language language) {
  const ostrel::Catalog words = brisquel_catalog(language);
  auto kit = [&](std::string_view key) { return std::string(ostrel::kit_text(language, key)); };
  const ostrel::studio::RollNote& n = c.note;
  const std::string name = ostrel::studio::note_name(n.pitch);
  NoteMenu menu;
  if (c.selected_count >= 2) {
    const std::string count = std::to_string(c.selected_count);
    menu.title = words.format("notes.selected", {ostrel::TemplateArg{"count", count}});
  } else {
    menu.title = name + " \u00B7 MIDI " + std::to_string(n.pitch);
  }
  auto& rows = menu.rows;
  rows.push_back(row(words.format("notes.audition", {ostrel::TemplateArg{"pitch", name}}),
                     Icon::Play, {Event::audition_note(n.pitch, n.velocity)}));
  rows.push_back(row(std::string(words.text("notes.cue")), Icon::Clock, {Event::seek(n.start)}));
  // A read-only score ends here with audition and cue, the two rows that change no notes.
  if (!c.editable) return menu;
  rows.push_back(separator());
  // The split point is kept 0.02 s away from both ends. The length test keeps the clamp's lower
  // bound below its upper one, as std::clamp requires. For a note from 1.0 to 1.5 s, a click at
  // 1.49 splits at 1.48.
  if (n.end - n.start > 0.04) {
    const double at = std::clamp(c.time, n.start + 0.02, n.end - 0.02);
    rows.push_back(
        row(std::string(words.text("notes.split_here")), Icon::Scissors, {Event::split(n.id, at)}));
  }
  // Two or more selected notes that are not mergeable get no merge row; merging with the next note
  // is offered for at most one selected note.
  if (c.selected_count >= 2 && c.mergeable)
    rows.push_back(row(std::string(words.text("notes.merge")), Icon::Merge,
                       {Event::of(Event::Kind::MergeSelection)}));
  else if (c.selected_count <= 1 && c.later_on_pitch)
    rows.push_back(row(std::string(words.text("notes.merge_next")), Icon::Merge,
                       {Event::merge_with_next(n.id)}));
  struct ClipboardEdit {
    const char* key;
    Icon icon;
    Event::Kind kind;
  };
  const ClipboardEdit edits[] = {
      {.key = "action.cut", .icon = Icon::Scissors, .kind = Event::Kind::Cut},
      {.key = "action.copy", .icon = Icon::Copy, .kind = Event::Kind::Copy},
      {.key = "action.duplicate", .icon = Icon::CopyPlus, .kind = Event::Kind::Duplicate}};
  for (const ClipboardEdit& edit : edits) {
    std::vector<Event> ev;
    // The clipboard events name no note and work on the selection, so with nothing selected the
    // clicked note is selected first. The order matters, because events are applied in list order.
    if (c.selected_count == 0) ev.push_back(Event::select(n.id));
    ev.push_back(Event::of(edit.kind));
    rows.push_back(row(kit(edit.key), edit.icon, std::move(ev)));
  }
  rows.push_back(separator());
  // Deleting by id needs no prior selection, so the single-note row also works when nothing is
  // selected.
  if (c.selected_count >= 2)
    rows.push_back(row(std::string(words.text("notes.remove_selection")), Icon::Trash,
                       {Event::delete_selection()}, true));
  else
    rows.push_back(row(std::string(words.text("notes.remove")), Icon::Trash,
                       {Event::delete_note(n.id)}, true));
  return menu;
}

void show_note_context_menu(ui::Ui& ui, const ui::Response&,
                            const ostrel::studio::NoteContext& note,
                            std::vector<ostrel::studio::RollEvent>& events) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::menu_style_apply(ui.style_mut(), theme);
  ui.set_min_width(178.0f);
  const NoteMenu menu = note_menu_rows(note, ostrel::active_language(ui.ctx()));
  ostrel::text_block(ui, menu.title, {11.5f, "proportional"}, theme.text_muted, INFINITY);
  for (const NoteMenuRow& r : menu.rows) {
    if (r.separator) {
      ostrel::menu_separator(ui);
      continue;
    }
    ostrel::MenuItem item = ostrel::menu_item_label(r.text);
    item.icon = r.icon;
    item.destructive = r.destructive;
    if (item.show(ui).clicked()) {
      // Appended in row order, so a Select stays ahead of the edit that relies on it.
      events.insert(events.end(), r.events.begin(), r.events.end());
      ui::close_menu(ui.ctx());
    }
  }
}

}  // namespace brisquel::views
