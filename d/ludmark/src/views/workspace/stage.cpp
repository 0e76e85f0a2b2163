/*
 * Draws the stage and turns what its widgets report into view-state changes or queued commands.
 * stage_body runs a frame in a fixed order: overview strip, playhead follow, tool row, then the
 * canvas, with the lanes when they are shown. These steps share one WorkspaceViewState, so a zoom
 * made in the tool row already applies to the canvas drawn after it. with_canvas_view is the
 * bridge between that state and the canvas's remembered gestures. Commands from the canvas and the
 * lanes are also recorded as index ranges, so that a caller can tell them from the rest of the
 * list.
 */
#include "views/workspace/stage.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ludmark/domain/project.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/pitch/canvas/expression_lane.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/shell/canvas_records.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/menus.h"
#include "views/workspace/capture_controls.h"
#include "views/workspace/glyph_button.h"
#include "views/workspace/toolbar_row.h"

namespace ludmark::editor {
namespace {

namespace pk = ostrel::pitch;

// Vertical gap in points. stage_body sets the item spacing to zero, so these explicit gaps are
// what separates the strip, the tool row and the canvas.
constexpr float kStageGap = 6.0f;
constexpr float kToolRowHeight = 28.0f;

// Used in two ways: as the canvas's base id and, extended with "view", as the memory slot of its
// CanvasView. Changing it drops the remembered gestures.
const ui::Id kCanvasId = ui::Id::from("ludmark-canvas");
const ui::Id kWidgetCommandsId = ui::Id::from("ludmark-widget-commands");

// Index ranges into the frame's command list, valid only for the pass whose number is stored
// beside them.
struct WidgetCommands {
  std::uint64_t pass = 0;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// Notes that the commands from `first` on came from the canvas or the lanes.
void note_widget_commands(ui::Context& ctx, std::size_t first, std::size_t last) {
  // The record outlives the pass in context memory, so the first note of a new pass empties it;
  // later notes of the same pass add to it. An empty range is not stored: a selection change, for
  // instance, adds no command and leaves first equal to last.
  WidgetCommands& w = ctx.memory().get_or_insert<WidgetCommands>(kWidgetCommandsId, {});
  if (w.pass != ctx.cumulative_pass_nr()) w = {ctx.cumulative_pass_nr(), {}};
  if (last > first) w.ranges.emplace_back(first, last);
}

// Returns an owned string because callers append key hints to it or move it into a widget.
std::string text(const WorkspaceViewState& v, std::string_view key) {
  return std::string(editor_text(v.language, key));
}

ui::Response glyph(ui::Ui& ui, ostrel::Icon icon, std::string tooltip, bool selected = false) {
  return GlyphButton(icon, std::move(tooltip))
      .size(ostrel::IconButtonSize::Small)
      .selected(selected)
      .show(ui);
}

ui::Response kit_toggle(ui::Ui& ui, std::string label, bool selected,
                        ostrel::Icon icon = ostrel::Icon::None) {
  return ostrel::Button::ghost(std::move(label))
      .size(ostrel::ButtonSize::Small)
      .leading_icon(icon)
      .selected(selected)
      .show(ui);
}

// Resets the time window and the pitch-row height together. Tool, selection and display toggles
// stay as they are.
void reset_view(WorkspaceViewState& v) {
  v.time_view.zoom = 1.0;
  v.time_view.start = 0.0;
  v.pitch_row_height = pk::kDefaultRowHeight;
}

// Row zoom is a CanvasView operation, so it goes through with_canvas_view, which copies the new
// row height back into the view state.
void pitch_zoom(ui::Context& ctx, WorkspaceViewState& v, float factor) {
  with_canvas_view(ctx, v, [&](pk::CanvasView& c) { c.zoom_rows_centred(factor); });
}

// Zoom buttons, pitch-row readout, fit and reset, dropping parts as the width shrinks.
void view_action_group(ui::Ui& ui, WorkspaceViewState& v, double duration,
                       std::span<const pk::CanvasNote> notes) {
  // Measured once, before anything is drawn, so the thresholds tested against it do not shift as
  // buttons use up the row. With 300 points the pitch zoom and the zoom label appear but the pan
  // thumb does not; with 150 only fit, zoom in and zoom out are certain to remain.
  const float a = ui.available_size().x;
  ui::Context& ctx = ui.ctx();
  if (a >= 235.0f) {
    if (glyph(ui, ostrel::Icon::Plus, text(v, "action.zoom_pitch_in") + " (Shift +)").clicked())
      pitch_zoom(ctx, v, kPitchZoomStep);
    const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
    ostrel::text_block(ui, fmt::format("{}px", std::lround(v.pitch_row_height)),
                       {11.0f, "proportional"}, theme.text_muted, INFINITY);
    if (glyph(ui, ostrel::Icon::Minus, text(v, "action.zoom_pitch_out") + " (Shift -)").clicked())
      pitch_zoom(ctx, v, 1.0f / kPitchZoomStep);
  }
  if (a >= 440.0f) pan_thumb(ui, duration, v.time_view);
  if (glyph(ui, ostrel::Icon::Fullscreen, text(v, "action.fit_view") + " (Z)").clicked()) {
    const pk::NoteSelection selection(v.selection.begin(), v.selection.end());
    with_canvas_view(ctx, v, [&](pk::CanvasView& c) { c.fit_notes(notes, selection, duration); });
  }
  if (glyph(ui, ostrel::Icon::ZoomIn, text(v, "action.zoom_in") + " (+)").clicked())
    v.time_view.zoom_about(duration, kTimeZoomButtonStep, 0.5);
  if (a >= 165.0f) {
    // Up to 1.02 the button reads as the fit text instead of a number, so a zoom that is 1 but for
    // rounding shows no factor. At 1.4 it reads "1.4×". A click does the same in both cases: it
    // resets the time window and the row height.
    const std::string label =
        v.time_view.zoom <= 1.02 ? text(v, "action.fit_view") : zoom_label(v.time_view.zoom);
    if (ostrel::Button::ghost(label)
            .size(ostrel::ButtonSize::Small)
            .min_width(48.0f)
            .show(ui)
            .clicked())
      reset_view(v);
  }
  if (glyph(ui, ostrel::Icon::ZoomOut, text(v, "action.zoom_out") + " (-)").clicked())
    v.time_view.zoom_about(duration, 1.0 / kTimeZoomButtonStep, 0.5);
  // Tests the space still left after the buttons, not the width measured at the start, since the
  // legend comes last and must fit in the remainder.
  if (ui.available_size().x >= 106.0f) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
    dynamics_legend(ui, theme.text, theme.dark);
  }
}

// Looks the texts up anew for every canvas input, so a language change shows in the next frame.
// The analysed case is tested first and wins over the file or plugin hint.
pk::CanvasTexts canvas_texts(const WorkspaceViewState& v, bool file_mode, bool analysed) {
  pk::CanvasTexts t;
  t.ruler_caption = text(v, "canvas.pitch_ruler");
  // An analysed take without notes (silence, noise) says so; the invitation to
  // capture or drop a take would read as if nothing had happened.
  t.empty_hint = analysed    ? text(v, "canvas.empty_take")
                 : file_mode ? text(v, "canvas.empty_hint")
                             : text(v, "canvas.empty_hint_plugin");
  t.snap_selected = text(v, "action.snap_selected");
  t.reset_selected = text(v, "action.reset_selected");
  t.split_mid = text(v, "action.split_mid");
  t.glue_selected = text(v, "action.glue_selected");
  t.octave_up = text(v, "action.octave_up");
  t.octave_down = text(v, "action.octave_down");
  t.copy_notes = text(v, "action.copy_notes");
  t.paste_notes = text(v, "action.paste_notes");
  t.delete_notes = text(v, "action.delete_notes");
  t.reanalyze = text(v, "action.reanalyze");
  for (std::size_t i = 0; i < t.lane_names.size(); ++i)
    t.lane_names[i] = text(v, pk::property_lane_key(pk::kPropertyKinds[i]));
  return t;
}

// Reorders the fields into the canvas's frame type, one frame per point. Unvoiced points are kept
// with their flag false rather than dropped, so the count and the times are preserved.
std::vector<pk::PitchFrame> pitch_frames(std::span<const CurvePoint> points) {
  std::vector<pk::PitchFrame> frames;
  frames.reserve(points.size());
  for (const CurvePoint& p : points) frames.push_back({p.voiced != 0, p.midi, p.time});
  return frames;
}

// Entry i belongs to kPropertyKinds[i]; the lane names in canvas_texts follow the same order.
std::array<std::string, 5> lane_labels(const WorkspaceViewState& v) {
  std::array<std::string, 5> labels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string_view key = pk::property_lane_key(pk::kPropertyKinds[i]);
    const std::string_view shown = editor_text(v.language, key);
    // A key without a text reads as itself; the lane then shows its English name.
    labels[i] = shown == key ? std::string(pk::property_lane_name(pk::kPropertyKinds[i]))
                             : std::string(shown);
  }
  return labels;
}

}  // namespace

