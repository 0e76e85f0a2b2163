/*
 * Draws two meter displays from the frame model: input and output level bars around a shared
 * decibel scale, and a stereo block with an angle arc, a correlation scale and its value. Both are
 * laid out anew from the rectangle they are given, and both get their text through meter_text and
 * meter_galley. The level meters only show data. The stereo block also acts as a button: a click
 * changes the open stage in the caller's UiFlags, and its hover text is chosen from that same
 * flag.
 */
#include "meter_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/hardware.h"
#include "nattle/views/palette.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/level_meters.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/bezel.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;

// Indexed below both by slot name and by plain number, so the order of the palette's slots matters
// to this code.
const auto& P = meter_palette();

// Must run from the highest level down: paint_scale_marks walks from top to bottom and compares
// each mark with the last one drawn.
constexpr std::array<float, 10> kScaleMarks = {0, -3, -6, -9, -12, -18, -24, -36, -48, -60};
constexpr float kMarkLabelGap = 13.0f;
// A fraction, so the groups move apart as the panel widens: at 200 points they sit 61 points
// either side of the centre.
constexpr float kGroupOffset = 0.305f;  // of the panel width, from its centre
constexpr float kTitleTop = 8.0f, kTitleHeight = 17.0f;
constexpr float kBarsTop = 32.0f, kBarsBottom = 18.0f;
constexpr float kBarWidth = 12.0f, kBarGap = 5.0f;
constexpr ui::Color32 kInkDark = rgb_hex(0x24180F);
constexpr ui::Color32 kInkLight = rgb_hex(0x463425);

constexpr float kStereoTextRow = 18.0f;
constexpr float kStereoScale = 14.0f;
constexpr float kChannelMark = 0.426f;  // of the display width, from its centre
constexpr std::size_t kImageStage = 4;

// The title is a catalog key, not display text; it also goes into the ids of the bars. The peak
// slots index held_peak, left channel first.
struct MeterGroup {
  std::string_view title;
  float side;  // -1 left, +1 right
  ui::Color32 base, top;
  std::array<unsigned, 2> peak_slot;
};

void centred_text(ui::Ui& ui, ui::Vec2 centre, std::string_view s, float size, ui::Color32 colour,
                  std::string_view family = "proportional") {
  const ui::GalleyPtr g = meter_galley(ui, s, size, family, colour);
  ui.painter().galley({centre.x - g->size.x * 0.5f, centre.y - g->size.y * 0.5f}, g);
}

void paint_scale_marks(ui::Ui& ui, ui::Rect bars, float centre) {
  const ui::Painter painter = ui.painter();
  float last_label = -std::numeric_limits<float>::infinity();
  for (const float db : kScaleMarks) {
    const float y = ostrel::studio::meter_level_y(bars, db);
    // Marks too close to the last drawn one are dropped together with their ticks. At heights 40,
    // 48 and 56 the second is skipped (48 < 53) and the third is drawn. The infinite start value
    // lets the first mark through.
    if (y < last_label + kMarkLabelGap) continue;
    last_label = y;
    const int whole = static_cast<int>(db);
    const ui::Color32 ink = whole == 0 || whole == -12 ? kInkDark : kInkLight;
    centred_text(ui, {centre, y}, std::to_string(whole), 10.0f, ink);
    // The marks at -3 and -9 are not multiples of 6 and get the fainter ticks.
    const ui::Color32 tick = ostrel::scale_color(ink, whole % 6 == 0 ? 0.85f : 0.53f);
    painter.line_segment({centre - 17.0f, y}, {centre - 11.0f, y}, {1.0f, tick});
    painter.line_segment({centre + 11.0f, y}, {centre + 17.0f, y}, {1.0f, tick});
  }
}

void show_meter_bar(ui::Ui& ui, ui::Rect bar, const MeterGroup& group, unsigned channel,
                    float level, float peak, const FrameModel& model) {
  const ostrel::studio::SegmentMeter meter{bar, rgb_hex(0x2A2118), group.top, rgb_hex(0xFF9647),
                                           rgb_hex(0xFF4541)};
  ostrel::studio::SegmentMeter::paint(meter, ui.painter(), level, peak, group.base);
  const std::string_view letter = channel == 0 ? "L" : "R";
  centred_text(ui, {bar.center().x, bar.max.y + 9.0f}, letter, 10.0f, kInkDark);
  // Key and channel together give the four bars distinct ids, and using the untranslated key keeps
  // those ids the same in each language.
  const ui::Response r = ui.interact(bar, ui.make_id("meter").with(group.title).with_index(channel),
                                     ui::Sense::hover());
  // Gives the current level, not the held peak, and serves both as the description and as the
  // tooltip.
  const std::string hover = meter_text(model, group.title) + "  " + std::string(letter) + "   " +
                            components::format_db_value(model.language, level) + " dB";
  describe_progress(r, hover);
  ui::show_tooltip_text(r, hover);
}

}  // namespace

