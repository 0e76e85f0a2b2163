/*
 * Lays out the piano roll's toolbar in one wrapping row and writes the result of its controls
 * straight into PianoRollState. show_toolbar reads the zoom once and gives that value to both the
 * zoom buttons and the time-pan bar, then adds the row height buttons and, where space allows, a
 * velocity legend and a hint. The tool and snap choices appear for an editable roll. A click on
 * the frame button changes no state here: it is returned to the caller, which has to act on it.
 */
#include "ostrel/studio/piano_roll/toolbar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kTrack = 64.0f;  // points: the time-pan track's width

// The song's length over the visible span: a duration of 60 with a span of 15 gives 4, and 1 means
// the whole song is in view.
double effective_zoom(const PianoRollState& state, double duration) {
  const RollViewport v = state.viewport(duration);
  return v.duration / v.view_span;
}

// Text in the toolkit's de-emphasised colour, allocated at its size.
void weak_label(ui::Ui& ui, std::string_view text, const ui::FontId& font) {
  // The infinite wrap width keeps the text on one line, so the galley's width is the full width it
  // needs.
  const ui::GalleyPtr galley = ui.ctx().layout_text(text, font, ui.visuals().weak_text_color,
                                                    std::numeric_limits<float>::infinity());
  if (!galley) return;
  // Taking at least the interaction height lets small text sit centred beside the taller controls.
  const float height = std::max(galley->size.y, ui.style().spacing.interact_size.y);
  const ui::Rect r = ui.allocate_space({galley->size.x, height});
  ui.painter().galley({r.min.x, r.center().y - galley->size.y * 0.5f}, galley);
}

// The room left in the row that the clip rectangle still shows.
float visible_remaining(const ui::Ui& ui) {
  // With the cursor at 300, 500 points available and the clip edge at 600, the result is 300; a
  // cursor past the clip edge gives 0.
  const float x = ui.cursor().x;
  return std::max(0.0f, std::min(x + ui.available_size().x, ui.clip_rect().max.x) - x);
}

}  // namespace

// Label i belongs to the SnapGrid value i. show_tool_and_snap casts between the two, so the order
// and the count must match the enum.
std::vector<std::string> snap_choice_labels(const ui::Ui& ui) {
  std::vector<std::string> out;
  for (int i = 0; i < 8; ++i) out.push_back(snap_label(ui, static_cast<SnapGrid>(i)));
  return out;
}

std::string zoom_label(const ui::Ui& ui, double e) {
  const base::Language language = active_language(ui.ctx());
  // Written as a negation so that a NaN zoom also shows the fit text, along with anything up to
  // 1.02.
  if (!(e > 1.02)) return std::string(kit_text(language, "roll.fit"));
  char buffer[32];
  // One decimal below 10 and none from there on: 2.5 keeps its decimal, 12.4 shows as 12. The
  // decimal sign is adapted to the language afterwards.
  std::snprintf(buffer, sizeof buffer, e < 10.0 ? "%.1f" : "%.0f", e);
  return localize_decimal_separator(language, buffer) + "×";
}

// min_space is the width the controls after the divider need. A value of 238 draws the line only
// when at least 248 points are left; otherwise the row is used up.
void toolbar_separator(ui::Ui& ui, float min_space) {
  if (ui.available_size().x >= min_space + 10.0f) {
    const ui::Rect cell = ui.allocate_space({13.0f, 18.0f});
    if (ui.is_visible() && cell.intersects(ui.clip_rect())) {
      const float x = cell.center().x;
      ui.painter().line_segment({x, cell.min.y + 1.0f}, {x, cell.max.y - 1.0f},
                                {1.0f, Theme::for_ui(ui).border});
    }
    return;
  }
  // What is left of the row, taken by nothing: the next control wraps.
  ui.allocate_space({ui.available_size().x, 0.0f});
}

