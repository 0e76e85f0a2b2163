/*
 * Turns the frame's key presses into queued commands and view-state changes. workspace_shortcuts
 * asks workspace_has_keyboard first, then gathers the frame's conditions in a Frame and runs
 * key_table, whose rows call Presses::take in a fixed order of priority. The first row that
 * matches removes its event from the input list and ends the table, so one call handles at most
 * one press and leaves the other events for the widgets. Commands are only queued, so the rows
 * judge by the snapshot as it stood when the call began.
 */
#include "views/shell/shortcuts.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "ui/context.h"
#include "ui/input.h"
#include "ui/text_edit.h"
#include "ui/ui.h"
#include "views/shell/canvas_records.h"
#include "views/workspace/stage.h"

namespace ludmark::editor {
namespace {

using ui::Key;
using Match = std::function<bool(const ui::Event&)>;

// Auto-repeated presses pass as well; a row that must act once per press tests the event's repeat
// flag itself.
bool is_press(const ui::Event& e, Key key) {
  return e.kind == ui::EventKind::key && e.pressed && e.key == key;
}
bool command_held(const ui::Modifiers& m) {
  return m.command_held() || m.mac_cmd;
}

// Neither Ctrl nor Command, and every modifier the key names.
Match plain(Key key, bool shift = false, bool alt = false) {
  // A modifier that is not named is not tested: plain(Key::minus) also matches Shift+minus. Rows
  // that name Shift or Alt must therefore be tried before the bare ones.
  return [=](const ui::Event& e) {
    return is_press(e, key) && !command_held(e.modifiers) && (!shift || e.modifiers.shift) &&
           (!alt || e.modifiers.alt);
  };
}
// The command modifier with Shift and Alt exactly as named.
Match command(Key key, bool shift = false, bool alt = false) {
  // The exact match keeps undo and redo apart: command(Key::z) refuses a press with Shift, which
  // command(Key::z, true) requires.
  return [=](const ui::Event& e) {
    return is_press(e, key) && command_held(e.modifiers) && e.modifiers.shift == shift &&
           e.modifiers.alt == alt;
  };
}
Match either(Match a, Match b) {
  return [a = std::move(a), b = std::move(b)](const ui::Event& e) { return a(e) || b(e); };
}
Match event_kind(ui::EventKind kind) {
  return [=](const ui::Event& e) { return e.kind == kind; };
}

// The frame's events; a matched press is removed so no later row or widget sees it.
class Presses {
 public:
  // Keeps a reference, so the list must outlive this object and each removal shows directly in the
  // context's input.
  explicit Presses(std::vector<ui::Event>& events) : events_(events) {}
  // Returns the earliest matching event, or nullopt with the list untouched. Priority comes from
  // the order of the calls, not of the events: if Left precedes Right in one frame,
  // note_navigation_keys asks for Right first and Left stays in the list.
  std::optional<ui::Event> take(const Match& match) {
    const auto it = std::find_if(events_.begin(), events_.end(), match);
    if (it == events_.end()) return std::nullopt;
    ui::Event e = std::move(*it);
    events_.erase(it);
    return e;
  }

