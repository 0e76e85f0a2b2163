// The meters panel's painting and interaction: layout, header, readout rows, trace
// with its reset button, the brass faceplate with its level meters and the stereo
// block.

#include "meters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "meter_blocks.h"
#include "nattle/components/copy.h"
#include "nattle/views/hardware.h"
#include "nattle/views/palette.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/analysis/level_meters.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/instrument/bezel.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using ostrel::studio::AnalysisPanel;
using ostrel::studio::GradientStop;
using ostrel::studio::rgb_hex;

// Bound once at start-up to the shared table; the numbers used with it below are palette slots.
const auto& P = meter_palette();

constexpr float kSideInset = 15.0f;
constexpr float kHeaderHeight = 38.0f;
constexpr float kRowHeight = 22.0f;
// Two points less than the row height, so the interaction areas of the loudness and peak rows
// overlap slightly.
constexpr float kPeakRowOffset = 20.0f;
// Below this height the faceplate is still painted, but without its level meters.
constexpr float kMinMeterHeight = 62.0f;
constexpr float kTallPanel = 555.0f;
constexpr float kStereoGap = 6.0f;
constexpr ui::Color32 kTitleColour = rgb_hex(0xFFE7BE);
constexpr float kNoReading = -100.0f;

struct MetersLayout {
  ui::Rect panel, header, trace, loudness_row, peak_row, faceplate, stereo;
};

MetersLayout meters_layout(ui::Rect rect) {
  MetersLayout l;
  const ui::Rect r{{rect.min.x + kSideInset, rect.min.y}, {rect.max.x - kSideInset, rect.max.y}};
  const float h = r.height(), w = r.width();
  l.panel = r;
  l.header = {r.min, {r.max.x, r.min.y + kHeaderHeight}};
  // The share of the height applies between about 365 and 822 points; outside that range the trace
  // stays at 39 or 88.
  const float trace_height = std::clamp(0.107f * h, 39.0f, 88.0f);
  l.trace = {{r.min.x, l.header.max.y}, {r.max.x - 3.0f, l.header.max.y + trace_height}};
  const float loud_top = l.trace.max.y + 3.0f;
  l.loudness_row = {{r.min.x, loud_top}, {r.max.x, loud_top + kRowHeight}};
  const float peak_top = loud_top + kPeakRowOffset;
  l.peak_row = {{r.min.x, peak_top}, {r.max.x, peak_top + kRowHeight}};
  // The smallest of three limits wins, so the block neither outgrows its width nor takes over 27.5
  // percent of the height. At 300 by 800 the limits are 243, 220 and 239, giving 220.
  const float stereo_height = std::min({0.55f * w + 78.0f, 0.275f * h, 239.0f});
  l.stereo = {{r.min.x, r.max.y - stereo_height}, r.max};
  const float face_top = l.peak_row.max.y + (h < kTallPanel ? 4.0f : 7.0f);
  // On a short panel the bottom edge can lie above the top edge, so the rectangle has to be tested
  // before it is used.
  l.faceplate = {{r.min.x, face_top}, {r.max.x, l.stereo.min.y - kStereoGap}};
  return l;
}

// A colour's red, green and blue at a fraction of their brightness, alpha kept.
ui::Color32 brightness(ui::Color32 c, float f) {
  // The shading call takes the amount to remove, hence the inversion: a fraction of 0.76 passes
  // 0.24.
  return ostrel::shade_color(c, true, 1.0f - f);
}