double stage_duration(const EditorSnapshot& snapshot) {
  if (!snapshot.analysis_present) return 8.0;
  const double d = snapshot.analysis.duration;
  // The finite test must come first: std::max(NaN, 0.5) returns NaN, because a comparison with NaN
  // is false. A duration of 0.2 gives 0.5, and so does an infinite one.
  return std::isfinite(d) ? std::max(d, 0.5) : 0.5;
}

void follow_playhead(const EditorSnapshot& snapshot, WorkspaceViewState& view, double duration) {
  if (!snapshot.playback_running || !view.follow_playhead) return;
  // Example with a duration of 100 and a window of 10 starting at 0: a playhead at 9 is past 8.8,
  // so the view starts at 9 - 1.8 = 7.2. Near the end, a playhead at 99 would ask for 97.2, but
  // the start is held at 90 so that the window does not run past the end.
  const pk::TimeView::Range r = view.time_view.visible_range(duration);
  const double p = snapshot.playhead;
  if (!std::isfinite(p)) return;
  if (p < r.start || p > r.start + 0.88 * r.window)
    view.time_view.start =
        std::min(std::max(duration - r.window, 0.0), std::max(p - 0.18 * r.window, 0.0));
}

bool guide_loaded(const EditorSnapshot& snapshot) {
  // The snapshot's project entry and the project inside it can each be null, and the clip lookup
  // can find nothing; each of these cases counts as no guide.
  if (!snapshot.project || !snapshot.project->project) return false;
  const Clip* clip = snapshot.project->project->find_clip(snapshot.project->clip);
  return clip != nullptr && clip->reference.has_value();
}