ui::GalleyPtr meter_galley(ui::Ui& ui, std::string_view s, float size, std::string_view family,
                           ui::Color32 colour) {
  // The infinite width keeps the text from wrapping, so callers can align it by its measured size.
  return ui.ctx().layout_text(s, ui::FontId{size, std::string(family)}, colour,
                              std::numeric_limits<float>::infinity());
}

std::string meter_text(const FrameModel& model, std::string_view key) {
  return std::string(components::nattle_text(model.language, key));
}

void show_level_meters(ui::Ui& ui, ui::Rect plate, const FrameModel& model) {
  const ui::Rect bars{{plate.min.x, plate.min.y + kBarsTop},
                      {plate.max.x, plate.max.y - kBarsBottom}};
  // The margins take 32 + 18 = 50 points, so a plate no taller than that shows nothing at all, not
  // even the titles.
  if (!bars.is_positive()) return;
  const float centre = plate.center().x;
  // The scale gets the same vertical range as the bars below, which is what keeps marks and levels
  // aligned.
  paint_scale_marks(ui, bars, centre);
  const MeterFrame& m = model.meters;
  const MeterGroup groups[] = {
      {"param.input", -1.0f, rgb_hex(0xCE702C), rgb_hex(0xFFC56D), {0, 1}},
      {"meters.output", 1.0f, rgb_hex(0x1593D0), P[StagePalette::kTeal], {2, 3}},
  };
  // Indexed by group and then channel, so the rows must stay in the order of the groups above.
  const std::array<std::array<float, 2>, 2> levels = {
      std::array<float, 2>{m.input_left, m.input_right}, {m.output_left, m.output_right}};
  for (std::size_t g = 0; g < 2; ++g) {
    const MeterGroup& group = groups[g];
    const float cx = centre + group.side * kGroupOffset * plate.width();
    const ui::Rect title =
        ui::Rect::from_min_size({cx - 28.0f, plate.min.y + kTitleTop}, {56.0f, kTitleHeight});
    ui.painter().rect(title, ui::CornerRadius::same(2.0f), rgb_hex(0xF3DDA8),
                      {0.8f, rgb_hex(0x9C733A)});
    centred_text(ui, title.center(), meter_text(model, group.title), 11.5f, kInkDark);
    for (unsigned ch = 0; ch < 2; ++ch) {
      // The bars sit either side of the group's centre with the gap between them: for a centre of
      // 100 they span 85.5 to 97.5 and 102.5 to 114.5.
      const float x0 = ch == 0 ? cx - kBarGap * 0.5f - kBarWidth : cx + kBarGap * 0.5f;
      const ui::Rect bar{{x0, bars.min.y}, {x0 + kBarWidth, bars.max.y}};
      show_meter_bar(ui, bar, group, ch, levels[g][ch], m.held_peak[group.peak_slot[ch]], model);
    }
  }
}

namespace {

// Starts from a fresh state on each call, so the arc of the original depends on the analysis alone
// and takes nothing from the live state.
ostrel::studio::StereoAngleState original_phase(const SourceAnalysis& analysis) {
  ostrel::studio::StereoAngleState state;
  ostrel::studio::StereoAngleState::update(state, {}, analysis.scope, 0.0f);
  return state;
}

void paint_correlation_scale(const ui::Painter& painter, ui::Rect scale, const StereoSource& s,
                             ui::Color32 value_colour) {
  constexpr int kTicks = 41;
  const float y = scale.center().y;
  // Maps -1 to the left edge, 0 to the middle and 1 to the right edge; on a scale 200 points wide,
  // 0.5 lies 150 points in.
  auto x_of = [&](float v) { return scale.min.x + scale.width() * (v + 1.0f) * 0.5f; };
  for (int i = 0; i < kTicks; ++i) {
    // Steps of 0.05 over 41 ticks reach from -1 to 1. Each tenth is major, at -1, -0.5, 0, 0.5 and
    // 1, and the zero tick takes the positive colour.
    const float v = -1.0f + 0.05f * static_cast<float>(i);
    const bool major = i % 10 == 0;
    const float h = major ? 7.0f : 4.0f;
    const ui::Color32 base = i < 20 ? P[7] : P[8];
    const ui::Color32 c = ostrel::shade_color(base, true, major ? 0.28f : 0.71f);
    painter.line_segment({x_of(v), y - h * 0.5f}, {x_of(v), y + h * 0.5f}, {1.0f, c});
  }
  // Without a usable value only the ticks remain. The finite test is needed because clamping would
  // let a NaN through into the coordinates.
  if (!s.signal || !std::isfinite(s.correlation)) return;
  const float v = std::clamp(s.correlation, -1.0f, 1.0f);
  painter.line_segment({x_of(0.0f), y}, {x_of(v), y},
                       {2.0f, ostrel::scale_color(value_colour, 0.75f)});
  painter.rect_filled({{x_of(v) - 1.05f, y - 4.5f}, {x_of(v) + 1.05f, y + 4.5f}}, {}, value_colour);
}

std::string stereo_hover(const FrameModel& model, const StereoSource& s, std::string_view value,
                         const UiFlags& flags) {
  // Names what a click would lead to, so it must agree with the stage toggle at the end of
  // show_stereo_block.
  const std::string_view hint =
      flags.open_stage == kImageStage ? "meters.spectrum" : "meters.show_stereo_field";
  return meter_text(model, s.original ? "program.original" : "meters.output") + "   \u00B7   " +
         meter_text(model, "meters.correlation") + "   " + std::string(value) + "\n" +
         meter_text(model, hint);
}

}  // namespace

