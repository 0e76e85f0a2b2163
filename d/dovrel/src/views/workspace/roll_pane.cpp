/*
 * Turns the project's tick-based notes into the roll's notes in seconds, and the roll's events
 * back into editor commands in ticks. Each frame show_roll_pane scrolls after the playhead if
 * needed, builds the roll through configure_roll, shows it and hands the resulting events to
 * roll_event_commands. That function offers each event to three converters in a fixed order and
 * queues the first result. The project is only read here: edits leave as actions appended to the
 * caller's list.
 */
#include "views/workspace/roll_pane.h"

#include <algorithm>
#include <optional>

#include "ui/ui.h"

namespace dovrel {
namespace {

using ostrel::studio::RollEvent;
using Kind = ostrel::studio::RollEvent::Kind;
using Tag = WorkspaceAction::Tag;

// Pitches outside the range land on its nearest end: 15 becomes 21 and 120 becomes 108.
std::uint8_t on_piano(std::uint8_t pitch) {
  return std::clamp<std::uint8_t>(pitch, 21, 108);
}

// Fields other than the tag keep their defaults, which ClearSelection relies on below.
WorkspaceAction command(Tag tag) {
  WorkspaceAction c;
  c.tag = tag;
  return c;
}

// Carries the whole note, so the fields an edit left alone must already hold their stored values;
// edited_note ensures this by starting from a copy.
WorkspaceAction update(const Note& note) {
  WorkspaceAction c = command(Tag::UpdateNote);
  c.note = note;
  return c;
}

}  // namespace

ostrel::studio::RollNotes piano_roll_from_project(const Project& project) {
  ostrel::studio::RollNotes notes;
  notes.reserve(project.notes.size());
  for (const Note& n : project.notes) {
    ostrel::studio::RollNote r;
    r.id = n.id;
    r.pitch = n.pitch;
    r.velocity = n.velocity;
    // The clock maps ticks to seconds here, and the event converters use its tick_at_seconds for
    // the way back.
    r.start = project.clock.seconds_at_tick(n.start);
    r.end = project.clock.seconds_at_tick(n.end);
    notes.push(r);
  }
  return notes;
}

void selection_command(const ostrel::studio::NoteIdSet& selection, ActionList& commands,
                       SelectionEdit edit) {
  WorkspaceAction c = command(Tag::EditSelection);
  // The ids are copied, so the queued command keeps the selection it was made for even if the
  // selection changes before it is carried out.
  c.ids.assign(selection.begin(), selection.end());
  c.edit = edit;
  commands.push_back(std::move(c));
}

namespace {

WorkspaceAction with_id(Tag tag, std::uint64_t id) {
  WorkspaceAction c = command(tag);
  c.id = id;
  return c;
}

WorkspaceAction audition(std::uint8_t pitch, std::uint8_t velocity) {
  WorkspaceAction c = command(Tag::AuditionNote);
  c.pitch = pitch;
  c.velocity = velocity;
  return c;
}

// The events that become one command of their own.
std::optional<WorkspaceAction> plain_command(const Clock& clock, const RollEvent& e) {
  // A kind not handled here yields nothing, which tells roll_event_commands to try the next
  // converter.
  switch (e.kind) {
    case Kind::Select:
      return with_id(Tag::SelectNote, e.id);
    case Kind::ToggleSelect:
      return with_id(Tag::ToggleNoteSelection, e.id);
    case Kind::DeleteNote:
      return with_id(Tag::DeleteNote, e.id);
    case Kind::ClearSelection:
      // Clearing is a SelectNote whose id is left at its default, the same form the inspector's
      // close button uses.
      return command(Tag::SelectNote);
    case Kind::SelectMany: {
      WorkspaceAction c = command(Tag::SetSelection);
      c.ids = e.ids;
      c.additive = e.additive;
      return c;
    }
    case Kind::Seek: {
      WorkspaceAction c = command(Tag::Seek);
      c.seconds = e.time;
      return c;
    }
    case Kind::AddNote: {
      WorkspaceAction c = command(Tag::AddNote);
      // A drawn note has no stored id yet, so 0 is sent. Its velocity is not taken from the event
      // and stays at the default of Note.
      c.note.id = 0;
      c.note.start = clock.tick_at_seconds(e.start);
      c.note.end = clock.tick_at_seconds(e.end);
      c.note.pitch = on_piano(e.pitch);
      return c;
    }
    case Kind::AuditionPitch:
      // A bare pitch has no note to take a velocity from, so a fixed 90 is used; AuditionNote
      // below passes on the event's own.
      return audition(e.pitch, 90);
    case Kind::AuditionNote:
      return audition(e.pitch, e.velocity);
    default:
      return std::nullopt;
  }
}

// The events that edit every selected note; a velocity drag on a selected
// note is one of them.
std::optional<SelectionEdit> selection_edit(const ostrel::studio::NoteIdSet& selection,
                                            const RollEvent& e) {
  // The deltas go on exactly as the roll reports them; unlike the single-note edits, nothing is
  // converted to ticks here.
  switch (e.kind) {
    case Kind::MoveSelection:
      return SelectionEdit{SelectionEdit::Kind::Move, e.pitch_delta, e.time_delta, 0};
    case Kind::ResizeSelection:
      return SelectionEdit{e.edge ? SelectionEdit::Kind::MoveEnds : SelectionEdit::Kind::MoveStarts,
                           0, e.time_delta, 0};
    case Kind::DeleteSelection:
      return SelectionEdit{SelectionEdit::Kind::Delete, 0, 0, 0};
    case Kind::ChangeVelocity:
      // With notes 3 and 5 selected, a drag on 3 changes both. A drag on 8 gives nothing here and
      // falls through to edited_note, which changes 8 alone.
      if (selection.contains(e.id))
        return SelectionEdit{SelectionEdit::Kind::Velocity, 0, 0, e.velocity_delta};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The events that rewrite one stored note; none when the note is gone.
std::optional<Note> edited_note(const Project& project, const RollEvent& e) {
  // Filtering the kinds first keeps the id lookup to events that edit one note, and lets the last
  // branch below stand for ChangeVelocity.
  switch (e.kind) {
    case Kind::MoveNote:
    case Kind::SetNoteStart:
    case Kind::SetNoteEnd:
    case Kind::ChangeVelocity:
      break;
    default:
      return std::nullopt;
  }
  const Note* stored = project.note_by_id(e.id);
  if (stored == nullptr) return std::nullopt;
  const Clock& clock = project.clock;
  Note n = *stored;
  if (e.kind == Kind::MoveNote) {
    n.start = clock.tick_at_seconds(e.start);
    // The length is carried over in ticks, so converting seconds cannot stretch or shrink the
    // note: 480 to 720 moved to 960 ends at 1200.
    n.end = stored->end - stored->start + n.start;
    n.pitch = on_piano(e.pitch);
  } else if (e.kind == Kind::SetNoteStart) {
    // The dragged edge stops one tick short of the fixed one: with the end at 720 the start goes
    // no later than 719. SetNoteEnd mirrors this.
    n.start = std::min(clock.tick_at_seconds(e.start), stored->end - 1);
  } else if (e.kind == Kind::SetNoteEnd) {
    n.end = std::max(clock.tick_at_seconds(e.end), stored->start + 1);
  } else {
    // The sum is clamped before it is narrowed to eight bits: 120 + 20 gives 127, and 10 - 30
    // gives 1 where a bare cast would wrap to 236.
    n.velocity = static_cast<std::uint8_t>(
        std::clamp(static_cast<int>(stored->velocity) + e.velocity_delta, 1, 127));
  }
  return n;
}

}  // namespace

// Copy, cut, split and merges are not workspace edits: they become nothing.
void roll_event_commands(const Project& project, const ostrel::studio::NoteIdSet& selection,
                         std::span<const RollEvent> events, ActionList& commands) {
  // The order matters for ChangeVelocity, which both later converters accept: the selection must
  // be asked first. Commands are only queued, so every event is read against the same project and
  // selection.
  for (const RollEvent& e : events) {
    if (std::optional<WorkspaceAction> c = plain_command(project.clock, e))
      commands.push_back(std::move(*c));
    else if (const std::optional<SelectionEdit> edit = selection_edit(selection, e))
      selection_command(selection, commands, *edit);
    else if (const std::optional<Note> n = edited_note(project, e))
      commands.push_back(update(*n));
  }
}

ostrel::studio::PianoRoll configure_roll(const WorkspaceFrameInput& frame, const EditorState& state,
                                         ui::Vec2 pane_size) {
  const Project& project = frame.project();
  const double duration = project.end_seconds();
  const double playhead = frame.playhead_seconds;
  // The floor of 0.1 seconds gives an empty project a time span above zero.
  ostrel::studio::PianoRoll roll(ui::Id::from("dvk-roll"), state.piano_roll_model,
                                 std::max(duration, 0.1));
  roll.selection = ostrel::studio::NoteSelection::many(state.selection);
  roll.playhead = playhead;
  roll.editable = !frame.job;
  // The roll gets a single tempo, the one in force at the playhead, so it can change as the
  // playhead passes a tempo change.
  roll.set_tempo(project.clock.bpm_at(project.clock.tick_at_seconds(playhead)));
  roll.set_beat_origin(project.clock.seconds_at_tick(project.score_origin));
  roll.set_min_height(100);
  // Both sizes must be reached; exactly 600 by 194 still shows the toolbar.
  roll.show_toolbar = pane_size.x >= kRollToolbarMinWidth && pane_size.y >= kRollToolbarMinHeight;
  return roll;
}

void show_roll_pane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                    ActionList& commands) {
  if (frame.session == nullptr) return;
  const double duration = frame.project().end_seconds();
  // Following comes before the roll is shown, so this frame already draws the moved window. It
  // pauses during a gesture, which would otherwise have the view slide under the pointer.
  if (frame.mix.playing && state.score_follow && !state.piano_roll.is_interacting())
    state.piano_roll.follow_playhead(duration, frame.playhead_seconds);
  const ostrel::studio::PianoRoll roll = configure_roll(frame, state, ui.available_size());
  const ostrel::studio::PianoRollOutput out = roll.show(ui, state.piano_roll);
  roll_event_commands(frame.project(), state.selection, out.events, commands);
}

}  // namespace dovrel
