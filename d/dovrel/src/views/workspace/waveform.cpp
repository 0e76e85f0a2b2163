/*
 * Draws the timeline pane of the workspace, from top to bottom the waveform or a running job's
 * card, the time ruler and the chord lane, and handles its gestures. show_waveform_view first
 * applies playback follow and the wheel to the piano roll's zoom and scroll, then takes one
 * viewport that all three parts draw with, so they agree within a frame. The lane reports its left
 * and right edges, and the ruler and chords are aligned to them. Seeks, loops and job cancelling
 * go out as actions, while zoom, scroll, the loop anchor and chord editing change the editor state
 * directly.
 */
#include "views/workspace/waveform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "ostrel/components/button.h"
#include "ostrel/components/card.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ostrel/studio/waveform_preview/ruler.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
using ostrel::studio::RollViewport;

constexpr float kRulerHeight = 22;
constexpr float kChordLaneHeight = 24;
constexpr double kWheelZoomStep = 1.18;
// In seconds. A Shift-click without a real drag stays below it and sets no loop.
constexpr double kMinLoop = 0.075;

void push_seek(ActionList& commands, double seconds) {
  WorkspaceAction a;
  a.tag = Tag::Seek;
  a.seconds = seconds;
  commands.push_back(a);
}

// One line of wheel travel zooms by 1.18 and two by about 1.39; a negative `dy` zooms out by the
// same ratio. The clamp to 12 lines limits a single event to a factor of about 7.3. `line` must be
// above zero, which wheel_zoom_filter ensures.
double wheel_factor(float dy, float line) {
  return std::pow(kWheelZoomStep, std::clamp(static_cast<double>(dy) / line, -12.0, 12.0));
}

bool any_button_down(const ui::PointerState& p) {
  return std::any_of(p.down.begin(), p.down.end(), [](bool b) { return b; });
}

// Scroll position that puts `new_start` at the window's left edge.
float scroll_for(double new_start, double d, double span) {
  // Scroll is the share of the hidden time lying left of the window: with d = 20, span = 5 and a
  // new start of 3, it is 3 / 15 = 0.2. Callers must check that d is greater than span, or this
  // divides by zero.
  return static_cast<float>(std::clamp(new_start / (d - span), 0.0, 1.0));
}