 private:
  std::vector<ui::Event>& events_;
};

void push(PendingCommands& commands, EditorCommand::Value value) {
  commands.push_back(EditorCommand{std::move(value)});
}

// What the rows need, worked out once before the first of them runs. It is filled by position, and
// with four bools side by side a changed field order would still compile while mixing up the
// conditions.
struct Frame {
  const EditorSnapshot& snapshot;
  UndoAvailability history;
  WorkspaceViewState& view;
  PendingCommands& commands;
  ui::Context& ctx;
  bool file_mode;
  bool idle;
  bool transport;
  bool selection;
  double duration;
};

// Returns null when the analysis has no note with this id, so callers must test the result.
const NoteDisplay* find_note(const EditorSnapshot& s, NoteId id) {
  for (const NoteDisplay& n : s.analysis.notes)
    if (n.id == id) return &n;
  return nullptr;
}

// Right and Left: the next or previous note becomes the one selected, and is heard.
bool note_navigation_keys(Presses& keys, Frame& f) {
  const std::vector<NoteDisplay>& notes = f.snapshot.analysis.notes;
  // Tested before any key is taken, so without notes the arrows stay in the event list. It also
  // keeps count - 1 from going negative, which std::clamp below depends on.
  if (!f.snapshot.analysis_present || notes.empty()) return false;
  int step = 0;
  if (keys.take(plain(Key::arrow_right)))
    step = 1;
  else if (keys.take(plain(Key::arrow_left)))
    step = -1;
  else
    return false;
  // Signed, so that a step left from index 0 gives -1 and is clamped to 0. With 5 notes, Right on
  // index 4 gives 5, clamped to 4: the last note is selected and heard again.
  const auto count = static_cast<std::ptrdiff_t>(notes.size());
  // Used when nothing is selected or the selected id is not found: Right starts at the first note,
  // Left at the last.
  std::ptrdiff_t index = step > 0 ? 0 : count - 1;
  if (!f.view.selection.empty()) {
    // Only the first id of a multiple selection counts as the current position.
    const NoteId current = f.view.selection.front();
    const auto it = std::find_if(notes.begin(), notes.end(),
                                 [&](const NoteDisplay& n) { return n.id == current; });
    if (it != notes.end())
      index = std::clamp((it - notes.begin()) + step, std::ptrdiff_t{0}, count - 1);
  }
  const NoteDisplay& chosen = notes[static_cast<std::size_t>(index)];
  f.view.selection = {chosen.id};
  push(f.commands, command::AuditionPitch{chosen.pitch});
  return true;
}

// Up and Down move the selected notes' pitches: Shift by a cent, Alt by ten, plain by
// a semitone (the Shift rows first, so Shift+Alt moves a cent).
bool pitch_nudge_keys(Presses& keys, Frame& f) {
  struct Nudge {
    Key key;
    bool shift, alt;
    float step;
  };
  // The bare arrows must stay last, since they also match presses with Shift or Alt; listed first,
  // they would turn Shift+Up into a whole semitone.
  static constexpr std::array<Nudge, 6> kNudges{{
      {Key::arrow_up, true, false, 0.01f},
      {Key::arrow_down, true, false, -0.01f},
      {Key::arrow_up, false, true, 0.1f},
      {Key::arrow_down, false, true, -0.1f},
      {Key::arrow_up, false, false, 1.0f},
      {Key::arrow_down, false, false, -1.0f},
  }};
  for (const Nudge& n : kNudges) {
    if (!keys.take(plain(n.key, n.shift, n.alt))) continue;
    ostrel::pitch::CanvasEvent::SetPitches edit;
    edit.final = true;
    // Each pitch is computed from the snapshot, so a note at 60.0 goes to 60.1 with Alt+Up. Ids
    // without a note are skipped; if none remain, the key is consumed but nothing is queued.
    for (const NoteId id : f.view.selection)
      if (const NoteDisplay* note = find_note(f.snapshot, id))
        edit.pitches.push_back({id, note->pitch + n.step});
    if (!edit.pitches.empty()) {
      // Plays the first note at its new pitch. This has to be read before edit is moved into the
      // next command.
      push(f.commands, command::AuditionPitch{edit.pitches.front().pitch});
      push(f.commands, EditorCommand::CanvasEdit{std::move(edit)});
    }
    return true;
  }
  return false;
}

void view_keys(Presses& keys, Frame& f) {
  WorkspaceViewState& v = f.view;
  const auto pitch_zoom = [&](float factor) {
    with_canvas_view(f.ctx, v, [&](ostrel::pitch::CanvasView& c) { c.zoom_rows_centred(factor); });
  };
  // Shift selects the pitch zoom. These rows come before the time zoom, whose bare matchers would
  // accept the Shift presses too.
  if (keys.take(either(plain(Key::equals, true), plain(Key::plus, true))))
    return pitch_zoom(kPitchZoomStep);
  if (keys.take(plain(Key::minus, true))) return pitch_zoom(1.0f / kPitchZoomStep);
  if (keys.take(either(either(plain(Key::equals), plain(Key::plus)),
                       either(command(Key::equals), command(Key::plus)))))
    return v.time_view.zoom_about(f.duration, kTimeZoomKeyIn, 0.5);
  if (keys.take(either(plain(Key::minus), command(Key::minus))))
    return v.time_view.zoom_about(f.duration, kTimeZoomKeyOut, 0.5);
  if (keys.take(either(either(plain(Key::num0), command(Key::num0)), plain(Key::f)))) {
    v.time_view.zoom = 1.0;
    v.time_view.start = 0.0;
    v.pitch_row_height = ostrel::pitch::kDefaultRowHeight;
    return;
  }
  // Command+Z cannot arrive here, because key_table takes it first and plain refuses the command
  // modifier.
  if (keys.take(plain(Key::z))) {
    const std::vector<ostrel::pitch::CanvasNote> notes =
        canvas_notes_for_zoom(f.snapshot.analysis.notes);
    const ostrel::pitch::NoteSelection selection(v.selection.begin(), v.selection.end());
    with_canvas_view(
        f.ctx, v, [&](ostrel::pitch::CanvasView& c) { c.fit_notes(notes, selection, f.duration); });
    return;
  }
  struct ToolKey {
    Key digit, other;
    Tool tool;
  };
  // Either key of a pair picks the tool; the eighth is paired with H, not with a function key.
  static constexpr std::array<ToolKey, 8> kTools{{
      {Key::num1, Key::f1, Tool::Select},
      {Key::num2, Key::f2, Tool::Draw},
      {Key::num3, Key::f3, Tool::Formant},
      {Key::num4, Key::f4, Tool::Gain},
      {Key::num5, Key::f5, Tool::Vibrato},
      {Key::num6, Key::f6, Tool::Split},
      {Key::num7, Key::f7, Tool::Warp},
      {Key::num8, Key::h, Tool::Pan},
  }};
  for (const ToolKey& t : kTools)
    if (keys.take(either(plain(t.digit), plain(t.other)))) {
      v.tool = t.tool;
      return;
    }
}

void key_table(Presses& keys, Frame& f) {
  PendingCommands& out = f.commands;
  // Undo, redo and select all end the table once pressed, whatever their condition.
  if (keys.take(command(Key::z))) {
    // Repeats are let through, so holding the keys keeps undoing while can_undo is true.
    if (f.history.can_undo) push(out, command::Undo{});
    return;
  }
  if (keys.take(either(command(Key::z, true), command(Key::y)))) {
    if (f.history.can_redo) push(out, command::Redo{});
    return;
  }
  if (f.file_mode) {
    if (const auto e = keys.take(command(Key::s))) {
      // A repeat is consumed without a command, so holding the keys saves once.
      if (!e->repeat) push(out, command::Save{});
      return;
    }
  }
  if (const auto e = keys.take(command(Key::a))) {
    if (!e->repeat && f.snapshot.analysis_present) {
      // Rebuilt in the analysis's note order, which puts its first note at the front, where
      // note_navigation_keys takes its position from.
      f.view.selection.clear();
      for (const NoteDisplay& n : f.snapshot.analysis.notes) f.view.selection.push_back(n.id);
    }
    return;
  }
  // When this is false, the copy, paste and delete presses are not taken and remain for the
  // widgets.
  const bool edit = f.selection && f.idle;
  if (edit) {
    if (const auto e = keys.take(either(event_kind(ui::EventKind::copy), command(Key::c)))) {
      if (!e->repeat) push(out, command::CopyNoteSettings{});
      return;
    }
    if (f.snapshot.notes_copied) {
      if (const auto e = keys.take(either(event_kind(ui::EventKind::paste), command(Key::v)))) {
        if (!e->repeat) push(out, command::PasteNoteSettings{});
        return;
      }
    }
  }
  // In file mode Space is consumed even without an analysis, when it starts nothing.
  if (f.file_mode && keys.take(plain(Key::space))) {
    if (f.transport) {
      if (f.snapshot.playback_running)
        push(out, command::Pause{});
      else
        push(out, command::Play{});
    }
    // The key must not also press the button that has the focus.
    f.ctx.clear_focus();
    return;
  }
  if (f.transport) {
    if (keys.take(plain(Key::enter))) return push(out, command::Stop{});
    if (keys.take(plain(Key::b))) return push(out, command::ToggleOriginal{});
    if (keys.take(plain(Key::l))) return push(out, command::ToggleLoop{});
  }
  // The take comes last in the condition, so R is removed from the list only when the command will
  // be queued.
  if (f.file_mode && (f.idle || f.snapshot.capture_running) && keys.take(plain(Key::r)))
    return push(out, command::RecordMicrophone{});
  if (edit) {
    if (const auto e = keys.take(either(command(Key::backspace), command(Key::delete_)))) {
      if (!e->repeat) push(out, command::ResetSelected{});
      return;
    }
    if (keys.take(either(plain(Key::backspace), plain(Key::delete_))))
      return push(out, command::DeleteNotes{});
  }
  // Navigation changes just the selection and plays a note, so it does not need the idle state;
  // nudging edits notes and does.
  if (note_navigation_keys(keys, f)) return;
  if (edit && pitch_nudge_keys(keys, f)) return;
  view_keys(keys, f);
}

}  // namespace

bool workspace_has_keyboard(ui::Context& ctx, const WorkspaceViewState& view) {
  // A request counts like an open dialog, so the shortcuts stop as soon as a menu row raises one.
  if (view.open.any() || view.requested.any() || ctx.any_popup_open()) return false;
  const std::optional<ui::Id> focused = ctx.focused();
  // Text focus is recognised by a TextEdit state stored for the focused id. Focus on a widget
  // without such a state, such as a button, leaves the shortcuts working.
  return !(focused && ctx.memory().contains<ui::TextEdit>(ui::text_edit_state_id(*focused)));
}

void workspace_shortcuts(ui::Ui& ui, const EditorSnapshot& snapshot, UndoAvailability history,
                         WorkspaceViewState& view, PendingCommands& commands) {
  ui::Context& ctx = ui.ctx();
  if (!workspace_has_keyboard(ctx, view)) return;
  Frame f{snapshot,
          history,
          view,
          commands,
          ctx,
          snapshot.host_mode == kFileHostMode,
          snapshot.busy == kBusyIdle,
          snapshot.analysis_present,
          !view.selection.empty(),
          stage_duration(snapshot)};
  // The context's own event list is edited in place, so this has to run before the widgets that
  // should not see a taken press.
  Presses keys(ctx.input_mut().events);
  key_table(keys, f);
}

}  // namespace ludmark::editor
