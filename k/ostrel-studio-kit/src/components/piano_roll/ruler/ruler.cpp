/*
 * Draws the ruler above the note grid, with a cell that switches between beats and time and a
 * strip that sets the playhead. time_grid turns the view into a tick spacing and a range of tick
 * indices, and tick_label writes a tick with as much precision as that spacing needs.
 * show_time_ruler handles input first and paints afterwards, so a click on the units cell already
 * shows in the same pass. The new playhead time is handed back to the caller and not applied here.
 */
#include "ostrel/studio/piano_roll/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/saturate.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kBeatSpacing = 58.0f;  // points a beat tick at least needs
constexpr float kTimeSpacing = 74.0f;  // points a time tick at least needs
constexpr float kLabelGap = 8.0f;      // points between two painted labels
constexpr float kLabelInset = 4.0f;    // points inside the strip's ends
constexpr Icon kBeatsIcon = Icon::Metronome;
constexpr Icon kTimeIcon = Icon::Clock;

double seconds_per_beat(double tempo_bpm) {
  return 60.0 / roll_tempo(tempo_bpm);
}

bool is_triplet(SnapGrid snap) {
  return snap == SnapGrid::QuarterTriplet || snap == SnapGrid::EighthTriplet ||
         snap == SnapGrid::SixteenthTriplet;
}

// p × m with p the power of ten at or below x and m the first of 1, 2, 5, 10 that covers it.
double nice(double x) {
  // Needs a positive x. For 0.03, p = 0.01 and r = 3, so m = 5 and the result is 0.05. Zero yields
  // 0 and NaN stays NaN, both of which time_grid replaces with its fallback step.
  const double p = std::pow(10.0, std::floor(std::log10(x)));
  const double r = x / p;
  const double m = r <= 1.0 ? 1.0 : r <= 2.0 ? 2.0 : r <= 5.0 ? 5.0 : 10.0;
  return p * m;
}

std::string fixed(double value, int digits) {
  char buffer[64];
  // The output is bounded by the buffer, so a number of more than 63 characters is cut off.
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

// Round half away from zero; negative and NaN values count as 0.
std::int64_t non_negative_round(double v) {
  return v > 0.0 ? base::saturating_round<std::int64_t>(v) : 0;
}

}  // namespace

TimeGrid time_grid(bool beats, const RollGeometry& geometry, double tempo_bpm, SnapGrid snap) {
  const double width = geometry.grid_rect.width();
  const double span = geometry.view_span;
  TimeGrid grid;
  if (beats) {
    const double spb = seconds_per_beat(tempo_bpm);
    // The smallest step, in beats, that keeps ticks kBeatSpacing apart. A view of 16 beats on 928
    // points gives 16 * 58 / 928 = 1 beat. The max avoids dividing by a zero width.
    const double e = (span / spb) * kBeatSpacing / std::max(width, 1.0);
    double step_beats = 1.0;
    // From one beat upwards triplets no longer matter, and the power-of-two steps below serve for
    // them too.
    if (is_triplet(snap) && e < 1.0) {
      const double g = snap == SnapGrid::QuarterTriplet  ? 2.0 / 3.0
                       : snap == SnapGrid::EighthTriplet ? 1.0 / 3.0
                                                         : 1.0 / 6.0;
      step_beats = 1.0;
      // Takes the first step that is neither finer than the snap grid nor too tight to read. With
      // g = 1/6 and e = 0.25 that is 1/3; with g = 2/3 and e = 0.8 it is 1, since 1/3 is finer
      // than the grid.
      for (double candidate : {g, 1.0 / 3.0, 1.0}) {
        if (candidate >= g && candidate >= e) {
          step_beats = candidate;
          break;
        }
      }
    } else {
      // Rounds up to a power of two: e = 3 has a logarithm of about 1.58, which becomes 2, a tick
      // every 4 beats.
      double exponent = std::ceil(std::log2(e));
      if (!(exponent > -5.0)) exponent = -5.0;  // never finer than 1/32 beat (NaN too)
      step_beats = std::exp2(exponent);
    }
    grid.step = spb * step_beats;
    grid.origin = geometry.beat_origin;
  } else {
    // Seconds per tick at kTimeSpacing: 600 s on 740 points leave room for ten ticks, so 60 s
    // each. The max counts a narrow strip as room for one tick.
    const double e = span / std::max(width / kTimeSpacing, 1.0);
    static constexpr double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    if (e < 1.0) {
      grid.step = nice(e);
    } else {
      grid.step = 0.0;
      for (double s : kSteps) {
        if (s >= e) {
          grid.step = s;
          break;
        }
      }
      // Past the table the 1, 2, 5, 10 pattern goes on in whole hours: e = 10000 s is about 2.78
      // hours and becomes 5 hours, 18000 s.
      if (grid.step == 0.0) grid.step = 3600.0 * nice(e / 3600.0);
    }
    grid.origin = 0.0;
  }
  // A span of zero or a broken tempo gives no sensible spacing: one tick a second.
  if (!(grid.step > 0.0) || !std::isfinite(grid.step)) grid.step = 1.0;
  // Ticks are integer multiples of the step, counted from the origin, and may be negative before
  // it. The 1e-9 keeps a tick lying on a view edge despite rounding: 0.3 / 0.1 comes out just
  // below 3 in doubles, and a plain floor would lose the tick at index 3.
  grid.first =
      base::saturating_ceil<std::int64_t>((geometry.view_start - grid.origin) / grid.step - 1e-9);
  grid.last = base::saturating_floor<std::int64_t>(
      (geometry.view_start + span - grid.origin) / grid.step + 1e-9);
  return grid;
}

