/*
 * Draws the workspace's roll region and turns what the user did in it into state changes and
 * actions. RollArea::show runs from top to bottom: stage bar, rule, optional hint, playhead
 * following, then the roll with or without a score, whose events go through apply_roll_events
 * last. Selection events change EditorState at once, while the others are queued as EditorActions
 * for the caller. Following and the roll share the scroll position in state.roll_view, so the
 * order of these steps decides whether a scroll counts as the user's.
 */
#include "views/workspace/roll_area.h"

#include <algorithm>
#include <cmath>

#include "brisquel/domain/score_rules.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/workspace/note_menu.h"
#include "views/workspace/stagebar.h"

namespace brisquel::views {
namespace {

using editor::ActionCode;
using editor::EditorAction;
using Kind = ostrel::studio::RollEvent::Kind;

}  // namespace

// Bend times are stored relative to the note's start: a point at 2.3 s in a note starting at 2.0 s
// becomes 0.3. The overlap ranges are computed once for the whole score and passed to
// effective_bend for each note.
ostrel::studio::RollNotes piano_roll_model_from_score(const SingleTrackScore& score) {
  ostrel::studio::RollNotes model;
  model.reserve(score.notes.size());
  const auto ranges = overlap_intervals(score.notes);
  std::vector<ostrel::studio::BendPoint> bend;
  for (const MidiNote& n : score.notes) {
    // The buffer is shared by all notes, so without this a note would also get the points of those
    // before it.
    bend.clear();
    for (const PitchPoint& p : effective_bend(ranges, n))
      bend.push_back({p.timeS - n.startS, p.semitones});
    model.push({bend, n.id, n.startS, n.endS, n.midiPitch, n.velocity});
  }
  return model;
}

// A NaN on one side is ignored, and two give 0. The explicit tests are needed because comparisons
// with NaN are false, so std::max would return its first argument and let a NaN source duration
// through. With 10 and 12.5 the result is 12.5, so notes past the end of the source still fit the
// timeline.
double roll_duration(double source_duration_s, double latest_end_s) {
  if (std::isnan(source_duration_s)) return std::isnan(latest_end_s) ? 0.0 : latest_end_s;
  if (std::isnan(latest_end_s)) return source_duration_s;
  return std::max(source_duration_s, latest_end_s);
}

// Score, notes and selection may each be null: the roll then gets a tempo of 120, an empty note
// source or its default selection.
ostrel::studio::PianoRollOutput show_piano_roll(ui::Ui& ui, const RollOptions& o,
                                                ostrel::studio::PianoRollState& state) {
  const double duration =
      roll_duration(o.score ? o.score->sourceDurationS : 0.0, o.notes ? o.notes->latest_end() : 0.0);
  ostrel::studio::PianoRoll roll(ui.make_id("brisquel-piano-roll"),
                                 o.notes ? ostrel::studio::NoteSource(*o.notes)
                                         : ostrel::studio::NoteSource(),
                                 duration);
  roll.set_tempo(o.score ? effective_tempo(*o.score) : 120.0);
  if (o.selection) roll.selection = ostrel::studio::NoteSelection::many(*o.selection);
  roll.playhead = o.playhead_s;
  roll.editable = o.editable;
  roll.keyboard = o.editable;
  roll.velocity_colors = o.velocity_colors;
  roll.bend_steps = !o.smooth_bends;
  roll.show_velocity = true;
  roll.show_scrollbars = true;
  roll.show_toolbar = false;  // the stage bar above carries the tools and view controls
  // Set for read-only scores too; note_menu_rows leaves out the editing rows when the context is
  // not editable.
  roll.context_menu = &show_note_context_menu;
  return roll.show(ui, state);
}

ostrel::studio::PianoRollOutput show_empty_piano_roll(ui::Ui& ui, double duration, bool editable,
                                                      double playhead_s,
                                                      ostrel::studio::PianoRollState& state) {
  // NaN counts as 0, and the roll spans at least 4 s, so its timeline never has zero length.
  ostrel::studio::PianoRoll roll(ui.make_id("brisquel-piano-roll"), ostrel::studio::NoteSource(),
                                 std::max(std::isnan(duration) ? 0.0 : duration, 4.0));
  roll.set_tempo(120.0);
  roll.playhead = playhead_s;
  roll.editable = editable;
  roll.keyboard = editable;
  roll.show_scrollbars = true;
  roll.show_toolbar = false;
  return roll.show(ui, state);
}

// Events are handled in list order, and a selection change is visible to the events after it: for
// a Select followed by a Cut from the note menu, the clicked note is already selected when the cut
// action is queued.
void apply_roll_events(const std::vector<ostrel::studio::RollEvent>& events,
                       editor::EditorState& state, std::vector<EditorAction>& actions) {
  for (const ostrel::studio::RollEvent& e : events) {
    switch (e.kind) {
      case Kind::Select:
        state.selection = {e.id};
        break;
      case Kind::ToggleSelect:
        state.selection.insert(e.id);
        break;
      case Kind::SelectMany:
        if (!e.additive) state.selection.clear();
        state.selection.insert(e.ids.begin(), e.ids.end());
        break;
      case Kind::ClearSelection:
        state.selection.clear();
        break;
      case Kind::Seek:
        actions.push_back(EditorAction::seek(e.time));
        break;
      case Kind::MoveNote:
        actions.push_back(EditorAction::move_note(e.pitch, e.id, e.start));
        break;
      case Kind::MoveSelection:
        actions.push_back(EditorAction::move_selection(e.pitch_delta, e.time_delta));
        break;
      case Kind::ResizeSelection:
        actions.push_back(EditorAction::resize(e.edge, e.time_delta));
        break;
      case Kind::SetNoteStart: {
        EditorAction a = EditorAction::on_note(ActionCode::SetNoteStart, e.id);
        a.seconds = e.start;
        actions.push_back(std::move(a));
        break;
      }
      case Kind::SetNoteEnd: {
        EditorAction a = EditorAction::on_note(ActionCode::SetNoteEnd, e.id);
        a.seconds = e.end;
        actions.push_back(std::move(a));
        break;
      }
      case Kind::AddNote:
        actions.push_back(EditorAction::add_note(e.pitch, e.start, e.end));
        break;
      case Kind::Copy:
        actions.push_back(EditorAction::of(ActionCode::CopySelection));
        break;
      case Kind::Cut:
        actions.push_back(EditorAction::of(ActionCode::CutSelection));
        break;
      case Kind::Duplicate:
        actions.push_back(EditorAction::of(ActionCode::DuplicateSelection));
        break;
      case Kind::Split: {
        EditorAction a = EditorAction::on_note(ActionCode::SplitNote, e.id);
        a.seconds = e.time;
        actions.push_back(std::move(a));
        break;
      }
      case Kind::MergeWithNext:
        actions.push_back(EditorAction::on_note(ActionCode::MergeWithNext, e.id));
        break;
      case Kind::MergeSelection:
        actions.push_back(EditorAction::of(ActionCode::MergeSelection));
        break;
      case Kind::DeleteNote:
        actions.push_back(EditorAction::on_note(ActionCode::DeleteNote, e.id));
        break;
      case Kind::DeleteSelection:
        actions.push_back(EditorAction::of(ActionCode::DeleteSelection));
        break;
      case Kind::AuditionPitch:
        actions.push_back(EditorAction::audition(e.pitch, 104));
        break;
      case Kind::AuditionNote:
        actions.push_back(EditorAction::audition(e.pitch, e.velocity));
        break;
      case Kind::ChangeVelocity: {
        std::vector<std::uint64_t> ids;
        // A change on a selected note applies to the whole selection, on another note to that one
        // alone: with 3 and 5 selected, an event on 5 carries both ids, one on 7 just 7. The
        // selection itself stays as it is.
        if (state.selection.count(e.id) != 0)
          ids.assign(state.selection.begin(), state.selection.end());
        else
          ids.push_back(e.id);
        actions.push_back(EditorAction::offset_velocity(e.velocity_delta, std::move(ids)));
        break;
      }
    }
  }
}

void draw_rule(ui::Ui& ui, ui::Color32 colour) {
  const ui::Rect strip = ui.allocate_space({std::max(ui.available_size().x, 1.0f), 1.0f});
  if (ui.is_visible()) ui.painter().rect_filled(strip, ui::CornerRadius{}, colour);
}

// A scroll counts as the user's only during playback and in a frame where following did not move
// the view; differences up to 0.0001 are ignored.
bool user_scrolled(bool playing, bool follow_moved, float before, float after) {
  return playing && !follow_moved && std::abs(after - before) > 0.0001f;
}

void RollArea::show(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                    bool read_only, std::vector<EditorAction>& actions) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const SingleTrackScore* score = view.score ? &view.score->score() : nullptr;
  const double timeline = score ? roll_duration(score->sourceDurationS, state.roll_end_s) : 16.0;
  ui::Frame stage;
  stage.fill = theme.surface;
  stage.inner_margin = {12.0f, 12.0f, 4.0f, 4.0f};
  stage.show(ui, [&](ui::Ui& inner) {
    StageBar::show(inner, score, view.job_running, view.edit_count, state.selection,
                   state.roll_view, theme, actions,
                   StageBar::ViewState{state.follow_playhead, state.velocity_colors, timeline});
  });
  draw_rule(ui, theme.border);
  if (score && score->notes.empty()) {
    ui::Frame hint;
    hint.inner_margin = {12.0f, 12.0f, 4.0f, 4.0f};
    hint.show(ui, [&](ui::Ui& inner) {
      ostrel::text_block(inner, brisquel_catalog(ui).text("inspect.draw"), {12.0f, "proportional"},
                         theme.text_muted, inner.available_size().x);
    });
  }
  bool follow_moved = false;
  // Following pauses while the user is interacting with the roll, so it does not pull the view
  // away, and a scroll made by hand in that time can be recognised by user_scrolled.
  if (view.playing && state.follow_playhead && !state.roll_view.is_interacting()) {
    const float before = state.roll_view.scroll;
    state.roll_view.follow_playhead(timeline, view.playhead_s);
    follow_moved = std::abs(state.roll_view.scroll - before) > 0.000001f;
  }
  // Read after the stage bar and the follow step, which both receive or use roll_view, so the
  // later comparison covers the roll's own change alone.
  const float scroll = state.roll_view.scroll;
  const ui::Vec2 size{std::max(ui.available_size().x, 120.0f), ui.available_size().y};
  const ui::Rect rect = ui.allocate_space(size);
  ui::Ui region = ui.child(rect, ui::Layout::top_down(ui::Align::min), "brisquel-roll");
  const bool editable = !read_only && !view.job_running;
  ostrel::studio::PianoRollOutput out;
  if (score) {
    RollOptions o;
    o.score = score;
    o.notes = view.roll_notes;
    o.selection = &state.selection;
    o.playhead_s = view.playhead_s;
    o.editable = editable;
    o.velocity_colors = state.velocity_colors;
    o.smooth_bends = state.smooth_bends;
    out = show_piano_roll(region, o, state.roll_view);
  } else {
    out = show_empty_piano_roll(region, timeline, editable, view.playhead_s, state.roll_view);
  }
  // A manual scroll switches following off; otherwise a later frame could pull the view back to
  // the playhead.
  if (user_scrolled(view.playing, follow_moved, scroll, state.roll_view.scroll))
    state.follow_playhead = false;
  // Applied once the roll is done, since its options point at state.selection, which should not
  // change while the roll reads it.
  apply_roll_events(out.events, state, actions);
}

}  // namespace brisquel::views