void with_canvas_view(ui::Context& ctx, WorkspaceViewState& view,
                      const std::function<void(pk::CanvasView&)>& use) {
  const ui::Id id = kCanvasId.with("view");
  // take removes the entry from memory until the write at the end. Calls must therefore not be
  // nested: an inner call would start from a fresh CanvasView, and the outer write would then
  // replace what it stored.
  pk::CanvasView canvas = ctx.memory().take<pk::CanvasView>(id).value_or(pk::CanvasView::create());
  // The view state overrides the remembered copy on every call, so changes made elsewhere, such as
  // by the zoom buttons or a tool choice, take effect here.
  canvas.time = view.time_view;
  canvas.row_height = view.pitch_row_height;
  canvas.tool = static_cast<std::uint8_t>(view.tool);
  canvas.snap_default = view.snap;
  canvas.ripple_default = view.ripple;
  // Guides need both flags: hiding the references hides the overlay without changing the overlay's
  // own setting.
  canvas.show_guides = view.references_shown && view.show_guide_overlay;
  canvas.show_voices = view.show_harmonies;
  canvas.property_kind = static_cast<std::uint8_t>(view.lane);
  use(canvas);
  // Only the time view and the row height travel back. A change that `use` makes to the tool, the
  // snap or ripple defaults or the display flags is overwritten on the next call.
  view.time_view = canvas.time;
  view.pitch_row_height = canvas.row_height;
  ctx.memory().write(id, std::move(canvas));
}