void chord_lane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                const ostrel::Theme& theme, const ostrel::Catalog& catalog, float left, float right,
                const RollViewport& view, double duration, ActionList& commands) {
  const Project& project = frame.project();
  const Clock& clock = project.clock;
  const ui::Rect lane =
      ui::Rect({left, ui.cursor().y}, {std::max(right, left), ui.cursor().y + kChordLaneHeight});
  const ui::Response r = ui.allocate_rect(lane, ui::Sense::click_only());
  const ui::Painter painter = ui.painter();
  painter.rect_filled(lane, ui::CornerRadius::same(3), theme.surface);
  const double start = view.view_start, span = view.view_span;
  const double playhead = frame.playhead_seconds;
  const std::uint64_t playhead_tick = clock.tick_at_seconds(playhead);
  const ui::FontId font{12.0f, "proportional"};
  if (project.chords.empty()) {
    const ui::GalleyPtr g = ostrel::layout_single_line(ui.ctx(), catalog.text("harmony.chords"),
                                                       ui::FontId{11.0f, "proportional"});
    painter.galley({lane.min.x + 8, lane.center().y - g->size.y / 2}, g, theme.text_muted);
  }
  const auto x_of = [&](double t) {
    // The clamp puts a chord outside the window at zero width on one edge, and the width test in
    // the loop below then skips it. A chord partly in view is cut at the edge.
    return lane.min.x + static_cast<float>(std::clamp((t - start) / span, 0.0, 1.0)) * lane.width();
  };
  for (const Chord& chord : project.chords) {
    const float x0 = x_of(clock.seconds_at_tick(chord.start));
    const float x1 = x_of(clock.seconds_at_tick(chord.end));
    if (x1 - x0 < 1.5f) continue;
    const bool sounding = playhead_tick >= chord.start && playhead_tick < chord.end;
    const ui::Rect block = ui::Rect({x0 + 0.5f, lane.min.y}, {x1 - 0.5f, lane.max.y});
    painter.rect_filled(block, ui::CornerRadius::same(3),
                        theme.accent.multiply(sounding ? 0.29f : 0.12f));
    // The label starts 4 points in and may use the width less 7, which leaves 3 points free on the
    // right. Narrower blocks show only their colour.
    if (block.width() >= 15) {
      const ostrel::ElidedLine text =
          ostrel::layout_elided(ui.ctx(), chord.label, font, block.width() - 7);
      painter.galley({block.min.x + 4, block.center().y - text.text->size.y / 2}, text.text,
                     theme.text);
    }
  }
  if (start <= playhead && playhead <= start + span) {
    const float x = x_of(playhead);
    painter.line_segment({x, lane.min.y}, {x, lane.max.y}, ui::Stroke{1.0f, theme.accent});
  }
  ui::show_tooltip_text(r, catalog.text("harmony.interact"));

  const std::optional<ui::Vec2> pos =
      r.interact_pointer_pos ? r.interact_pointer_pos : ui.ctx().input().pointer.pos;
  if (!pos || !(r.clicked() || r.clicked_secondary || r.long_touched)) return;
  const float fraction =
      std::clamp((pos->x - lane.min.x) / std::max(lane.width(), 1.0f), 0.0f, 1.0f);
  // The end of the window can lie past the end of the project, so the time is held to the
  // duration.
  const double time = std::min(RollViewport::time_at_fraction(start, span, fraction), duration);
  const std::uint64_t tick = clock.tick_at_seconds(time);
  const Chord* chord = project.chord_at(tick);
  // Tested before the plain click, so that a double click opens the chord editor instead of
  // seeking again.
  if (r.clicked_secondary || r.long_touched || r.double_clicked) {
    // Editing is refused while the frame carries a job, even one whose card is no longer shown,
    // and at or past the project's end. A place with no chord opens the editor with an empty
    // label.
    if (!frame.job && tick < project.end_tick)
      state.chord_edit = ChordEdit{tick, chord != nullptr ? chord->label : std::string()};
  } else if (r.clicked()) {
    // A click on a chord seeks to its start, but not to the left of the window: a chord that began
    // before the visible part seeks to the window's left edge, so the playhead stays in view.
    // Between chords the clicked time itself is used.
    push_seek(commands,
              chord != nullptr ? std::max(clock.seconds_at_tick(chord->start), start) : time);
  }
}

void zoom_overlay(ui::Ui& ui, ui::Rect zone, EditorState& state, double duration,
                  const RollViewport& view, const ostrel::Theme& theme,
                  const ostrel::Catalog& catalog, ostrel::Language language) {
  ui.painter().rect_filled(zone, ui::CornerRadius::same(4), theme.surface);
  ui::Ui row = ui.child(ui::Rect({zone.min.x + 3, zone.min.y}, {zone.max.x - 3, zone.max.y}),
                        ui::Layout::left_to_right(ui::Align::center), "dvk-timeline-zoom");
  row.style_mut().spacing.item_spacing.x = 2;
  const double z = state.piano_roll.zoom;
  // The buttons only write `next`, and the zoom is applied once at the end if it differs. At 2.25
  // the field reads 225 percent, zoom out asks for 1.5 and the percent button for 1.
  double next = z;
  row.add_enabled_ui(z > 1, [&](ui::Ui& u) {
    if (ostrel::IconButton(ostrel::Icon::ZoomOut,
                           std::string(ostrel::kit_text(language, "zoom.out")))
            .size(ostrel::IconButtonSize::Small)
            .show(u)
            .clicked())
      next = z / 1.5;
  });
  // Clamped before the cast, because converting a double outside the integer's range is undefined.
  const auto percent = static_cast<std::uint32_t>(std::clamp(std::round(100 * z), 0.0, 1e9));
  // Text only: with the kit's small-button padding an icon as well would push the zoom-in
  // button out of the 112-point zone.
  const ui::Response fit = ostrel::Button::ghost(ostrel::format_percent(language, percent))
                               .size(ostrel::ButtonSize::Small)
                               .show(row);
  ui::show_tooltip_text(fit, catalog.text("wave.fit"));
  if (fit.clicked()) next = 1;
  // Zooming in stops once 0.4 seconds or less are visible.
  row.add_enabled_ui(view.view_span > 0.4, [&](ui::Ui& u) {
    if (ostrel::IconButton(ostrel::Icon::ZoomIn, std::string(ostrel::kit_text(language, "zoom.in")))
            .size(ostrel::IconButtonSize::Small)
            .show(u)
            .clicked())
      next = 1.5 * z;
  });
  if (next != z) {
    // The buttons zoom about the middle of the window, where the wheel zooms about the pointer.
    // The viewport for this frame is already taken, so a repaint is requested to show the change.
    ostrel::studio::zoom_about(state.piano_roll, duration, next, 0.5);
    ui.ctx().request_repaint();
  }
}

}  // namespace

