/*
 * Lays out the score pane from top to bottom and translates what the user does on the staff into
 * workspace actions. Heights are read from what remains after the rows above, so the inspector row
 * comes first, then the chord strip, the staff and finally the keyboard. A staff gesture passes
 * through two pure steps: score_hit_of reduces the widget's action to a ScoreHit, and
 * score_hit_action resolves that against the project and score. Zoom and follow settings live in
 * the editor state, which score_staff_view reads afresh for each frame's widget input.
 */
#include "views/score/score_view.h"

#include <algorithm>

#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"
#include "views/score/keyboard.h"
#include "views/workspace/chord_strip.h"
#include "views/workspace/inspector.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
namespace staff = ostrel::notation;

}  // namespace

// The meaning of `index` depends on the kind: a score event for ElementClicked and ElementShifted,
// a position in the measure list for MeasureHit.
std::optional<ScoreHit> score_hit_of(const staff::StaffAction& action) {
  using Kind = ScoreHit::Kind;
  if (const auto* s = std::get_if<staff::SelectNote>(&action)) {
    if (!s->double_click) return ScoreHit{Kind::ElementClicked, s->note_id, 0, false};
    // A double click on a note head counts as a hit on its measure. Without a target measure it
    // yields nothing, rather than falling back to selecting the note.
    if (s->target_span) return ScoreHit{Kind::MeasureHit, *s->target_span, 0, true};
    return std::nullopt;
  }
  if (const auto* s = std::get_if<staff::Seek>(&action))
    return ScoreHit{Kind::MeasureHit, s->target_span, 0, s->double_click};
  if (const auto* t = std::get_if<staff::TransposeNote>(&action))
    return ScoreHit{Kind::ElementShifted, t->note_id, t->steps, false};
  return std::nullopt;
}

std::optional<WorkspaceAction> score_hit_action(const Project& project, const ScoreLayout& score,
                                                const ScoreHit& hit) {
  WorkspaceAction a;
  switch (hit.kind) {
    case ScoreHit::Kind::ElementClicked:
      a.tag = Tag::SelectNote;
      // An event without a note still produces the action, with an empty id that stands for
      // clearing the selection. The shift case below returns early instead, since it needs a note
      // to move.
      a.id = score.note_of_event(hit.index);
      return a;
    case ScoreHit::Kind::ElementShifted: {
      const auto note = score.note_of_event(hit.index);
      if (!note) return std::nullopt;
      a.tag = Tag::ShiftNoteSteps;
      a.id = note;
      a.steps = hit.steps;
      return a;
    }
    case ScoreHit::Kind::MeasureHit:
      // The index comes from the widget, so it is checked against the current measure list before
      // being used as a subscript.
      if (hit.index >= score.spans.size()) return std::nullopt;
      a.tag = Tag::Seek;
      a.seconds = project.clock.seconds_at_tick(score.spans[hit.index].start);
      return a;
  }
  return std::nullopt;
}

std::vector<engrave::StaffCaption> chord_labels(const Project& project,
                                                const std::vector<score::ScoreMeasureSpan>& spans) {
  std::vector<engrave::StaffCaption> out;
  out.reserve(project.chords.size());
  for (const Chord& c : project.chords) {
    // Converts an absolute tick into a measure index and an offset within that measure; a chord
    // that starts in no measure gets no caption.
    const auto at = locate_span_at(spans, c.start);
    if (!at) continue;
    out.push_back({c.label, at->first, static_cast<std::uint32_t>(at->second)});
  }
  // Orders by measure, then offset: (2, 480), (1, 0), (2, 0) becomes (1, 0), (2, 0), (2, 480).
  // Stability keeps chords at the same place in project order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.measure_index != b.measure_index ? a.measure_index < b.measure_index
                                              : a.offset < b.offset;
  });
  return out;
}

bool keyboard_fits(float height_after_inspector, float control_row_height) {
  // With a 24 px control row the threshold is 302 px, because 302 - 28 - 24 = 250 still passes.
  return height_after_inspector - kChordStripHeight - control_row_height >= 250;
}