namespace {

std::string toolbar_text(base::Language language, std::string_view key) {
  return std::string(kit_text(language, key));
}

// The tool choice and the snap grid, for an editable roll.
void show_tool_and_snap(ui::Ui& row, base::Language language, PianoRollState& state) {
  const auto text = [&](std::string_view key) { return toolbar_text(language, key); };
  const std::array<Segment, 2> tools = {Segment{text("roll.select")}, Segment{text("roll.draw")}};
  // Any tool but Draw shows as the first segment. The state is written only when the index moved,
  // so drawing the control alone changes nothing.
  std::size_t chosen = state.tool == Tool::Draw ? 1 : 0;
  const std::size_t before = chosen;
  const ui::Response seg = SegmentedControl("tool").show(row, chosen, tools);
  ui::show_tooltip_text(seg, text("roll.tools"));
  if (chosen != before) state.tool = chosen == 1 ? Tool::Draw : Tool::Select;

  row.add_space(4.0f);
  weak_label(row, text("roll.snap"), ui::FontId{12.0f, std::string(ui::kProportionalFamily)});
  std::vector<SelectOption> options;
  for (std::string& label : snap_choice_labels(row)) {
    SelectOption o;
    o.label = std::move(label);
    options.push_back(std::move(o));
  }
  // A stored value beyond the last label is capped at 7, which keeps the index inside the list;
  // the state keeps its own value until another option is picked.
  std::size_t snap = std::min<std::size_t>(static_cast<std::size_t>(state.snap), 7);
  const std::size_t snap_before = snap;
  const ui::Response pick =
      Select("snap").min_width(104.0f).popup_width(200.0f).show_index(row, snap, options);
  ui::show_tooltip_text(pick, text("roll.snap_hint"));
  if (snap != snap_before) state.snap = static_cast<SnapGrid>(snap);
  toolbar_separator(row, 238.0f);
}

// Zoom out, the zoom readout that resets the view, zoom in and frame the selection;
// true when the frame button was clicked.
bool show_zoom_buttons(ui::Ui& row, base::Language language, PianoRollState& state, double duration,
                       double e, bool can_frame) {
  const auto text = [&](std::string_view key) { return toolbar_text(language, key); };
  // Each step is a factor of 1.5 on the zoom passed in: from 3, zooming out asks for 2 and zooming
  // in for 4.5.
  if (IconButton(Icon::ZoomOut, text("roll.zoom_out")).show(row).clicked())
    zoom_about(state, duration, e / 1.5, 0.5);
  const ui::Response zoom_button = Button::secondary(zoom_label(row, e)).min_width(84.0f).show(row);
  ui::show_tooltip_text(zoom_button, text("roll.reset_zoom"));
  if (zoom_button.clicked()) state.reset_view();
  if (IconButton(Icon::ZoomIn, text("roll.zoom_in")).show(row).clicked())
    zoom_about(state, duration, e * 1.5, 0.5);
  bool frame_clicked = false;
  // The button keeps its place in the row when it is disabled, so the controls after it do not
  // shift as the selection comes and goes.
  row.add_enabled_ui(can_frame, [&](ui::Ui& inner) {
    frame_clicked = IconButton(Icon::Fullscreen, text("roll.frame")).show(inner).clicked();
  });
  return frame_clicked;
}

// The time-pan bar: a 64-point track whose thumb is the visible share of the song.
void show_time_pan(ui::Ui& row, base::Language language, ui::Id widget_id, PianoRollState& state,
                   double e, bool idle, float control_height) {
  // With the whole song in view there is nothing to pan, and during another interaction the bar
  // must not move the view. It then senses hover alone, which still serves the tooltip.
  const bool active = e > 1.001 && idle;
  const ui::Rect cell = row.allocate_space({kTrack, std::max(control_height, 16.0f)});
  const ui::Id pan_id = widget_id.with("time-pan");
  const ui::Response r = row.interact(
      cell, pan_id, active ? ui::Sense{.click = true, .drag = true} : ui::Sense::hover());
  const ui::Vec2 c = cell.center();
  const Theme theme = Theme::for_ui(row);
  const ui::Painter painter = row.painter();
  const ui::Rect track{{c.x - kTrack / 2, c.y - 4.0f}, {c.x + kTrack / 2, c.y + 4.0f}};
  painter.rect(track, ui::CornerRadius::same(4.0f), theme.surface, {1.0f, theme.border});
  // The thumb never gets narrower than 12 points, so it stays easy to grab. Zoom 4 gives a thumb
  // of 16 and a travel of 48; zoom 10 would give 6.4, so it gets 12 and a travel of 52.
  const float w = std::min(kTrack, std::max(12.0f, static_cast<float>(kTrack / e)));
  const float travel = kTrack - w;
  // NaN is caught first because std::clamp would pass it through into the thumb's position.
  const float scroll = std::isnan(state.scroll) ? 0.0f : std::clamp(state.scroll, 0.0f, 1.0f);
  const float left = track.min.x + scroll * travel;
  if (active && r.interact_pointer_pos) {
    const float x = r.interact_pointer_pos->x;
    // The distance from the thumb's left edge to the press is remembered for the rest of the drag,
    // so a grabbed thumb does not jump. A press beside the thumb stores half its width, which
    // centres the thumb under the pointer.
    if (r.press_started)
      row.ctx().memory().write(pan_id, x >= left && x <= left + w ? x - left : w / 2.0f);
    // At zoom 4, a press 44 points into the track and beside the thumb has a grab of 8, so the
    // scroll becomes (44 - 8) / 48 = 0.75. The travel test guards that division.
    if ((r.pressed || r.clicked() || r.dragged) && travel > 0.0f) {
      const float grab = row.ctx().memory().read_or<float>(pan_id, w / 2.0f);
      state.scroll = std::clamp((x - track.min.x - grab) / travel, 0.0f, 1.0f);
    }
  }
  // The scroll is read again because the drag above may have changed it, and the thumb should
  // follow the pointer in the same frame.
  const float shown =
      track.min.x +
      (std::isnan(state.scroll) ? 0.0f : std::clamp(state.scroll, 0.0f, 1.0f)) * travel;
  painter.rect_filled({{shown, c.y - 5.0f}, {shown + w, c.y + 5.0f}}, ui::CornerRadius::same(4.0f),
                      active ? theme.accent : theme.border);
  ui::show_tooltip_text(r, toolbar_text(language, "roll.pan"));
}

// Shorter and taller rows around the row height's readout.
void show_row_height(ui::Ui& row, base::Language language, PianoRollState& state) {
  // The height moves in steps of 2 and is held between kMinRowHeight and kMaxRowHeight, so a click
  // at a limit has no effect.
  if (IconButton(Icon::Minus, toolbar_text(language, "roll.shorter")).show(row).clicked())
    state.row_height = std::clamp(state.row_height - 2.0f, kMinRowHeight, kMaxRowHeight);
  // Only the readout is rounded; the stored height keeps its fraction.
  weak_label(row, std::to_string(static_cast<long>(std::lround(state.row_height))) + "px",
             ui::FontId{12.0f, std::string(ui::kProportionalFamily)});
  if (IconButton(Icon::Plus, toolbar_text(language, "roll.taller")).show(row).clicked())
    state.row_height = std::clamp(state.row_height + 2.0f, kMinRowHeight, kMaxRowHeight);
}

// The velocity colours' legend, pp to ff.
void show_velocity_legend(ui::Ui& row, float control_height) {
  const Theme theme = Theme::for_ui(row);
  row.add_space(6.0f);
  // Each mark is shown by one sample velocity, coloured through velocity_colour, so the legend
  // follows that function and the theme.
  static constexpr std::pair<std::uint8_t, const char*> kLegend[] = {
      {32, "pp"}, {64, "mp"}, {94, "mf"}, {124, "ff"}};
  for (const auto& [velocity, name] : kLegend) {
    const ui::Rect cell = row.allocate_space({8.0f, control_height});
    const ui::Vec2 c = cell.center();
    row.painter().rect_filled({{c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}},
                              ui::CornerRadius::same(2.0f), velocity_colour(velocity, theme.dark));
    weak_label(row, name, ui::FontId{10.0f, std::string(ui::kMonospaceFamily)});
  }
}

// The tool's hint, when the rest of the row holds it.
void show_hint(ui::Ui& row, base::Language language, const PianoRollState& state, bool editable,
               const NoteSelection& selection) {
  const char* hint = "roll.view_hint";
  if (editable && state.tool == Tool::Select)
    hint = selection.is_set() ? "roll.select_hint" : "roll.edit_hint";
  else if (editable && state.tool == Tool::Draw)
    hint = "roll.draw_hint";
  // The gap and one item spacing are taken off before the text is measured, so a hint that passes
  // the test still fits once the gap is added.
  const float room = visible_remaining(row) - 8.0f - row.item_spacing().x;
  if (room <= 0.0f) return;
  const ui::FontId font{12.0f, std::string(ui::kProportionalFamily)};
  const ui::GalleyPtr galley =
      row.ctx().layout_text(kit_text(language, hint), font, row.visuals().weak_text_color,
                            std::numeric_limits<float>::infinity());
  // A hint that is too wide is left out whole, neither wrapped nor cut.
  if (galley && galley->size.x <= room) {
    row.add_space(8.0f);
    weak_label(row, kit_text(language, hint), font);
  }
}

}  // namespace

