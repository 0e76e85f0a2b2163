/*
 * Gathers the facts a right-click menu on a note needs and runs that menu from pass to pass. A
 * secondary click hit-tests the grid, keeps the note's id in the roll state and the clicked time
 * in toolkit memory, and a fresh context is built on each pass that shows the menu. The result
 * tells the caller whether the menu took the pass, so that other gestures stay out of its way.
 * Both stored values are dropped once the menu is neither open nor about to open.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/studio/piano_roll/gestures.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

// The time under the right click, kept under the menu's id while it is open.
struct MenuClickTime {
  double seconds = 0.0;
};

// Lets a note that starts a hair before the end count as later: after a note ending at 2.0, one
// starting at 1.9999995 passes.
constexpr double kLaterTolerance = 1e-6;  // s
constexpr double kSpanInset = 1e-9;       // s

}  // namespace

NoteContext build_note_context(const NoteSource& notes, const NoteSelection& selection,
                               const RollNote& note, std::optional<double> time, bool editable) {
  NoteContext c;
  c.note = note;
  c.editable = editable;
  c.time = time.value_or(note.start);
  if (auto one = selection.single()) {
    // A selection that does not include the clicked note counts as 0.
    c.selected_count = *one == note.id ? 1 : 0;
  } else if (const NoteIdSet* set = selection.set()) {
    c.selected_count = set->count(note.id) != 0 ? set->size() : 0;
  }

  const double after = note.end - kLaterTolerance;
  NoteRegion later{after, std::numeric_limits<double>::infinity(), note.pitch, note.pitch};
  notes.for_each_in(later, [&](const RollNote& n) {
    if (n.id != note.id && n.pitch == note.pitch && n.start >= after) c.later_on_pitch = true;
  });

  // Merging needs the clicked note inside a selected group; this test also guards the dereference
  // of set() below.
  if (!selection.is_group_with(note.id)) return c;
  bool same_pitch = true;
  std::size_t count = 0;
  double s0 = std::numeric_limits<double>::infinity();
  double e1 = -std::numeric_limits<double>::infinity();
  notes.for_each_selected(selection, [&](const RollNote& n) {
    if (n.pitch != note.pitch) same_pitch = false;
    s0 = std::min(s0, n.start);
    e1 = std::max(e1, n.end);
    ++count;
  });
  if (!same_pitch || count < 2) return c;
  const NoteIdSet& set = *selection.set();
  const double from = s0 + kSpanInset;
  const double to = e1 - kSpanInset;
  bool stranger = false;
  notes.for_each_in(NoteRegion{from, to, note.pitch, note.pitch}, [&](const RollNote& n) {
    // The inset span lets neighbours touch: with a group over 1.0 to 2.0, an unselected note
    // ending at 1.0 does not block the merge, one ending at 1.5 does.
    if (set.count(n.id) == 0 && n.pitch == note.pitch && n.end > from && n.start < to)
      stranger = true;
  });
  c.mergeable = !stranger;
  return c;
}

bool note_context_menu(ui::Ui& ui, const ui::Response& grid, const RollGeometry& geometry,
                       const NoteSource& notes, const NoteSelection& selection, bool editable,
                       const NoteContextMenu& context_menu, PianoRollState& state,
                       std::vector<RollEvent>& events) {
  ui::Context& ctx = ui.ctx();
  const ui::Id menu = ui::context_menu_id(grid.id);
  const bool open_at_start = ctx.is_popup_open(menu);
  bool opening = false;  // asked the toolkit to open the menu in this pass

  auto close = [&] {
    if (ctx.is_popup_open(menu)) ctx.close_popup(menu);
  };
  auto show_for_note = [&] {
    // The note is looked up again on each pass, so one deleted under an open menu closes it.
    const std::optional<RollNote> note =
        state.menu_note ? notes.find(*state.menu_note) : std::nullopt;
    if (note && context_menu) {
      const auto time = ctx.memory().read<MenuClickTime>(menu);
      const NoteContext info = build_note_context(
          notes, selection, *note, time ? std::optional<double>(time->seconds) : std::nullopt,
          editable);
      ui::context_menu(grid, [&](ui::Ui& items) { context_menu(items, grid, info, events); });
      opening = grid.clicked_secondary;
    } else if (open_at_start) {
      close();
    }
  };

  if (grid.clicked_secondary && !state.is_interacting()) {
    const NoteHit hit = grid.interact_pointer_pos
                            ? hit_test(notes, selection, geometry, std::nullopt,
                                       *grid.interact_pointer_pos, HitMode::Exact)
                            : NoteHit{};
    if (!hit.note) {
      state.menu_note.reset();
      if (open_at_start) close();
    } else {
      state.menu_note = hit.note->id;
      // Written before show_for_note, which reads the time back from memory to build the context.
      ctx.memory().write(menu, MenuClickTime{geometry.time_at(grid.interact_pointer_pos->x)});
      show_for_note();
    }
  } else {
    if (!open_at_start) return false;
    if (!state.menu_note)
      close();
    else
      show_for_note();
  }
  // The toolkit opens a requested menu at the end of the pass: until then it counts as open.
  if (!opening && !ctx.is_popup_open(menu)) {
    state.menu_note.reset();
    ctx.memory().remove<MenuClickTime>(menu);
  }
  return true;
}

}  // namespace ostrel::studio