std::string tick_label(const TimeGrid& grid, double t, bool beats, double tempo_bpm, SnapGrid snap,
                       base::Language language) {
  if (beats) {
    // Beats count from 1, so the tick at the origin reads "1".
    const double b = (t - grid.origin) / seconds_per_beat(tempo_bpm) + 1.0;
    if (is_triplet(snap)) {
      static constexpr const char* kSixths[] = {"", "+1/6", "+1/3", "+1/2", "+2/3", "+5/6"};
      // Counts in sixths of a beat, which hold thirds and halves alike. For b = 2.3333, n = 14 and
      // the label is "2+1/3".
      const auto n = static_cast<std::uint64_t>(non_negative_round(6.0 * b));
      return std::to_string(n / 6) + kSixths[n % 6];
    }
    // Five decimals write the finest step, 1/32 = 0.03125, exactly. Trimming then turns "1.50000"
    // into "1.5" and "3.00000" into "3". It needs the point to be present, or the zeros of a whole
    // number would go as well.
    std::string text = fixed(b, 5);
    if (text.find('.') != std::string::npos) {
      while (!text.empty() && text.back() == '0') text.pop_back();
      if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return localize_decimal_separator(language, std::move(text));
  }
  // Digits needed to tell neighbouring ticks apart: a step of 0.5 gives 1, 0.05 gives 2, and from
  // one second upwards 0, which selects the minutes form.
  const int digits = static_cast<int>(std::clamp(std::ceil(-std::log10(grid.step)), 0.0, 6.0));
  if (digits > 0) {
    const std::string value = localize_decimal_separator(language, fixed(t, digits));
    return format_template("{value} s", {{"value", value}});
  }
  const std::int64_t whole = non_negative_round(t);
  char buffer[48];
  // Minutes do not roll over into hours: 75 s reads "1:15" and 3600 s reads "60:00".
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(whole / 60),
                static_cast<long long>(whole % 60));
  return buffer;
}

