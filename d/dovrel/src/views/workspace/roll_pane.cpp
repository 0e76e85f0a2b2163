#include "views/workspace/roll_pane.h"

#include <algorithm>

#include "ui/ui.h"

namespace dovrel {
namespace {

using ostrel::studio::RollEvent;
using Kind = ostrel::studio::RollEvent::Kind;
using Tag = WorkspaceAction::Tag;

std::uint8_t on_piano(std::uint8_t pitch) {
  return std::clamp<std::uint8_t>(pitch, 21, 108);
}

WorkspaceAction command(Tag tag) {
  WorkspaceAction c;
  c.tag = tag;
  return c;
}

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
    r.start = project.clock.seconds_at_tick(n.start);
    r.end = project.clock.seconds_at_tick(n.end);
    notes.push(r);
  }
  return notes;
}

void selection_command(const ostrel::studio::NoteIdSet& selection, ActionList& commands,
                       SelectionEdit edit) {
  WorkspaceAction c = command(Tag::EditSelection);
  c.ids.assign(selection.begin(), selection.end());
  c.edit = edit;
  commands.push_back(std::move(c));
}

void roll_event_commands(const Project& project, const ostrel::studio::NoteIdSet& selection,
                         std::span<const RollEvent> events, ActionList& commands) {
  const Clock& clock = project.clock;
  for (const RollEvent& e : events) {
    switch (e.kind) {
      case Kind::Select: {
        WorkspaceAction c = command(Tag::SelectNote);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::ToggleSelect: {
        WorkspaceAction c = command(Tag::ToggleNoteSelection);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::SelectMany: {
        WorkspaceAction c = command(Tag::SetSelection);
        c.ids = e.ids;
        c.additive = e.additive;
        commands.push_back(std::move(c));
        break;
      }
      case Kind::ClearSelection:
        commands.push_back(command(Tag::SelectNote));
        break;
      case Kind::Seek: {
        WorkspaceAction c = command(Tag::Seek);
        c.seconds = e.time;
        commands.push_back(c);
        break;
      }
      case Kind::MoveNote: {
        const Note* stored = project.note_by_id(e.id);
        if (stored == nullptr) break;
        Note n = *stored;
        n.start = clock.tick_at_seconds(e.start);
        n.end = stored->end - stored->start + n.start;
        n.pitch = on_piano(e.pitch);
        commands.push_back(update(n));
        break;
      }
      case Kind::MoveSelection:
        selection_command(selection, commands,
                          {SelectionEdit::Kind::Move, e.pitch_delta, e.time_delta, 0});
        break;
      case Kind::ResizeSelection:
        selection_command(selection, commands,
                          {e.edge ? SelectionEdit::Kind::MoveEnds : SelectionEdit::Kind::MoveStarts,
                           0, e.time_delta, 0});
        break;
      case Kind::SetNoteStart: {
        const Note* stored = project.note_by_id(e.id);
        if (stored == nullptr) break;
        Note n = *stored;
        n.start = std::min(clock.tick_at_seconds(e.start), stored->end - 1);
        commands.push_back(update(n));
        break;
      }
      case Kind::SetNoteEnd: {
        const Note* stored = project.note_by_id(e.id);
        if (stored == nullptr) break;
        Note n = *stored;
        n.end = std::max(clock.tick_at_seconds(e.end), stored->start + 1);
        commands.push_back(update(n));
        break;
      }
      case Kind::AddNote: {
        WorkspaceAction c = command(Tag::AddNote);
        c.note.id = 0;
        c.note.start = clock.tick_at_seconds(e.start);
        c.note.end = clock.tick_at_seconds(e.end);
        c.note.pitch = on_piano(e.pitch);
        commands.push_back(c);
        break;
      }
      case Kind::DeleteNote: {
        WorkspaceAction c = command(Tag::DeleteNote);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::DeleteSelection:
        selection_command(selection, commands, {SelectionEdit::Kind::Delete, 0, 0, 0});
        break;
      case Kind::AuditionPitch: {
        WorkspaceAction c = command(Tag::AuditionNote);
        c.pitch = e.pitch;
        c.velocity = 90;
        commands.push_back(c);
        break;
      }
      case Kind::AuditionNote: {
        WorkspaceAction c = command(Tag::AuditionNote);
        c.pitch = e.pitch;
        c.velocity = e.velocity;
        commands.push_back(c);
        break;
      }
      case Kind::ChangeVelocity: {
        if (selection.contains(e.id)) {
          selection_command(selection, commands,
                            {SelectionEdit::Kind::Velocity, 0, 0, e.velocity_delta});
          break;
        }
        const Note* stored = project.note_by_id(e.id);
        if (stored == nullptr) break;
        Note n = *stored;
        n.velocity = static_cast<std::uint8_t>(
            std::clamp(static_cast<int>(stored->velocity) + e.velocity_delta, 1, 127));
        commands.push_back(update(n));
        break;
      }
      default:
        break;  // copy, cut, split and merges are not workspace edits
    }
  }
}

ostrel::studio::PianoRoll configure_roll(const WorkspaceFrameInput& frame, const EditorState& state,
                                         ui::Vec2 pane_size) {
  const Project& project = frame.project();
  const double duration = project.end_seconds();
  const double playhead = frame.playhead_seconds;
  ostrel::studio::PianoRoll roll(ui::Id::from("dvk-roll"), state.piano_roll_model,
                                 std::max(duration, 0.1));
  roll.selection = ostrel::studio::NoteSelection::many(state.selection);
  roll.playhead = playhead;
  roll.editable = !frame.job;
  roll.set_tempo(project.clock.bpm_at(project.clock.tick_at_seconds(playhead)));
  roll.set_beat_origin(project.clock.seconds_at_tick(project.score_origin));
  roll.set_min_height(100);
  roll.show_toolbar = pane_size.x >= kRollToolbarMinWidth && pane_size.y >= kRollToolbarMinHeight;
  return roll;
}

void show_roll_pane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                    ActionList& commands) {
  if (frame.session == nullptr) return;
  const double duration = frame.project().end_seconds();
  if (frame.mix.playing && state.score_follow && !state.piano_roll.is_interacting())
    state.piano_roll.follow_playhead(duration, frame.playhead_seconds);
  const ostrel::studio::PianoRoll roll = configure_roll(frame, state, ui.available_size());
  const ostrel::studio::PianoRollOutput out = roll.show(ui, state.piano_roll);
  roll_event_commands(frame.project(), state.selection, out.events, commands);
}

}  // namespace dovrel