staff::StaffView score_staff_view(const WorkspaceFrameInput& frame, const EditorState& state,
                                  std::vector<engrave::StaffCaption> captions) {
  const Project& project = frame.project();
  const ScoreLayout& score = frame.session->score();
  const std::uint64_t tick = project.clock.tick_at_seconds(frame.playhead_seconds);
  staff::StaffView view;
  // A playhead outside the measures leaves the cursor absent, though cursor_tick is still filled
  // in below.
  if (const auto at = locate_span_at(score.spans, tick)) {
    view.cursor_present = true;
    view.cursor_span = at->first;
  }
  view.cursor_tick = tick;
  if (state.focused_note) view.menu_note = score.event_of_note(*state.focused_note);
  view.zoom_set = 1;
  // The stored zoom is in thousandths, so 1250 becomes a factor of 1.25.
  view.zoom = static_cast<float>(state.score_zoom) / 1000.0f;
  view.input.spans = score.spans;
  view.input.ppq = project.clock.ppq();
  view.input.captions = std::move(captions);
  // With following off, a focused note asks for this just while playback is stopped, so it does
  // not make the view follow a running playhead.
  view.keep_in_view = state.score_follow || (state.focused_note && !frame.mix.playing);
  view.part_index = 0;
  return view;
}

std::optional<ScoreHit> show_score_area(ui::Ui& ui, const WorkspaceFrameInput& frame,
                                        EditorState& state,
                                        std::vector<engrave::StaffCaption> captions) {
  const ui::Rect area = ui::Rect::from_min_size(ui.cursor(), ui.available_size());
  // Must run before score_staff_view, which copies the zoom; in the other order a pinch would show
  // one frame late.
  staff::zoom_gesture(ui, area, state.score_zoom);
  staff::StaffView view = score_staff_view(frame, state, std::move(captions));
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Frame paper = ui::Frame::none();
  paper.fill = theme.dark ? theme.surface : ui::Color32::white();
  staff::StaffAction action;
  paper.show(ui, [&](ui::Ui& inner) {
    // Measured outside the scroll area, so it describes the visible window and not the scrolled
    // content.
    const ui::Rect viewport = ui::Rect::from_min_size(inner.cursor(), inner.available_size());
    ui::ScrollArea::both().id_salt("dvk-score").auto_shrink(false).show(inner, [&](ui::Ui& body) {
      body.style_mut().spacing.item_spacing = {0, 0};
      action = staff::staff_view(body, view, state.staff_follow, frame.session->score().timeline,
                                 viewport, true, nullptr, false);
    });
  });
  return score_hit_of(action);
}

void show_score_view(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                     ActionList& actions) {
  const Project& project = frame.project();
  const std::uint64_t tick = project.clock.tick_at_seconds(frame.playhead_seconds);

  show_note_inspector_row(ui, frame, state, actions);

  const float control_row = ui.style().spacing.interact_size.y;
  // Depends on the height left after the inspector row but before the chord strip is allocated;
  // keyboard_fits subtracts the strip itself, so moving this below the strip would count it twice.
  const bool fits = keyboard_fits(ui.available_size().y, control_row);
  const bool narrow = ui.available_size().x < kNarrowScoreWidth;

  const ui::Rect strip_rect =
      ui::Rect::from_min_size(ui.cursor(), {ui.available_size().x, kChordStripHeight});
  // Reserving the rectangle moves the parent's cursor past it; the child ui then draws inside the
  // reserved area.
  ui.allocate_space(strip_rect.size());
  {
    ui::Ui row = ui.child(strip_rect, ui::Layout::left_to_right(ui::Align::center), "dvk-chords");
    // Passes `fits`, not whether the keyboard is shown, so the options can tell a lack of room
    // from the user's own choice.
    show_chord_strip(row, {&frame, tick, narrow, fits, &actions}, state);
  }

  const bool keyboard_shown = fits && state.keyboard_strip_shown;
  // Holds back a control row and the 44 px keyboard when it is shown: 400 px left with a 24 px row
  // gives the staff 332. The 120 px floor keeps a positive height in a very short window.
  const float score_height = std::max(
      ui.available_size().y - (keyboard_shown ? control_row + kKeyboardHeight : 0.0f), 120.0f);
  std::vector<engrave::StaffCaption> captions;
  if (state.chords_shown) captions = chord_labels(project, frame.session->score().spans);

  const ui::Rect score_rect =
      ui::Rect::from_min_size(ui.cursor(), {ui.available_size().x, score_height});
  ui.allocate_space(score_rect.size());
  std::optional<ScoreHit> hit;
  {
    ui::Ui area = ui.child(score_rect, ui::Layout::top_down(ui::Align::center), "dvk-score-area");
    hit = show_score_area(area, frame, state, std::move(captions));
  }
  // Resolved after the staff has been drawn, so the action goes into the list and the project is
  // not changed here.
  if (hit)
    if (auto action = score_hit_action(project, frame.session->score(), *hit))
      actions.push_back(std::move(*action));

  if (keyboard_shown) show_keyboard_monitor(ui, frame, state, actions);
}

}  // namespace dovrel
