// The workspace toolbar row and the overview strip.

#include "views/workspace/toolbar_row.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/button.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/components/select.h"
#include "ostrel/state/row_fit.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/title_bar.h"
#include "views/workspace/capture_controls.h"
#include "views/workspace/control_helpers.h"
#include "views/workspace/glyph_button.h"
#include "views/workspace/scale_lock.h"

namespace ludmark::editor {

namespace {

// Shared by the row's own rectangle, the time readout and the meters, so that they stay equally
// tall.
constexpr float kRowHeight = 28.0f;

// Transport requests need a loaded project.
bool transport_enabled(const EditorSnapshot& s) {
  return s.project.has_value();
}

void vertical_separator(ui::Ui& ui) {
  const ui::Rect r = ui.allocate_space({1.0f, 18.0f});
  ui.painter().rect_filled(r, ui::CornerRadius{}, ostrel::Theme::for_ui(ui).border);
}

// Position of a time within a duration, limited to 0..1. The duration must be above zero, which
// overview_geometry guarantees for its callers. An infinite time gives 0, not 1.
float fraction_of(double t, double duration) {
  if (!std::isfinite(t)) return 0.0f;
  return static_cast<float>(std::clamp(t / duration, 0.0, 1.0));
}

}  // namespace

// The classes follow from the raised width, so a non-finite width ends up as the narrowest row of
// 240. A width of 1100 is neither wide nor narrow with spacing 6, 900 is narrow with 4, and 700 is
// narrowest with 3.
ToolbarWidth toolbar_width(float available) {
  ToolbarWidth out;
  out.width = std::isfinite(available) ? std::max(available, 240.0f) : 240.0f;
  out.wide = out.width >= 1180.0f;
  out.narrow = out.width < 1080.0f;
  out.narrowest = out.width < 820.0f;
  out.spacing = out.narrowest ? 3.0f : (out.narrow ? 4.0f : 6.0f);
  return out;
}

// The selection is taken from the snapshot on each call and never stored here. A pick only posts a
// toggle, so the switch shows the new side for good once a later snapshot carries it.
void compare_toggle(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                    bool narrow, PendingCommands& commands) {
  const std::array<ostrel::Segment, 2> segments = {
      ostrel::Segment{std::string(editor_text(language, "transport.original")), ostrel::Icon::None,
                      true},
      ostrel::Segment{std::string(editor_text(language, "transport.edited")), ostrel::Icon::None,
                      true},
  };
  // Segment 0 is the original and segment 1 the edited sound, in the order of the array above.
  const std::size_t before = snapshot.compare_original ? 0 : 1;
  std::size_t selected = before;
  ui::Response r;
  const auto draw = [&](ui::Ui& inner) {
    r = ostrel::SegmentedControl("pitch-toolbar-ab")
            .width(narrow ? 108.0f : 130.0f)
            .show(inner, selected, segments);
  };
  // The same closure draws both cases, so the switch keeps its place and size when no project is
  // loaded and it is disabled.
  if (transport_enabled(snapshot))
    draw(ui);
  else
    ui.add_enabled_ui(false, draw);
  // The command flips the state and does not name a side, so it must be posted only on a real
  // change. Clicking the side already selected posts nothing.
  if (selected != before) commands.push_back(EditorCommand{command::ToggleOriginal{}});
}

// Controls are placed in call order from left to right, so moving a block moves it on screen.
// Nothing is changed directly: the state shown comes from the snapshot and clicks become commands.
void transport_group(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                     bool narrow, bool narrowest, bool show_meters, PendingCommands& commands) {
  const auto t = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  const bool enabled = transport_enabled(snapshot);
  const bool playing = snapshot.playback_running;

  const std::string play_label = playing ? t("transport.pause") : t("transport.play");
  const std::string play_tip = fmt::format("{} (Space)", play_label);
  const ostrel::Icon play_icon = playing ? ostrel::Icon::Pause : ostrel::Icon::Play;
  // The narrowest row has no room for the label (long in several languages): the
  // icon alone, the label in its tooltip.
  const ui::Response play = narrowest ? GlyphButton(play_icon, play_tip)
                                            .style(ostrel::ControlVariant::Primary)
                                            .enabled(enabled)
                                            .show(ui)
                                      : button_enabled(ui, enabled,
                                                       ostrel::Button::primary(play_label)
                                                           .leading_icon(play_icon)
                                                           .min_width(narrow ? 68.0f : 78.0f));
  // The glyph button was given the tooltip text when it was built, so only the labelled button
  // needs it attached here.
  if (!narrowest) ui::show_tooltip_text(play, play_tip);
  // The command depends on the same playing flag as the icon and label, so a click does what the
  // button showed in this frame.
  if (play.clicked())
    commands.push_back(playing ? EditorCommand{command::Pause{}} : EditorCommand{command::Play{}});

  if (GlyphButton(ostrel::Icon::Stop, fmt::format("{} (Enter)", t("transport.stop")))
          .style(ostrel::ControlVariant::Ghost)
          .enabled(enabled)
          .show(ui)
          .clicked())
    commands.push_back(EditorCommand{command::Stop{}});
  if (GlyphButton(ostrel::Icon::Repeat, fmt::format("{} (L)", t("transport.loop")))
          .style(ostrel::ControlVariant::Ghost)
          .selected(snapshot.loop_enabled)
          .enabled(enabled)
          .show(ui)
          .clicked())
    commands.push_back(EditorCommand{command::ToggleLoop{}});

  const bool recording = snapshot.capture.capturing;
  // Host mode 2 gets the microphone button. It is not tied to the enabled flag, so recording can
  // start before a project is loaded.
  if (snapshot.host_mode == 2) {
    bool clicked = false;
    if (recording) {
      clicked = ostrel::Button::danger_subtle(fmt::format("{} {}", t("transport.stop_record"),
                                                          format_clock(snapshot.capture.elapsed)))
                    .leading_icon(ostrel::Icon::Stop)
                    .show(ui)
                    .clicked();
    } else if (narrow) {
      clicked = GlyphButton(ostrel::Icon::Mic, t("transport.record"))
                    .style(ostrel::ControlVariant::Ghost)
                    .show(ui)
                    .clicked();
    } else {
      const ui::Response r =
          ostrel::Button::secondary(t("transport.record")).leading_icon(ostrel::Icon::Mic).show(ui);
      ui::show_tooltip_text(r, t("export.mic_hint"));
      clicked = r.clicked();
    }
    // The stop button, the glyph and the labelled button all post this one command; the handler
    // has to tell start from stop by its own state.
    if (clicked) commands.push_back(EditorCommand{command::RecordMicrophone{}});
  } else {
    capture_controls(ui, snapshot, language, narrow, narrowest, commands);
  }

  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // Without an analysis the readout is given a total length of 0, not a value left in the analysis
  // fields.
  time_readout(ui, theme, snapshot.playhead,
               snapshot.analysis_present ? snapshot.analysis.duration : 0.0, narrow, playing,
               kRowHeight);
  compare_toggle(ui, snapshot, language, narrow, commands);
  if (show_meters) {
    // A recording has a single input level, so both meters show it; otherwise they show the left
    // and right output.
    const float left = recording ? snapshot.capture.level : snapshot.output_left;
    const float right = recording ? snapshot.capture.level : snapshot.output_right;
    level_meters(ui, theme, left, right, recording, kRowHeight);
  }
}

// Entry 0 is taken by "no preset", so the count includes one entry more than there are presets.
// Preset 0 maps to entry 1 and preset 16 to entry 17; a stored index of 17 or more has no entry
// and falls back to 0.
std::size_t vocal_fx_entry(const std::optional<std::uint64_t>& preset) {
  if (!preset || *preset >= kVocalEffectPresetCount - 1) return 0;
  return static_cast<std::size_t>(*preset) + 1;
}

// The inverse of vocal_fx_entry: entry 1 gives preset 0 and entry 17 gives preset 16. Larger
// entries are limited to the last preset, and entry 0 must be handled first because the
// subtraction would wrap below zero.
command::SetVocalFxPreset vocal_fx_pick(std::size_t entry) {
  if (entry == 0) return command::SetVocalFxPreset{};
  return command::SetVocalFxPreset{
      static_cast<std::uint8_t>(std::min<std::size_t>(entry, kVocalEffectPresetCount - 1) - 1)};
}

void vocal_fx_group(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                    bool narrow, PendingCommands& commands) {
  const auto t = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  const bool preset_set = snapshot.vocal_fx_preset.has_value();
  // Bypass has a meaning only once a preset is chosen. Without one the button is disabled and not
  // shown as selected, whatever the enabled flag says.
  const bool bypassed = preset_set && !snapshot.vocal_fx_enabled;
  const std::string tip =
      !preset_set ? t("ty.choose") : (bypassed ? t("ty.bypass") : t("ty.enable"));
  if (GlyphButton(ostrel::Icon::Power, tip)
          .style(ostrel::ControlVariant::Ghost)
          .enabled(preset_set)
          .selected(bypassed)
          .show(ui)
          .clicked())
    commands.push_back(EditorCommand{command::ToggleVocalFxBypass{}});

  std::array<ostrel::SelectOption, kVocalEffectPresetCount> options;
  for (std::size_t i = 0; i < options.size(); ++i)
    options[i] = vocal_effect_preset_option(language, i);
  const std::size_t before = vocal_fx_entry(snapshot.vocal_fx_preset);
  std::size_t entry = before;
  // The select takes the room left in the row up to its class limit, but never less than 60
  // points. In a narrow row, 200 points left give 112, 90 give 90 and 40 give 60.
  const float width = std::max(std::min(ui.available_size().x, narrow ? 112.0f : 148.0f), 60.0f);
  const ui::Response r = ostrel::Select("pitch-plugin-ty-preset")
                             .min_width(width)
                             .popup_width(232.0f)
                             .show_index(ui, entry, options);
  ui::show_tooltip_text(r, t("ty.choose"));
  // Drawing the select every frame posts nothing; a command follows only when it reports a change.
  if (r.changed) commands.push_back(EditorCommand{vocal_fx_pick(entry)});
}

// Chooses a width class, draws the groups with it, then reports how far the content ran past the
// row. The report must come last, since the row's extent is known only after every group is drawn.
void toolbar_row(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                 PendingCommands& commands) {
  ui::Frame frame;
  frame.inner_margin = ui::Margin{12.0f, 12.0f, 6.0f, 6.0f};
  frame.show(ui, [&](ui::Ui& inner) {
    // The width classes are checked against the row as drawn: long labels in some
    // languages need a denser class than the width alone gives.
    ui::Context& ctx = inner.ctx();
    const ui::Id fit_id = ui::Id::from("pitch-toolbar-fit");
    const float available = inner.available_size().x;
    // The class comes from the room the fit helper returns, which may differ from the real width.
    // The id must be the one used for the measurement at the end.
    ToolbarWidth w = toolbar_width(ostrel::row_fit_room(ctx, fit_id, view.language, available));
    // Puts back the width really available, so that the fit room decides only density and spacing
    // and not how long the row is.
    w.width = toolbar_width(available).width;
    const ui::Rect rect = inner.allocate_space({w.width, kRowHeight});
    ui::Ui row = inner.child(rect, ui::Layout::left_to_right(ui::Align::center), "pitch-toolbar");
    row.style_mut().spacing.item_spacing.x = w.spacing;
    transport_group(row, snapshot, view.language, w.narrow, w.narrowest, w.wide, commands);
    vertical_separator(row);
    scale_lock_group(row, snapshot, view, w.narrow, w.narrowest, commands);
    if (snapshot.host_mode != 2) {
      // A nested row of its own keeps the 4 point spacing inside this group and leaves the spacing
      // of the outer row alone.
      row.horizontal([&](ui::Ui& fx) {
        fx.style_mut().spacing.item_spacing.x = 4.0f;
        vocal_fx_group(fx, snapshot, view.language, w.narrow, commands);
      });
    }
    // Ranks the classes by how much they show: 0 narrowest, 1 narrow, 2 the middle class, 3 wide.
    // It relies on narrowest also setting narrow.
    const auto fullness = [](const ToolbarWidth& t) {
      return (t.narrowest ? 0 : 1) + (t.narrow ? 0 : 1) + (t.wide ? 1 : 0);
    };
    // Tells the fit helper at which widths the class would change. With the narrow class drawn, a
    // room of 800 counts as denser and 1100 as fuller. The predicates stay unset at the ends,
    // where no denser or fuller class exists.
    ostrel::RowFitEstimate estimate;
    if (!w.narrowest)
      estimate.denser_at = [&](float room) { return fullness(toolbar_width(room)) < fullness(w); };
    if (!w.wide)
      estimate.fuller_at = [&](float room) { return fullness(toolbar_width(room)) > fullness(w); };
    // The difference is positive when the content passes the right edge of the row and negative
    // when there is room to spare.
    ostrel::row_fit_measured(ctx, fit_id, available, row.min_rect().max.x - rect.max.x, estimate);
  });
}

OverviewGeometry overview_geometry(const EditorSnapshot& snapshot) {
  OverviewGeometry out;
  const double d = snapshot.analysis.duration;
  // Settled first because every fraction below divides by it. Each branch is above zero: 8 without
  // an analysis, 0.25 for a non-finite or very short one.
  out.duration = snapshot.analysis_present ? (std::isfinite(d) ? std::max(d, 0.25) : 0.25) : 8.0;
  out.playhead = fraction_of(snapshot.playhead, out.duration);
  const PlaybackRegion& loop = snapshot.loop_region;
  // Both ends of the region are dereferenced below, so the check for its presence has to come
  // first.
  if (snapshot.loop_enabled && loop.present()) {
    out.loop_shown = true;
    out.loop_start = fraction_of(*loop.start, out.duration);
    const float end =
        std::isfinite(*loop.end) ? static_cast<float>(*loop.end / out.duration) : 0.0f;
    // The end is never left of the start. Over 8 seconds a loop from 2 to 6 gives 0.25 and 0.75,
    // while one from 6 to 4 collapses to an empty range at 0.75, as does a non-finite end.
    out.loop_end = std::min(std::max(end, out.loop_start), 1.0f);
  }
  if (snapshot.overview && !snapshot.overview->empty()) {
    out.upper.reserve(snapshot.overview->size());
    out.lower.reserve(snapshot.overview->size());
    for (const float v : *snapshot.overview) {
      // The sign is dropped, so the outline is symmetric: a sample of -0.4 gives 0.4 above and
      // -0.4 below. Non-finite samples become silence.
      const float m = std::isfinite(v) ? std::fabs(v) : 0.0f;
      out.upper.push_back(m);
      out.lower.push_back(-m);
    }
  } else {
    out.upper.assign(64, 0.0f);
    out.lower.assign(64, 0.0f);
  }
  return out;
}

// Drawing and clicking use the same geometry, so a click lands on the time shown under the
// pointer. The visible window is outlined after the preview is shown, because it needs the content
// rectangle of the response.
void overview_strip(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
                    PendingCommands& commands) {
  const OverviewGeometry g = overview_geometry(snapshot);
  ostrel::studio::WaveformPreview preview(ui.make_id("pitch-overview-wave"), g.upper);
  preview.height(42.0f)
      .title(std::string(editor_text(view.language, "view.waveform")))
      .playhead(g.playhead)
      .style(ostrel::studio::PreviewStyle::Bars);
  if (g.loop_shown) preview.selection(g.loop_start, g.loop_end);
  const ostrel::studio::WaveformPreviewResponse out = preview.show(ui);
  out.response.widget_info(
      [&] { return ostrel::button_info(out.response.enabled, "Waveform preview", false); });

  const ostrel::pitch::TimeView& time = view.time_view;
  // At full view the outline would frame the whole strip and say nothing, so a zoom up to 1.02
  // draws none.
  if (std::isfinite(time.zoom) && time.zoom > 1.02) {
    const auto range = time.visible_range(g.duration);
    const ui::Rect c = out.content_rect;
    // Both ends are limited to the strip. With 400 points for 8 seconds, a window from 2 to 4
    // seconds is outlined from 100 to 200 points.
    const float a = fraction_of(range.start, g.duration);
    const float b = fraction_of(range.start + range.window, g.duration);
    const ui::Rect window{{c.min.x + a * c.width(), c.min.y}, {c.min.x + b * c.width(), c.max.y}};
    ui.painter().rect_stroke(window, ui::CornerRadius::same(3.0f),
                             ui::Stroke{1.0f, ostrel::Theme::for_ui(ui).accent});
  }
  // The pointer position is optional, and the width check keeps the division below away from zero.
  if (out.response.clicked() && out.response.interact_pointer_pos &&
      out.content_rect.width() > 1.0f) {
    const float x = out.response.interact_pointer_pos->x;
    if (std::isfinite(x)) {
      // A click 100 points into a 400 point strip gives 0.25, which is 2 seconds of an 8 second
      // take. Clicks beside the content go to the nearest end.
      const double f =
          std::clamp((x - out.content_rect.min.x) / out.content_rect.width(), 0.0f, 1.0f);
      commands.push_back(EditorCommand{command::Seek{f * g.duration}});
    }
  }
}

}  // namespace ludmark::editor