// Splits the frame's events into those it turns into zoom or scroll and those it leaves, which
// stay in `events` in their old order. Pinch and wheel factors multiply and scroll distances add
// up, so several events in one frame have their combined effect.
WheelZoom wheel_zoom_filter(std::vector<ui::Event>& events, float line_distance,
                            ui::Rect reference) {
  // At least 1, since wheel_factor divides by it.
  const float line = std::isfinite(line_distance) ? std::max(line_distance, 1.0f) : 1.0f;
  WheelZoom out;
  std::vector<ui::Event> kept;
  kept.reserve(events.size());
  for (ui::Event& e : events) {
    if (e.kind == ui::EventKind::zoom && std::isfinite(e.zoom) && e.zoom > 0) {
      out.factor *= e.zoom;
      continue;
    }
    // Only wheel events in the moving phase with a finite delta are taken; the other phases stay
    // for later widgets.
    if (e.kind != ui::EventKind::wheel || e.wheel_phase != ui::WheelPhase::moving ||
        !e.delta.is_finite()) {
      kept.push_back(std::move(e));
      continue;
    }
    ui::Vec2 d = e.delta;
    // Brings the delta to points. A one-line step becomes `line` points, and wheel_factor divides
    // by `line` again, so it zooms by 1.18 whatever the line distance is.
    if (e.wheel_unit == ui::WheelUnit::line) d = d * line;
    if (e.wheel_unit == ui::WheelUnit::page) d = d * reference.height();
    // The order decides: Command zooms even with Shift held, Shift scrolls by both axes, and
    // without either a mainly horizontal move scrolls while the rest, a tie included, zooms.
    if (e.modifiers.command_held())
      out.factor *= wheel_factor(d.y, line);
    else if (e.modifiers.shift)
      out.delta += d.x + d.y;
    else if (std::abs(d.x) > std::abs(d.y))
      out.delta += d.x;
    else
      out.factor *= wheel_factor(d.y, line);
  }
  events = std::move(kept);
  return out;
}

WheelZoom take_wheel_zoom(ui::Ui& ui, float line_distance, ui::Rect reference) {
  ui::InputState& input = ui.ctx().input_mut();
  // During a press or drag the wheel is left alone, and its events stay in the queue.
  if (any_button_down(input.pointer)) return {};
  const std::size_t before = input.events.size();
  const WheelZoom out = wheel_zoom_filter(input.events, line_distance, reference);
  // The filter only removes events, so a changed count means that something was taken.
  if (input.events.size() != before) {
    // What was taken is not scrolled or zoomed again by a later widget.
    input.scroll_delta = {};
    input.consume_zoom();
  }
  return out;
}

bool job_shows_card(const std::optional<JobStatus>& job) {
  return job && job->phase < 5;
}

std::string_view job_status_key(std::uint8_t phase) {
  constexpr std::string_view keys[] = {"status.opening", "status.isolate",   "status.notes",
                                       "status.harmony", "status.preparing", "status.writing"};
  // Phases above 5 share the last text, which also keeps the index inside the array.
  return keys[std::min<std::uint8_t>(phase, 5)];
}

ui::Rect zoom_overlay_zone(ui::Rect lane) {
  // The zone is 26 points high. In a low lane it is centred instead of hung from the top: at the
  // minimum height of 32 it leaves 3 points above and below.
  const float top = lane.height() >= 40 ? lane.min.y + 2 : lane.center().y - 13;
  return ui::Rect::from_min_size({lane.max.x - 112, top}, {112, 26});
}

std::string_view waveform_placeholder_key(const Project& project) {
  return project.notes.empty() ? "file.drop" : "wave.score";
}