void show_stereo_block(ui::Ui& ui, ui::Rect block, const FrameModel& model, UiFlags& flags) {
  const ui::Painter painter = ui.painter();
  // Called before the early return and whichever source is shown, so it runs each time the block
  // is drawn.
  const ostrel::studio::StereoAngleState live = phase_accumulator(ui, model.meters);
  const auto inner =
      ostrel::studio::paint_circuit_bezel({rgb_hex(0x123A33), rgb_hex(0x05090C)}, painter, block);
  if (!inner) return;
  const StereoSource s = stereo_source(model);
  const ui::Response r =
      ui.interact(block.shrink(5.0f), ui.make_id("field-mode"), ui::Sense::click_only());
  // The rows are stacked from the bottom up: 18 points of text, 14 of scale, and the rest for the
  // arc. An inner height of 120 leaves 88.
  const ui::Rect text_row{{inner->min.x + 4.0f, inner->max.y - kStereoTextRow},
                          {inner->max.x - 4.0f, inner->max.y}};
  const ui::Rect scale{{inner->min.x + 6.0f, text_row.min.y - kStereoScale},
                       {inner->max.x - 6.0f, text_row.min.y}};
  const ui::Rect display{inner->min, {inner->max.x, scale.min.y}};
  // The analysis is dereferenced without a check, so a source marked as original requires the
  // model to have one.
  const auto state = s.original ? original_phase(*model.analysis) : live;
  const ostrel::studio::AngleRamp ramp = {P[8], P[9], P[7]};
  ostrel::studio::paint_angle_arc(state, painter, display, P[3], P[6], ramp);
  for (const float side : {-1.0f, 1.0f})
    centred_text(ui,
                 {display.center().x + side * kChannelMark * display.width(), display.max.y - 7.0f},
                 side < 0 ? "L" : "R", 10.0f, P[6]);

  const ui::Color32 value_colour = s.correlation < 0.0f ? P[7] : P[8];
  paint_correlation_scale(painter, scale, s, value_colour);
  const float size = block.width() < 110.0f ? 12.0f : 13.0f;
  const ui::GalleyPtr label =
      meter_galley(ui, meter_text(model, "meters.correlation"), size, "barlow",
                   r.hovered || r.has_focus ? P[StagePalette::kTeal] : rgb_hex(0x95BCB3));
  painter.galley({text_row.min.x, text_row.center().y - label->size.y * 0.5f}, label);
  // The same test as in paint_correlation_scale, so the number and the bar appear together and a
  // dash stands in when there is no value.
  const std::string value =
      s.signal && std::isfinite(s.correlation)
          ? components::format_number_localized(model.language, s.correlation, 2)
          : "\u2014";
  const ui::GalleyPtr value_g =
      meter_galley(ui, value, 13.0f, "proportional", s.signal ? value_colour : P[6]);
  painter.galley({text_row.max.x - value_g->size.x, text_row.center().y - value_g->size.y * 0.5f},
                 value_g);

  const std::string hover = stereo_hover(model, s, value, flags);
  describe_labelled_button(r, true, hover);
  ui::show_tooltip_text(r, hover);
  if (r.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
  paint_focus_mark(painter, block, r, P[8]);
  // Clicking again returns to the overview, and either way the report is closed. The flags change
  // after the drawing above, so this pass still shows the hint for the earlier stage.
  if (r.clicked()) {
    flags.report_shown = false;
    flags.open_stage = flags.open_stage == kImageStage ? UiFlags::kOverview : kImageStage;
  }
}

}  // namespace nattle::views