bool show_toolbar(ui::Ui& ui, ui::Id widget_id, PianoRollState& state, double duration,
                  bool editable, const NoteSelection& selection, bool velocity_colors) {
  const base::Language language = active_language(ui.ctx());
  bool frame_clicked = false;
  ui.horizontal_wrapped([&](ui::Ui& row) {
    // Set before the first control is added, since weak_label takes its height from interact_size.
    ui::Style& style = row.style_mut();
    style.spacing.item_spacing.x = 4.0f;
    style.spacing.interact_size.y = 28.0f;
    const float control_height = 28.0f;
    const bool idle = !state.is_interacting();
    // Taken before the controls run. A zoom click changes the state, but the pan bar in this frame
    // still uses this value.
    const double e = effective_zoom(state, duration);
    if (editable) show_tool_and_snap(row, language, state);
    frame_clicked =
        show_zoom_buttons(row, language, state, duration, e, selection.non_empty() && idle);
    show_time_pan(row, language, widget_id, state, e, idle, control_height);
    toolbar_separator(row, 100.0f);
    show_row_height(row, language, state);
    if (velocity_colors && visible_remaining(row) >= 140.0f)
      show_velocity_legend(row, control_height);
    show_hint(row, language, state, editable, selection);
  });
  return frame_clicked;
}

}  // namespace ostrel::studio