void pointing_hand(ui::Ui& ui, const ui::Response& r) {
  if (r.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
}

void paint_header(ui::Ui& ui, const MetersLayout& l, std::string_view title) {
  const ui::Painter painter = ui.painter();
  const ui::GalleyPtr g = meter_galley(ui, title, 17.0f, "barlow", kTitleColour);
  const ui::Vec2 c = l.header.center();
  const ui::Vec2 pos{c.x - g->size.x * 0.5f, c.y - g->size.y * 0.5f};
  painter.galley(pos, g);
  // Free width on one side of the centred title. A header of 270 with a title of 70 leaves 100,
  // while a title that nearly fills the header gets no ornament lines.
  const float spare = (l.header.width() - g->size.x) * 0.5f;
  if (!(spare > 18.0f)) return;
  // Three lines on each side, 3 points apart, with the middle one about twice as bright. They stop
  // 6 points short of the text.
  for (int k = -1; k <= 1; ++k) {
    const ui::Color32 colour = ostrel::scale_color(kTitleColour, k == 0 ? 0.92f : 0.46f);
    const float y = c.y + 3.0f * static_cast<float>(k);
    painter.line_segment({l.panel.min.x, y}, {pos.x - 6.0f, y}, {1.0f, colour});
    painter.line_segment({pos.x + g->size.x + 6.0f, y}, {l.panel.max.x, y}, {1.0f, colour});
  }
}

// The horizontal loudness scale from -36 to 0 LUFS with the value's bar and dot.
void paint_loudness_scale(const ui::Painter& painter, ui::Rect scale, float value, bool valid,
                          ui::Color32 value_colour) {
  const float y = scale.center().y;
  painter.line_segment({scale.min.x, y}, {scale.max.x, y}, {1.0f, P[3]});
  // Seven ticks at steps of 6 dB; the one for -18 falls exactly halfway along the scale.
  for (int db = -36; db <= 0; db += 6) {
    const float x = scale.min.x + scale.width() * (36.0f + static_cast<float>(db)) / 36.0f;
    painter.line_segment({x, y - 2.5f}, {x, y + 2.5f}, {1.0f, P[3]});
  }
  // The empty scale stays visible without a reading, and NaN or infinity never reaches the
  // position computed below.
  if (!valid) return;
  // A value of -14 gives 22/36, about 61 percent of the width. Values below -36 or above 0 are
  // pinned to the ends.
  const float x = scale.min.x + scale.width() * std::clamp((36.0f + value) / 36.0f, 0.0f, 1.0f);
  painter.line_segment({scale.min.x, y}, {x, y}, {2.0f, brightness(P[8], 0.76f)});
  // The larger dark disc goes down before the small coloured one, leaving a dark ring that sets
  // the dot off from the bar.
  painter.circle({x, y}, 4.6f, brightness(P[8], 0.19f), {});
  painter.circle({x, y}, 2.35f, value_colour, {});
}

// The click toggles the popup under an id derived from the opener, so the loudness row and the
// trace each have their own menu. The popup call is made whether or not there was a click, since
// an open menu has to be built again in later frames.
void open_target_menu(ui::Ui& ui, const ui::Response& opener, const FrameModel& model,
                      EditorActions& actions) {
  if (opener.clicked()) ui.ctx().toggle_popup(ui::popup_id_of(opener.id));
  ui::menu_popup(ui, opener, [&](ui::Ui& menu) { loudness_target_menu(menu, model, actions); });
}

void show_loudness_row(ui::Ui& ui, const MetersLayout& l, const FrameModel& model,
                       const LoudnessSource& source, EditorActions& actions) {
  const bool adjustable = adjust_level_available(model);
  // The row accepts clicks just while the adjustment is available; otherwise it serves the tooltip
  // alone.
  const ui::Response row = ui.interact(l.loudness_row, ui.make_id("loudness"),
                                       adjustable ? ui::Sense::click_only() : ui::Sense::hover());
  // The same limits as in the readout text, so the bar and dot vanish exactly when the value turns
  // into a dash.
  const bool valid = std::isfinite(source.integrated) && source.integrated > kNoReading;
  ui::Color32 colour = valid ? P[8] : P[6];
  // Keyboard focus highlights the row as hovering does, which shows that it can be activated.
  if (adjustable && (row.hovered || row.has_focus)) colour = P[4];
  // The readout is laid out first because the scale is drawn in the space it leaves free.
  const ui::Rect scale = readout_row(
      ui, l.loudness_row, meter_value_text(model.language, source.integrated), "LUFS", colour);
  paint_loudness_scale(ui.painter(), scale, source.integrated, valid, colour);

  std::string hover = meter_text(model, loudness_source_title(source.kind)) + "    " +
                      components::format_db_value(model.language, source.integrated) + " LUFS";
  if (adjustable) hover += "\n" + meter_text(model, "meters.adjust_level");
  describe_list_item(row, hover, adjustable);
  ui::show_tooltip_text(row, hover);
  if (!adjustable) return;
  pointing_hand(ui, row);
  open_target_menu(ui, row, model, actions);
}

void paint_peak_segments(const ui::Painter& painter, ui::Rect scale, float true_peak) {
  constexpr int kSegments = 19;
  const float y = scale.center().y;
  for (int k = 0; k < kSegments; ++k) {
    // Segment 0 stands for -24 and segment 18 for 0, in steps of 4/3 dB.
    const float level = 24.0f * (static_cast<float>(k) / 18.0f - 1.0f);
    const float x = scale.min.x + scale.width() * (level + 24.0f) / 24.0f;
    ui::Color32 c = P[3];
    // Segments light up to the true peak. At -6 these are segments 0 to 13, since 13 stands for
    // about -6.67 and 14 for about -5.33. Just the last segment lies above -1 and takes the
    // warning colour; a NaN peak lights none.
    if (level <= true_peak) {
      c = level > -1.0f ? P[11] : ostrel::studio::mix(P[9], P[8], static_cast<float>(k) / 18.0f);
    }
    painter.rect_filled({{x - 0.85f, y - 2.5f}, {x + 0.85f, y + 2.5f}}, {}, c);
  }
  // The marker's cut-off lies below the scale's start: a peak between -60 and -24 is held at the
  // left end, while one at or below -60 has no marker. Peaks above 0 stay at the right end.
  if (true_peak > -60.0f) {
    const float t = std::min((true_peak + 24.0f) / 24.0f, 1.0f);
    const float x = scale.min.x + scale.width() * std::max(t, 0.0f);
    painter.rect_filled({{x - 0.675f, y - 4.5f}, {x + 0.675f, y + 4.5f}}, {}, P[4]);
  }
}

void show_peak_row(ui::Ui& ui, const MetersLayout& l, const FrameModel& model,
                   const LoudnessSource& source) {
  const ui::Response row = ui.interact(l.peak_row, ui.make_id("true.peak"), ui::Sense::hover());
  const std::string value = meter_value_text(model.language, source.true_peak);
  const ui::Rect scale =
      readout_row(ui, l.peak_row, value, "dBTP", true_peak_colour(source.true_peak));
  paint_peak_segments(ui.painter(), scale, source.true_peak);
  const std::string hover = meter_text(model, "report.true_peak") + "    " + value + " dBTP";
  describe_progress(row, hover);
  ui::show_tooltip_text(row, hover);
}

// The round reset button in the trace's top-right corner; true when clicked.
bool show_reset_button(ui::Ui& ui, const FrameModel& model, ui::Rect trace) {
  // The clickable square reaches past the trace's corner by 4 points to the right and 3 above.
  // show_trace builds the same rectangle to exclude it from point picking, so the two must change
  // together.
  const ui::Rect hit =
      ui::Rect::from_min_size({trace.max.x - 24.0f, trace.min.y - 3.0f}, {28.0f, 28.0f});
  const ui::Response button = ui.interact(hit, ui.make_id("reset.meters"), ui::Sense::click_only());
  const ui::Painter painter = ui.painter();
  const ui::Vec2 c = hit.center();
  const ui::Color32 mark = button.hovered ? P[8] : P[3];
  painter.circle(c, 9.5f, ostrel::scale_color(P[0], 0.9f), {});
  painter.circle(c, 9.0f, ui::Color32::transparent(), {1.0f, mark});
  // Moves the icon down by one point while the button is held; the circles stay in place.
  const float drop = button.pressed ? 1.0f : 0.0f;
  ostrel::paint_icon(ostrel::Icon::Refresh, painter,
                     ui::Rect::from_min_size({c.x - 6.5f, c.y - 6.5f + drop}, {13.0f, 13.0f}),
                     button.hovered ? P[8] : P[5]);
  pointing_hand(ui, button);
  ui::show_tooltip_text(button, meter_text(model, "meters.reset"));
  return button.clicked();
}

void show_trace(ui::Ui& ui, const MetersLayout& l, const FrameModel& model,
                const LoudnessSource& source, EditorActions& actions) {
  const bool adjustable = adjust_level_available(model);
  const ui::Response trace = ui.interact(l.trace, ui.make_id("loudness.trace"),
                                         adjustable ? ui::Sense::click_only() : ui::Sense::hover());
  const ostrel::studio::LoudnessGraph graph{l.trace, P[3], P[8], P[4]};
  // The reset button's area, needed here before the button itself is shown, because the hovered
  // point has to be known when the graph is painted.
  const ui::Rect hit =
      ui::Rect::from_min_size({l.trace.max.x - 24.0f, l.trace.min.y - 3.0f}, {28.0f, 28.0f});
  std::optional<std::size_t> hovered;
  const auto pointer = ui.ctx().input().pointer.pos;
  // A pointer over the reset button selects no point, so the graph shows no marker beneath the
  // button.
  if (trace.hovered && pointer && !hit.contains(*pointer))
    hovered =
        ostrel::studio::LoudnessGraph::index_at(graph, pointer->x, pointer->y, source.trace.size());
  ostrel::studio::LoudnessGraph::paint(graph, ui.painter(), source.trace, source.integrated,
                                       hovered);
  // Shown after the graph so that the button is painted over the curve. The click is only recorded
  // as an action; nothing is reset here.
  if (show_reset_button(ui, model, l.trace)) {
    actions.push_back(EditorAction::of(EditorActionKind::ResetMeters));
  }
  if (!hovered && !trace.hovered) return;
  ui::show_tooltip_text(trace, trace_hover_text(model, source, hovered));
  if (!adjustable) return;
  pointing_hand(ui, trace);
  open_target_menu(ui, trace, model, actions);
}

void paint_faceplate(const ui::Painter& painter, ui::Rect plate) {
  const GradientStop stops[] = {{0.0f, rgb_hex(0xFFE6AC)},
                                {0.14f, rgb_hex(0xE5B96C)},
                                {0.55f, rgb_hex(0xEACC8B)},
                                {0.88f, rgb_hex(0xD2A35E)},
                                {1.0f, rgb_hex(0xB38143)}};
  ostrel::studio::paint_gradient_rect(painter, plate, false, stops, 4.0f);
  for (const ui::Vec2 c : {ui::Vec2{plate.min.x + 7.0f, plate.min.y + 7.0f},
                           ui::Vec2{plate.max.x - 7.0f, plate.min.y + 7.0f},
                           ui::Vec2{plate.min.x + 7.0f, plate.max.y - 7.0f},
                           ui::Vec2{plate.max.x - 7.0f, plate.max.y - 7.0f}}) {
    // The angle follows from the screw's position, so the slots differ around the plate yet stay
    // still from frame to frame. A centre at (10, 10) gives 1.7 radians.
    const float angle = 0.7f + 0.05f * (c.x + c.y);
    // Half the slot's length; at 2.6 it stays within the screw head's radius of 3.4.
    const ui::Vec2 d{2.6f * std::cos(angle), 2.6f * std::sin(angle)};
    painter.circle(c, 3.4f, rgb_hex(0xA57A3E), {0.8f, rgb_hex(0x6B4A22)});
    painter.line_segment({c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}, {1.0f, rgb_hex(0x4A3218)});
  }
  AnalysisPanel::paint_groove(painter, plate.min.x + 14.0f, plate.max.x - 14.0f,
                              plate.min.y + 3.0f);
}

}  // namespace