ToolRowLayout tool_row_layout(float available) {
  // A width that is not finite falls back to 240, the most reduced layout. At 1000 points the view
  // toggles are glyphs and the guide menu is compact, while ripple keeps its text and the note
  // edits menu is shown.
  ToolRowLayout l;
  l.width = std::isfinite(available) ? std::max(available, 240.0f) : 240.0f;
  l.narrow = l.width < 1040.0f;
  l.compact = l.width < 1180.0f;
  l.glyph_ripple = l.width < 960.0f;
  l.note_edits = l.width >= 580.0f;
  return l;
}

std::span<const ToolButton> tool_buttons() {
  // Static storage keeps the returned span valid after the call. The order here is the order of
  // the buttons on screen.
  static constexpr std::array<ToolButton, 8> kButtons{{
      {Tool::Select, "tool.select", "1 / F1", ostrel::Icon::TuningFork},
      {Tool::Draw, "tool.draw", "2 / F2", ostrel::Icon::Pencil},
      {Tool::Formant, "tool.formant", "3 / F3", ostrel::Icon::Levels},
      {Tool::Gain, "tool.gain", "4 / F4", ostrel::Icon::VolumeHigh},
      {Tool::Vibrato, "tool.vibrato", "5 / F5", ostrel::Icon::Activity},
      {Tool::Split, "tool.split", "6 / F6", ostrel::Icon::Scissors},
      {Tool::Warp, "tool.warp", "7 / F7", ostrel::Icon::SlidersHorizontal},
      {Tool::Pan, "tool.pan", "H", ostrel::Icon::Move},
  }};
  return kButtons;
}

std::string tool_tooltip(base::Language language, const ToolButton& button) {
  return fmt::format("{} ({})", editor_text(language, button.key), button.keys);
}

std::string zoom_label(double zoom) {
  // Without this a NaN would fail the comparison below and be printed as text; it reads "1.0×"
  // instead.
  if (!std::isfinite(zoom)) zoom = 1.0;
  return zoom < 10.0 ? fmt::format("{:.1f}\u00D7", zoom) : fmt::format("{:.0f}\u00D7", zoom);
}

void route_canvas_events(const pk::CanvasEvents& events, WorkspaceViewState& view,
                         PendingCommands& commands) {
  // Handled one by one in arrival order, so if a frame holds two selection events the later one
  // decides.
  for (const pk::CanvasEvent& e : events) {
    if (const auto* s = e.get<pk::CanvasEvent::SelectNotes>()) {
      view.selection.assign(s->ids.begin(), s->ids.end());
      // An empty selection clears the current note; the test also keeps front() from being called
      // on an empty vector.
      view.current_note =
          view.selection.empty() ? std::nullopt : std::optional<NoteId>(view.selection.front());
    } else if (const auto* seek = e.get<pk::CanvasEvent::Seek>()) {
      commands.push_back(EditorCommand{command::Seek{seek->time}});
    } else if (const auto* at = e.get<pk::CanvasEvent::LocateAt>()) {
      commands.push_back(EditorCommand{command::SetSecondPosition{at->time}});
    } else if (const auto* range = e.get<pk::CanvasEvent::SetRange>()) {
      // The bounds are sent even when the range is being cleared; the first field tells the two
      // cases apart.
      commands.push_back(
          EditorCommand{command::SetLoopRange{range->set ? 1u : 0u, range->low, range->high}});
    } else if (const auto* audition = e.get<pk::CanvasEvent::AuditionPitch>()) {
      commands.push_back(EditorCommand{command::AuditionPitch{audition->pitch}});
    } else {
      // The fallback for each event kind not named above. A new kind that should change the view
      // state needs its own branch before this one, or it is posted as a canvas edit.
      commands.push_back(EditorCommand{e});
    }
  }
}