std::uint64_t saturating_ms(double seconds) {
  const double ms = seconds * 1000;
  // Written as a negation so that NaN gives 0 as well, like zero and negative times.
  if (!(ms > 0)) return 0;
  // The largest double below 2^64. From here on the result is the integer's maximum, since casting
  // a larger value would be undefined.
  if (ms >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

float waveform_lane_height(float available, float control_height) {
  // What is left after the ruler, the chord lane and two control heights: 200 points with controls
  // of 24 give 200 - 22 - 24 - 48 = 106. Below 32, or if the result is not finite, 32 is used, so
  // a very low pane overflows rather than losing its lane.
  const float h = available - kRulerHeight - kChordLaneHeight - 2 * control_height;
  return std::isfinite(h) ? std::max(h, 32.0f) : 32.0f;
}

namespace {

// The timeline's edges: the ruler and the chord lane line up with them.
struct LaneEdges {
  float left = 0, right = 0;
};

// Wheel zoom about the pointer and wheel scroll, while the pointer is over the pane.
void wheel_navigation(ui::Ui& ui, const ui::Rect& pane, EditorState& state, double duration) {
  const ui::PointerState& pointer = ui.ctx().input().pointer;
  const bool hovered = pointer.pos && pane.contains(*pointer.pos);
  // An open dialog or a drag in the piano roll keeps the wheel from moving the shared view under
  // it.
  if (!hovered || state.any_modal_open() || state.piano_roll.is_interacting()) return;
  const ui::Rect reference = ui::Rect({pane.min.x + 4, pane.min.y}, {pane.max.x - 4, pane.max.y});
  const WheelZoom wheel = take_wheel_zoom(ui, ui::kLineScrollPoints, reference);
  const float width = std::max(reference.width(), 1.0f);
  if (wheel.factor != 1 && std::isfinite(wheel.factor)) {
    const float anchor = std::clamp((pointer.pos->x - reference.min.x) / width, 0.0f, 1.0f);
    ostrel::studio::zoom_about(state.piano_roll, duration, wheel.factor * state.piano_roll.zoom,
                               anchor);
  }
  // Taken again after the zoom, so that the scroll works with the new span. A positive delta moves
  // to earlier times: 80 points in a width of 800 with 10 seconds visible move the window back by
  // 1 second.
  const RollViewport v = state.piano_roll.viewport(duration);
  if (wheel.delta != 0 && v.duration - v.view_span > 0)
    state.piano_roll.scroll =
        scroll_for(v.view_start - wheel.delta / width * v.view_span, v.duration, v.view_span);
}

// While a job runs the lane is a card with the job's progress strip.
LaneEdges show_job_card(ui::Ui& ui, const JobStatus& status, EditorState& state,
                        const ostrel::Catalog& catalog, const ui::Rect& pane, float lane_height,
                        ActionList& commands) {
  LaneEdges edges{pane.min.x, pane.max.x};
  // lane_pointer, which ends a loop drag on release, does not run while the card is shown, so the
  // anchor is dropped here. Otherwise the next press on the lane would continue the old loop.
  state.loop_anchor.active = false;
  const float card_height = std::min(lane_height, 220.0f);
  const ui::Rect card_rect = ui::Rect::from_min_size(ui.cursor(), {pane.width(), card_height});
  ui.allocate_rect(card_rect, ui::Sense::hover());
  ui::Ui cell = ui.child(card_rect, ui::Layout::top_down(), "dvk-wave-card");
  ostrel::Card card;
  card.id_salt = "dvk-wave-card";
  card.min_height = card_height;
  card.padding = 0;
  card.show(cell, nullptr, false, [&](ui::Ui& inner) {
    // Up to 4 points on each side, less in a tiny card so that the strip keeps at least 1 point of
    // width: a width of 5 gives an inset of 2.
    const float inset = std::clamp((inner.available_size().x - 1) / 2, 0.0f, 4.0f);
    const ui::Rect body = ui::Rect::from_min_size(
        inner.cursor(), {inner.available_size().x, std::max(card_height - 2, 31.0f)});
    inner.allocate_rect(body, ui::Sense::hover());
    const ui::Rect strip_rect = ui::Rect({body.min.x + inset, body.center().y - 15.5f},
                                         {body.max.x - inset, body.center().y + 15.5f});
    ui::Ui strip = inner.child(strip_rect, ui::Layout::top_down(), "dvk-wave-progress");
    const bool finite = std::isfinite(status.fraction);
    ostrel::studio::ProgressStrip progress(strip.make_id("analysis"),
                                           std::string(catalog.text(job_status_key(status.phase))));
    // With no progress yet, or a fraction that is not finite, the strip runs as indeterminate
    // instead of standing at 0.
    progress.fraction(finite ? static_cast<float>(std::clamp(status.fraction, 0.0, 1.0)) : 0.0f)
        .indeterminate(!(finite && status.fraction > 0));
    if (status.cancellable) progress.cancel_label(std::string(catalog.text("action.cancel")));
    if (progress.show(strip)) {
      WorkspaceAction a;
      a.tag = Tag::CancelJob;
      commands.push_back(a);
    }
    edges = {body.min.x + inset, body.max.x - inset};
  });
  return edges;
}

// A primary press or drag on the lane seeks; with Shift (or once a loop was
// anchored) it spans a loop from the anchor instead.
void lane_pointer(ui::Ui& ui, const ostrel::studio::WaveformPreviewResponse& out,
                  const ui::Rect& content, const ui::Rect& zone, const RollViewport& view,
                  double duration, EditorState& state, ActionList& commands) {
  const ui::PointerState& pointer = ui.ctx().input().pointer;
  const bool down = any_button_down(pointer);
  // The frame of the release still counts, although no button is down any more, so the final
  // pointer position is used for the seek or loop.
  if ((out.response.pressed || out.response.dragged) &&
      (down || pointer.button_released(ui::PointerButton::primary))) {
    const std::optional<ui::Vec2> origin =
        pointer.press_origin ? pointer.press_origin : pointer.pos;
    // Judged by where the press began, not where the pointer is now: a press on the zoom buttons
    // never seeks, even if it is dragged out of their zone, and a drag from the lane may cross
    // them.
    if (origin && pointer.pos && !zone.contains(*origin)) {
      const float f = std::clamp((pointer.pos->x - content.min.x) / std::max(content.width(), 1.0f),
                                 0.0f, 1.0f);
      const double t =
          std::min(RollViewport::time_at_fraction(view.view_start, view.view_span, f), duration);
      if (ui.ctx().input().modifiers.shift || state.loop_anchor.active) {
        if (!state.loop_anchor.active) state.loop_anchor = {true, t};
        // Dragging left works too: an anchor at 2.0 and the pointer at 1.5 send a loop from 1.5 to
        // 2.0. Each frame of the drag sends the current loop again.
        if (std::abs(t - state.loop_anchor.seconds) >= kMinLoop) {
          WorkspaceAction a;
          a.tag = Tag::SetLoop;
          a.seconds = std::min(t, state.loop_anchor.seconds);
          a.end_seconds = std::max(t, state.loop_anchor.seconds);
          commands.push_back(a);
        }
      } else {
        push_seek(commands, t);
      }
    }
  }
  // Must come last, because the release frame handled above still needs the anchor.
  if (!down) state.loop_anchor.active = false;
}

// The recording's waveform with playhead and loop, its seek, loop, keyboard
// and secondary-drag scroll gestures and the zoom overlay.
LaneEdges show_recording_lane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                              const ostrel::Catalog& catalog, const RollViewport& view,
                              double duration, float lane_height, ActionList& commands) {
  const Session& session = *frame.session;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const double start = view.view_start, span = view.view_span;
  const Track* track = session.first_track();
  const std::span<const float> peaks =
      track != nullptr ? track->levels() : std::span<const float>{};
  // The peaks cover the recording, whose length can differ from the project's. The window below is
  // given in fractions of the recording: with 10 seconds of audio, a view from 5 to 15 seconds
  // becomes 0.5 to 1.5. The floor avoids a division by zero.
  const double audio =
      track != nullptr ? std::max(track->duration_seconds().first, 0.001) : duration;
  ostrel::studio::WaveformPreview preview(ui.make_id("dvk-waveform"), peaks);
  preview.title(std::string(catalog.text("wave.recording")))
      .window(start / audio, (start + span) / audio)
      .height(lane_height);
  const double playhead = frame.playhead_seconds;
  if (start <= playhead && playhead <= start + span)
    preview.playhead(static_cast<float>((playhead - start) / span));
  if (frame.loop.active)
    preview
        .selection(static_cast<float>((frame.loop.start - start) / span),
                   static_cast<float>((frame.loop.end - start) / span))
        .selection_kind(ostrel::studio::SelectionKind::Inclusive);
  const ostrel::studio::WaveformPreviewResponse out = preview.show(ui);
  const ui::Rect lane = out.response.rect;
  // The ruler and the chord lane line up with the drawn timeline, not the scale beside it.
  const ui::Rect content = out.content_rect.is_positive() ? out.content_rect : lane;

  if (peaks.empty()) {
    const ui::GalleyPtr g = ostrel::layout_single_line(
        ui.ctx(), catalog.text(waveform_placeholder_key(session.project())),
        ui::FontId{12.0f, "proportional"});
    ui.painter().galley(lane.center() - g->size * 0.5f, g, theme.text_muted);
  }

  const ui::Rect zone = zoom_overlay_zone(lane);
  lane_pointer(ui, out, content, zone, view, duration, state, commands);

  // A keyboard seek also scrolls the view to the new position, which could otherwise land outside
  // the window.
  if (const auto ms = ostrel::studio::WaveformPreview::keyboard_seek(
          out, ui, saturating_ms(playhead), saturating_ms(duration))) {
    state.piano_roll.follow_playhead(duration, static_cast<double>(*ms) / 1000);
    push_seek(commands, static_cast<double>(*ms) / 1000);
  }

  // The waveform follows the hand: dragging right shows earlier times. The test for hidden time
  // also protects the division in scroll_for.
  if (out.response.dragged_by(ui::PointerButton::secondary) && view.duration - span > 0) {
    state.piano_roll.scroll =
        scroll_for(start - out.response.drag_delta.x / std::max(lane.width(), 1.0f) * span,
                   view.duration, span);
    ui.ctx().request_repaint();
  }

  // Drawn after the waveform so that it lies on top; lane_pointer has already left its zone out.
  zoom_overlay(ui, zone, state, duration, view, theme, catalog, state.language);
  return {content.min.x, content.max.x};
}

}  // namespace

void show_waveform_view(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                        ActionList& commands) {
  if (frame.session == nullptr) return;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  // The floor keeps an empty project from giving a duration of zero, by which later steps would
  // divide.
  const double duration = std::max(frame.session->project().end_seconds(), 0.001);
  const bool job = job_shows_card(frame.job);
  const ui::Rect pane = ui::Rect::from_min_size(ui.cursor(), ui.available_size());

  if (!job) {
    // Following pauses while the user is dragging in the piano roll, so that playback does not
    // pull the view away. Both this and the wheel must come before the viewport is taken, to show
    // in the same frame.
    if (frame.mix.playing && state.score_follow && !state.piano_roll.is_interacting())
      state.piano_roll.follow_playhead(duration, frame.playhead_seconds);
    wheel_navigation(ui, pane, state, duration);
  }

  const RollViewport view = state.piano_roll.viewport(duration);
  const float lane_height = waveform_lane_height(pane.height(), ui.style().spacing.interact_size.y);
  const LaneEdges edges =
      job ? show_job_card(ui, *frame.job, state, catalog, pane, lane_height, commands)
          : show_recording_lane(ui, frame, state, catalog, view, duration, lane_height, commands);

  ui::Ui ruler = ui.child(ui::Rect::from_min_size(ui.cursor(), {pane.width(), kRulerHeight}),
                          ui::Layout::top_down(), "dvk-wave-ruler");
  ostrel::studio::show_waveform_ruler(ruler, edges.left, edges.right,
                                      saturating_ms(view.view_start),
                                      saturating_ms(view.view_start + view.view_span));
  // Reserves the strip the ruler was drawn in, so that the chord lane, which is placed at the
  // cursor, comes below it.
  ui.allocate_rect(ui::Rect::from_min_size(ui.cursor(), {pane.width(), kRulerHeight}),
                   ui::Sense::hover());
  chord_lane(ui, frame, state, theme, catalog, edges.left, edges.right, view, duration, commands);
}

}  // namespace dovrel