// Works from the right edge inwards: unit, a gap of 6, then the value aligned to the right. What
// remains on the left is returned for the caller's scale.
ui::Rect readout_row(ui::Ui& ui, ui::Rect row, std::string_view value, std::string_view unit,
                     ui::Color32 value_colour) {
  const ui::Painter painter = ui.painter();
  const ui::GalleyPtr unit_g = meter_galley(ui, unit, 11.0f, "proportional", P[6]);
  const float cy = row.center().y;
  const float unit_x = row.max.x - unit_g->size.x;
  painter.galley({unit_x, cy - unit_g->size.y * 0.5f}, unit_g);
  const ui::GalleyPtr value_g = meter_galley(ui, value, 11.5f, "proportional", value_colour);
  const float value_right = unit_x - 6.0f;
  painter.galley({value_right - value_g->size.x, cy - value_g->size.y * 0.5f}, value_g);
  // Measuring a fixed sample instead of the current value keeps the scale's right end still as
  // digits change. With a row from 0 to 300 and both texts 30 wide, the value ends at 264 and the
  // scale at 225.
  const float reserved = meter_galley(ui, "-00.0", 11.5f, "proportional", value_colour)->size.x;
  // The lower bound keeps the returned rectangle from turning inside out in a narrow row, at the
  // price of overlapping the value.
  const float right = std::max(value_right - reserved - 9.0f, row.min.x + 12.0f);
  return {row.min, {right, row.max.y}};
}