void route_lane_events(std::span<const pk::LaneEvent> events, WorkspaceViewState& view,
                       PendingCommands& commands) {
  // Event kinds other than these two are ignored, unlike in route_canvas_events, where the rest
  // are posted.
  for (const pk::LaneEvent& e : events) {
    if (const auto* chosen = e.get<pk::LaneEvent::SelectKind>()) {
      view.lane = static_cast<ExpressionLane>(chosen->kind);
    } else if (const auto* edit = e.get<pk::LaneEvent::SetProperty>()) {
      command::LaneEdit lane;
      lane.lane = edit->kind;
      // `final` marks the edit that ends a gesture, so a drag can give several commands with
      // commit false before the one that commits.
      lane.commit = edit->final;
      for (const pk::NoteValue& v : edit->values) lane.notes.push_back(v.id);
      // One value for every note: the lane sets all the dragged notes alike.
      if (!edit->values.empty()) lane.value = edit->values.front().value;
      commands.push_back(EditorCommand{std::move(lane)});
    }
  }
}

std::vector<std::pair<std::size_t, std::size_t>> take_widget_commands(ui::Context& ctx) {
  // The record is removed even when it is stale. Ranges from another pass are discarded because
  // their indices refer to that pass's command list and could mark the wrong commands in this one.
  std::optional<WidgetCommands> w = ctx.memory().take<WidgetCommands>(kWidgetCommandsId);
  if (!w || w->pass != ctx.cumulative_pass_nr()) return {};
  return std::move(w->ranges);
}

float lane_split_height(float stored) {
  // The finite test keeps NaN away from std::clamp, which would hand it back unchanged. A stored
  // 300 gives 200 and a stored 50 gives 132.
  return std::isfinite(stored) ? std::clamp(stored, kLaneHeightMin, kLaneHeightMax)
                               : kLaneHeightMin;
}

pk::CanvasInput canvas_input(const EditorSnapshot& s, const WorkspaceViewState& v, bool dark) {
  pk::CanvasInput in;
  in.base_id = kCanvasId;
  const AnalysisDisplay& a = s.analysis;
  // The tool row and the lanes use stage_duration too, so the three agree on how long the time
  // axis is.
  in.total = stage_duration(s);
  in.texts = canvas_texts(v, s.host_mode == kFileHostMode, s.analysis_present);
  if (s.analysis_present) {
    // Rates below 8000, zero included, are raised to 8000 before the notes are converted. The
    // lanes and the tool row apply the same floor, so they work on identical notes.
    in.notes = canvas_notes_for_stage(a.notes, std::max(a.sample_rate, 8000u));
    in.frames = pitch_frames(a.original);
    in.corrected_frames = pitch_frames(a.corrected);
    const std::vector<CanvasOverlay> overlays = overlay_records(a.overlays, 0, dark);
    // The overlay's index becomes the voice number, capped at 2: the first three overlays get 0, 1
    // and 2, and a fourth shares 2 with the third.
    for (std::size_t i = 0; i < overlays.size(); ++i)
      for (const VoiceNoteSpan& p : overlays[i].points)
        in.voices.push_back({p.start, p.end, static_cast<float>(p.midi),
                             static_cast<std::uint8_t>(std::min<std::size_t>(i, 2))});
    // Gathers the spans into a single guide track, which is added only if it has segments, so an
    // analysis without spans yields no guide at all.
    pk::GuideTrack guide;
    guide.active = true;
    for (const CanvasSpan& span : span_records(a.spans))
      guide.segments.push_back({span.start, span.end, span.value});
    if (!guide.segments.empty()) in.guides.push_back(std::move(guide));
    for (const WarpHandle& w : a.warp_handles)
      in.warp_markers.push_back({w.number, w.source_seconds, w.render_seconds});
  }
  in.playhead = std::isfinite(s.playhead) ? std::max(s.playhead, 0.0) : 0.0;
  // The bounds are dereferenced here, so present() has to be tested first.
  if (s.loop_enabled && s.loop_region.present())
    in.range = pk::TimeRange{*s.loop_region.start, *s.loop_region.end};
  in.selection = pk::NoteSelection(v.selection.begin(), v.selection.end());
  // The canvas stays editable while a render runs; expression_lanes is stricter and allows edits
  // only when idle.
  in.editable = s.busy == kBusyRendering || s.busy == kBusyIdle;
  in.paste_available = s.notes_copied;
  in.min_height = kCanvasMinHeight;
  return in;
}