RulerSeek show_time_ruler(ui::Ui& ui, ui::Id widget_id, const Theme& theme,
                          const RollGeometry& geometry, double playhead, PianoRollState& state) {
  ui::Context& ctx = ui.ctx();
  const base::Language language = active_language(ctx);
  const ui::Rect units = geometry.keys_rect;
  const ui::Rect strip = geometry.grid_rect;
  const ui::Rect band = units.union_with(strip);
  const float top = band.min.y;
  const float bottom = band.max.y;
  const float x0 = strip.min.x;
  const float x1 = strip.max.x;
  RulerSeek seek;

  // Units cell: a click flips the units before anything is painted.
  const ui::Response units_response =
      ui.interact(units, widget_id.with("ruler-units"), ui::Sense::click_only());
  if (units_response.clicked()) state.show_beats = !state.show_beats;
  // Looked up after the flip. It names the units the next click would bring, the opposite of the
  // text painted in the cell.
  const std::string_view units_tip =
      kit_text(language, state.show_beats ? "roll.show_time" : "roll.show_beats");
  if (units_response.hovered) {
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(units_response, units_tip);
  }
  describe(units_response, [&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = std::string(units_tip);
    return info;
  });

  // Cue strip: clicks and drags set the playhead.
  const ui::Response cue =
      ui.interact(strip, widget_id.with("time-ruler"), ui::Sense{.click = true, .drag = true});
  if (cue.hovered) {
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(cue, kit_text(language, "roll.cue"));
  }
  if ((cue.clicked() || cue.dragged_by(ui::PointerButton::primary)) && cue.interact_pointer_pos) {
    // A pointer dragged past the strip sticks to its nearer end. A strip of zero width can give 0
    // / 0, and clamp lets NaN through, so that case falls back to the view start below.
    const double f = std::clamp(
        static_cast<double>(cue.interact_pointer_pos->x - x0) / static_cast<double>(x1 - x0), 0.0,
        1.0);
    seek.requested = true;
    seek.time = geometry.view_start + geometry.view_span * (std::isnan(f) ? 0.0 : f);
  }

  const ui::Painter painter = ui.painter().with_clip_rect(band);
  painter.rect_filled(band, {}, theme.surface);
  painter.rect_filled(units, {}, theme.background);
  painter.line_segment({band.min.x, bottom - 0.5f}, {band.max.x, bottom - 0.5f},
                       {1.0f, theme.border});
  painter.line_segment({units.max.x, top}, {units.max.x, bottom}, {1.0f, theme.border});

  const TimeGrid grid = time_grid(state.show_beats, geometry, state.tempo_bpm, state.snap);
  const ui::FontId mono{10.0f, std::string(ui::kMonospaceFamily)};
  std::optional<float> previous_right;
  grid.for_each_tick([&](double t) {
    const float x =
        x0 + static_cast<float>((t - geometry.view_start) / geometry.view_span) * (x1 - x0);
    if (x < x0 - 1.0f || x > x1 + 1.0f) return;
    // The mark is drawn before the label checks, so a tick without room for its text still shows.
    painter.line_segment({x, bottom - 4.5f}, {x, bottom - 0.5f}, {1.0f, theme.border});
    const std::string label =
        tick_label(grid, t, state.show_beats, state.tempo_bpm, state.snap, language);
    const ui::GalleyPtr galley =
        ctx.layout_text(label, mono, theme.text_muted, std::numeric_limits<float>::infinity());
    const float w = galley ? galley->size.x : 0.0f;
    const float right_limit = x1 - w - kLabelInset;
    // A strip too narrow for the label and both insets gets none; past this point the two limits
    // used for left are in order.
    if (x0 + kLabelInset > right_limit) return;
    // Centres the label on its tick but keeps it inside the strip. On a strip from 0 to 300 with a
    // label 20 wide, a tick at 2 starts its label at 4 and a tick at 298 at 276.
    const float left = std::min(right_limit, std::max(x0 + kLabelInset, x - w / 2.0f));
    // Compares with the last label painted, not the last tick, so skipped labels free their room
    // for later ones.
    if (previous_right && left < *previous_right + kLabelGap) return;
    painter.galley({left, top + 2.0f}, galley);
    previous_right = left + w;
  });

  if (cue.hovered) {
    if (const auto& pos = ctx.input().pointer.pos) {
      // The input position is in screen coordinates, while the strip is in those of the layer.
      const float px = ctx.layer_transform(ui.layer_id()).invert(*pos).x;
      painter.line_segment({px, bottom - 7.5f}, {px, bottom - 0.5f}, {1.0f, theme.text});
    }
  }
  // Uses the playhead passed in, so a seek made in this pass does not move the marker yet. Outside
  // the view nothing is drawn.
  if (geometry.view_start <= playhead && playhead <= geometry.view_start + geometry.view_span) {
    const float x = std::clamp(
        x0 + static_cast<float>((playhead - geometry.view_start) / geometry.view_span) * (x1 - x0),
        x0, x1);
    painter.polygon({{x - 4.5f, bottom - 7.0f}, {x + 4.5f, bottom - 7.0f}, {x, bottom - 0.5f}},
                    theme.accent, {});
  }

  const bool lit = units_response.hovered || units_response.has_focus;
  const ui::Color32 ink = lit ? theme.text : theme.text_muted;
  const float middle = (top + bottom) * 0.5f;
  painter.text({band.min.x + 6.0f, middle}, {ui::Align::min, ui::Align::center},
               kit_text(language, state.show_beats ? "roll.beats" : "roll.time"),
               ui::FontId{10.0f, std::string(ui::kProportionalFamily)}, ink);
  const ui::Vec2 icon_centre{units.max.x - 7.0f, middle};
  paint_icon(state.show_beats ? kBeatsIcon : kTimeIcon, painter,
             {icon_centre - ui::Vec2{5.0f, 5.0f}, icon_centre + ui::Vec2{5.0f, 5.0f}}, ink);
  return seek;
}

}  // namespace ostrel::studio
