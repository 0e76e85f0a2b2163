#include "views/workspace/roll_pane.h"

#include <algorithm>

#include "ui/ui.h"

namespace dovrel {
namespace {

using ostrel::studio::RollEvent;
using Kind = ostrel::studio::RollEvent::Kind;
using Tag = EditorCommand::Tag;

std::uint8_t on_piano(std::uint8_t pitch) {
  return std::clamp<std::uint8_t>(pitch, 21, 108);
}

EditorCommand command(Tag tag) {
  EditorCommand c;
  c.tag = tag;
  return c;
}

EditorCommand update(const Note& note) {
  EditorCommand c = command(Tag::UpdateNote);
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

void selection_command(const ostrel::studio::NoteIdSet& selection, CommandList& commands,
                       SelectionEdit edit) {
  EditorCommand c = command(Tag::EditSelection);
  c.ids.assign(selection.begin(), selection.end());
  c.edit = edit;
  commands.push_back(std::move(c));
}

void roll_event_commands(const Project& project, const ostrel::studio::NoteIdSet& selection,
                         std::span<const RollEvent> events, CommandList& commands) {
  const Clock& clock = project.clock;
  for (const RollEvent& e : events) {
    switch (e.kind) {
      case Kind::Select: {
        EditorCommand c = command(Tag::SelectNote);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::ToggleSelect: {
        EditorCommand c = command(Tag::ToggleNoteSelection);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::SelectMany: {
        EditorCommand c = command(Tag::SetSelection);
        c.ids = e.ids;
        c.additive = e.additive;
        commands.push_back(std::move(c));
        break;
      }
      case Kind::ClearSelection:
        commands.push_back(command(Tag::SelectNote));
        break;
      case Kind::Seek: {
        EditorCommand c = command(Tag::Seek);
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
        EditorCommand c = command(Tag::AddNote);
        c.note.id = 0;
        c.note.start = clock.tick_at_seconds(e.start);
        c.note.end = clock.tick_at_seconds(e.end);
        c.note.pitch = on_piano(e.pitch);
        commands.push_back(c);
        break;
      }
      case Kind::DeleteNote: {
        EditorCommand c = command(Tag::DeleteNote);
        c.id = e.id;
        commands.push_back(c);
        break;
      }
      case Kind::DeleteSelection:
        selection_command(selection, commands, {SelectionEdit::Kind::Delete, 0, 0, 0});
        break;
      case Kind::AuditionPitch: {
        EditorCommand c = command(Tag::AuditionNote);
        c.pitch = e.pitch;
        c.velocity = 90;
        commands.push_back(c);
        break;
      }
      case Kind::AuditionNote: {
        EditorCommand c = command(Tag::AuditionNote);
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

ostrel::studio::PianoRoll configure_roll(const RollPaneInputs& in, ui::Vec2 pane_size) {
  const Project& project = *in.project;
  const double duration = project.end_seconds();
  ostrel::studio::PianoRoll roll(ui::Id::from("dvk-roll"), *in.notes, std::max(duration, 0.1));
  roll.selection = ostrel::studio::NoteSelection::many(*in.selection);
  roll.playhead = in.playhead;
  roll.editable = !in.job_running;
  roll.set_tempo(project.clock.bpm_at(project.clock.tick_at_seconds(in.playhead)));
  roll.set_beat_origin(project.clock.seconds_at_tick(project.score_origin));
  roll.set_min_height(100);
  roll.show_toolbar = pane_size.x >= kRollToolbarMinWidth && pane_size.y >= kRollToolbarMinHeight;
  return roll;
}

void show_roll_pane(ui::Ui& ui, const RollPaneInputs& in, ostrel::studio::PianoRollState& state,
                    CommandList& commands) {
  if (in.project == nullptr || in.notes == nullptr || in.selection == nullptr) return;
  const double duration = in.project->end_seconds();
  if (in.playing && in.follow && !state.is_interacting())
    state.follow_playhead(duration, in.playhead);
  const ostrel::studio::PianoRoll roll = configure_roll(in, ui.available_size());
  const ostrel::studio::PianoRollOutput out = roll.show(ui, state);
  roll_event_commands(*in.project, *in.selection, out.events, commands);
}

}  // namespace dovrel