// A chosen entry closes the menu and queues the request with its target in LUFS as the value.
// Nothing is measured here; the caller receives the request in the actions.
void loudness_target_menu(ui::Ui& ui, const FrameModel& model, EditorActions& actions) {
  for (const float target : kLoudnessTargets) {
    ostrel::MenuItem item = ostrel::menu_item_label(
        components::format_number_localized(model.language, target, 0) + " LUFS");
    item.icon = ostrel::Icon::Gauge;
    if (item.show(ui).clicked()) {
      ui::close_menu(ui.ctx());
      EditorAction action = EditorAction::of(EditorActionKind::MeasureLevel);
      action.value = target;
      actions.push_back(action);
    }
  }
}

// Immediate-mode drawing: the panel is laid out, handled and painted again in each call.
// Backgrounds must precede the content they lie under, so the glass comes first, then the header
// and the plate behind the readouts, then the trace and rows.
EditorActions show_meters(ui::Ui& ui, const FrameModel& model, UiFlags& flags) {
  EditorActions actions;
  const MetersLayout l = meters_layout(ui.max_rect());
  // Chosen once per frame and handed to the header, trace and rows, so that all of them describe
  // the same source.
  const LoudnessSource source = loudness_source(model);
  const ui::Painter painter = ui.painter();
  // Uses the full width without the side inset, unlike the rest of the layout, and ends 6 points
  // below the peak row.
  const ui::Rect glass{{ui.max_rect().min.x, l.header.min.y},
                       {ui.max_rect().max.x, l.peak_row.max.y + 6.0f}};
  AnalysisPanel::paint_glass(ostrel::studio::glass_style(rgb_hex(0x0C1218), 0), painter, glass);
  paint_header(ui, l, meter_text(model, loudness_source_title(source.kind)));
  const ui::Rect readouts = l.trace.union_with(l.peak_row);
  AnalysisPanel::paint_plate(painter,
                             {{readouts.min.x - 6.0f, readouts.min.y - 3.0f},
                              {readouts.max.x + 6.0f, readouts.max.y + 3.0f}},
                             kPlateAccent);
  show_trace(ui, l, model, source, actions);
  show_loudness_row(ui, l, model, source, actions);
  show_peak_row(ui, l, model, source);
  // Skips the plate when a short panel leaves no room between the peak row and the stereo block.
  if (l.faceplate.is_positive()) {
    paint_faceplate(painter, l.faceplate);
    if (l.faceplate.height() >= kMinMeterHeight) show_level_meters(ui, l.faceplate, model);
  }
  // Takes the flags instead of the action list, so a change made in the stereo block does not
  // appear among the returned actions.
  show_stereo_block(ui, l.stereo, model, flags);
  return actions;
}

}  // namespace nattle::views