void stage_tool_row(ui::Ui& ui, const EditorSnapshot& s, WorkspaceViewState& v,
                    PendingCommands& commands, double duration, bool guide,
                    std::span<const pk::CanvasNote> notes) {
  const ToolRowLayout l = tool_row_layout(ui.available_size().x);
  // The layout width is at least 240 and can exceed the space available, hence the clip below to
  // what the parent may show.
  const ui::Rect rect = ui::Rect::from_min_size(ui.cursor(), {l.width, kToolRowHeight});
  ui::Ui row = ui.child(rect, ui::Layout::left_to_right(ui::Align::center), "pitch-stage-row");
  row.style_mut().spacing.item_spacing.x = 4.0f;
  row.set_clip_rect(rect.intersect(ui.clip_rect()));

  row.push_id("pitch-stage-tools", [&](ui::Ui& scope) {
    ui::Frame frame;
    frame.inner_margin = ui::Margin::same(2.0f);
    frame.show(scope, [&](ui::Ui& framed) {
      framed.horizontal([&](ui::Ui& tools) {
        tools.style_mut().spacing.item_spacing.x = 2.0f;
        // A button is selected when its tool is the active one. With Glue active none is, as it
        // has no button.
        for (const ToolButton& b : tool_buttons())
          if (glyph(tools, b.icon, tool_tooltip(v.language, b), v.tool == b.tool).clicked())
            v.tool = b.tool;
      });
    });
  });
  ostrel::toolbar_divider(row);
  // Both forms yield whether the button was clicked. The glyph takes the tip as its own tooltip;
  // the text button has no tooltip parameter, so the lambda attaches one to the response before
  // reading the click.
  const bool ripple_clicked =
      l.glyph_ripple
          ? glyph(row, ostrel::Icon::FastForward, text(v, "tool.ripple_tip"), v.ripple).clicked()
          : [&] {
              const ui::Response r =
                  kit_toggle(row, text(v, "tool.ripple"), v.ripple, ostrel::Icon::FastForward);
              ui::show_tooltip_text(r, text(v, "tool.ripple_tip"));
              return r.clicked();
            }();
  // Flipped after drawing, so the button shows its new state from the next draw on. The toggles
  // below work the same way.
  if (ripple_clicked) v.ripple = !v.ripple;
  ostrel::toolbar_divider(row);
  if (l.note_edits) {
    note_edits_menu(row, s, v, commands);
    ostrel::toolbar_divider(row);
  }
  const bool wave =
      l.narrow
          ? glyph(row, ostrel::Icon::Waveform, text(v, "view.waveform"), v.waveform_shown).clicked()
          : kit_toggle(row, text(v, "view.waveform"), v.waveform_shown).clicked();
  if (wave) v.waveform_shown = !v.waveform_shown;
  const bool lanes =
      l.narrow
          ? glyph(row, ostrel::Icon::SlidersVertical, text(v, "view.lane"), v.lanes_shown).clicked()
          : kit_toggle(row, text(v, "view.lane"), v.lanes_shown).clicked();
  if (lanes) v.lanes_shown = !v.lanes_shown;
  if (glyph(row, ostrel::Icon::Crosshair, text(v, "view.follow"), v.follow_playhead).clicked())
    v.follow_playhead = !v.follow_playhead;
  // The reference guide menu appears only in file mode.
  if (s.host_mode == kFileHostMode) reference_guide_menu(row, guide, l.compact, v, commands);
  view_actions_frame(row, [&](ui::Ui& group) { view_action_group(group, v, duration, notes); });
  // The row was drawn in a child at a fixed rectangle; this claims that rectangle in the parent,
  // so what follows starts below it.
  ui.allocate_rect(rect, ui::Sense::hover());
}

void pitch_canvas_view(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                       PendingCommands& commands) {
  // Built before the canvas runs, so it holds the selection as it was before this frame's events;
  // those are routed further down.
  const pk::CanvasInput input = canvas_input(snapshot, view, ostrel::Theme::for_ui(ui).dark);
  pk::CanvasResponse response;
  with_canvas_view(ui.ctx(), view, [&](pk::CanvasView& canvas) {
    response = pk::PitchCanvas::show(input, ui, canvas);
  });
  // Must be read before routing: the commands from here to the new size are the ones recorded as
  // the canvas's own.
  const std::size_t first = commands.size();
  route_canvas_events(response.events, view, commands);
  note_widget_commands(ui.ctx(), first, commands.size());
}

void expression_lanes(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                      PendingCommands& commands) {
  const double duration = stage_duration(snapshot);
  // The lanes take their visible range from the same time view as the canvas, which keeps a note's
  // value in line with the note above it.
  const pk::TimeView::Range r = view.time_view.visible_range(duration);
  pk::ExpressionLane lane;
  lane.visible_start = r.start;
  lane.visible_span = r.window;
  lane.labels = lane_labels(view);
  if (snapshot.analysis_present)
    lane.notes = canvas_notes_for_stage(snapshot.analysis.notes,
                                        std::max(snapshot.analysis.sample_rate, 8000u));
  lane.base_id = ui::Id::from("ludmark-expression-lane");
  lane.selection = pk::NoteSelection(view.selection.begin(), view.selection.end());
  lane.key_width = 64.0f;
  lane.kind = static_cast<pk::PropertyKind>(view.lane);
  lane.editable = snapshot.busy == kBusyIdle;
  const std::vector<pk::LaneEvent> events = lane.with_playhead(snapshot.playhead).show(ui);
  const std::size_t first = commands.size();
  route_lane_events(events, view, commands);
  note_widget_commands(ui.ctx(), first, commands.size());
}

void stage_body(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                PendingCommands& commands) {
  // Removes the automatic spacing so that kStageGap alone sets the distances.
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  if (view.waveform_shown) {
    overview_strip(ui, snapshot, view, commands);
    ui.add_space(kStageGap);
  }
  const double duration = stage_duration(snapshot);
  // Runs before the tool row and the canvas are drawn, so both use the window that already follows
  // the playhead.
  follow_playhead(snapshot, view, duration);
  // Taken after the automatic scroll, so the check at the end does not mistake that scroll for the
  // user's. Moves made in the tool row, the canvas or the lanes count; a difference of up to
  // 0.0001 does not.
  const double followed = view.time_view.start;
  const std::vector<pk::CanvasNote> notes =
      snapshot.analysis_present
          ? canvas_notes_for_stage(snapshot.analysis.notes,
                                   std::max(snapshot.analysis.sample_rate, 8000u))
          : std::vector<pk::CanvasNote>{};
  stage_header_frame(ui, [&](ui::Ui& header) {
    stage_tool_row(header, snapshot, view, commands, duration, guide_loaded(snapshot), notes);
  });
  ui.add_space(kStageGap);
  if (view.lanes_shown) {
    const float height = lane_split_height(view.lane_height);
    const ostrel::SplitPane pane = ostrel::SplitPane(ui::Id::from("pitch-stage-lane-split"), 3)
                                       .default_size(height)
                                       .pane_min_sizes(kLaneHeightMin, kCanvasMinHeight);
    const ui::Rect rect = ui::Rect::from_min_size(ui.cursor(), ui.available_size());
    // Starts as the clamped height; whatever the split pane leaves in it is stored below, so a
    // dragged divider keeps its place in later frames.
    float size = height;
    ostrel::show_split_pane(
        ui, pane, rect, size,
        [&](ui::Ui& canvas, ui::Rect) { pitch_canvas_view(canvas, snapshot, view, commands); },
        [&](ui::Ui& lanes, ui::Rect) { expression_lanes(lanes, snapshot, view, commands); });
    ui.allocate_rect(rect, ui::Sense::hover());
    view.lane_height = size;
  } else {
    pitch_canvas_view(ui, snapshot, view, commands);
  }
  // Scrolling or zooming during playback means the user wants to look elsewhere.
  if (snapshot.playback_running && std::fabs(view.time_view.start - followed) > 1e-4)
    view.follow_playhead = false;
}

}  // namespace ludmark::editor
