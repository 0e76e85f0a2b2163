#include "ostrel/studio/level_meter/stereo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kHoldSeconds = 1.1f;
constexpr float kHighFrom = 0.84f;  // -6 dBFS on the bar

struct PeakHold {
  double expires_at = 0.0;
  float held = 0.0f;
};

}  // namespace

LevelMeter LevelMeter::from_raw(float raw_level, float raw_peak) {
  LevelMeter m;
  m.peak = std::isfinite(raw_peak) ? std::clamp(raw_peak, 0.0f, 1.0f) : 0.0f;
  m.level = std::isfinite(raw_level) ? std::min(m.peak, std::max(raw_level, 0.0f)) : 0.0f;
  m.clipped = std::isfinite(raw_peak) && raw_peak >= 1.0f;
  return m;
}

float meter_db(float value) {
  return 20.0f * std::log10(std::max(value, 0.001f));
}

float meter_position(float db) {
  if (db < -24.0f) return std::max(db + 60.0f, 0.0f) * 0.01f;
  return (std::min(db, 0.0f) + 24.0f) * 0.026666665f + 0.36f;
}

LevelZone peak_zone(float peak) {
  if (!std::isfinite(peak) || peak < 0.5011872f) return LevelZone::Normal;
  return peak < 1.0f ? LevelZone::Hot : LevelZone::Over;
}

ui::Color32 zone_colour(LevelZone zone, const Theme& theme) {
  const ui::Color32 c = zone == LevelZone::Over  ? theme.danger
                        : zone == LevelZone::Hot ? theme.warning
                                                 : theme.success;
  return ensure_contrast(c, theme.surface);
}

std::array<LevelMeter, 2> stereo_meter_channels(float level_left, float level_right,
                                                float peak_left, float peak_right) {
  return {LevelMeter::from_raw(level_left, peak_left),
          LevelMeter::from_raw(level_right, peak_right)};
}

void paint_level_bar(float level, float peak, const ui::Painter& painter, ui::Rect rect,
                     BarOrientation orientation, const Theme& theme) {
  if (!rect.is_finite() || !rect.is_positive()) return;
  const ui::Color32 track = mix_colors(theme.surface, theme.text_muted, 0.21f);
  painter.rect_filled(rect, ui::CornerRadius::same(1.0f), track);
  const ui::Color32 low = mix_colors(theme.success, theme.accent_text, 0.32f);
  const ui::Color32 high = theme.warning;
  const bool vertical = orientation == BarOrientation::Vertical;
  auto segment = [&](float a, float b, ui::Color32 colour) {
    const ui::Rect r = vertical ? ui::Rect{{rect.min.x, rect.max.y - b * rect.height()},
                                           {rect.max.x, rect.max.y - a * rect.height()}}
                                : ui::Rect{{rect.min.x + a * rect.width(), rect.min.y},
                                           {rect.min.x + b * rect.width(), rect.max.y}};
    painter.rect_filled(r, ui::CornerRadius::same(0.0f), colour);
  };
  const float shown = std::isnan(level) ? peak : std::min(level, peak);
  const std::array<std::pair<float, float>, 2> passes{{{peak, 0.54f}, {shown, 1.0f}}};
  for (const auto& [v, strength] : passes) {
    if (!std::isfinite(v) || !(v > 0.001f)) continue;
    const float p = meter_position(meter_db(v));
    segment(0.0f, std::min(p, kHighFrom), mix_colors(track, low, strength));
    if (p > kHighFrom) segment(kHighFrom, p, mix_colors(track, high, strength));
  }
  if (vertical && peak >= 1.0f)
    painter.rect_filled({rect.min, {rect.max.x, rect.min.y + 3.0f}}, ui::CornerRadius::same(0.0f),
                        theme.danger);
}

void paint_stereo_meter(const std::array<LevelMeter, 2>& channels, ui::Ui& ui, ui::Id id,
                        ui::Rect rect, const std::array<std::string_view, 2>& labels) {
  const float w = rect.width();
  const float h = rect.height();
  if (!(w >= 66.0f) || !(h >= 24.0f) || !rect.is_finite() || !ui.is_visible() ||
      !ui.clip_rect().intersects(rect))
    return;
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  const double now = ctx.input().time;

  const ui::FontId label_font{10.5f, std::string(ui::kProportionalFamily)};
  const float label_w = std::max(
      {8.0f, text_width(ctx, labels[0], label_font), text_width(ctx, labels[1], label_font)});
  const float x0 =
      rect.min.x + (std::isnan(label_w) ? 0.2f * w : std::min(0.2f * w, label_w)) + 5.0f;
  const float x1 = rect.max.x - 6.0f;
  const float length = x1 - x0;
  const float t = h >= 32.0f ? 6.0f : 5.0f;

  for (std::size_t i = 0; i < 2; ++i) {
    const LevelMeter& ch = channels[i];
    const float centre = rect.min.y + 5.5f + static_cast<float>(i) * (5.0f + t);
    const float top = centre - t / 2.0f;
    const float bottom = centre + t / 2.0f;
    const ui::Response row = ui.interact({{rect.min.x, top}, {rect.max.x, bottom}},
                                         id.with_index(i), ui::Sense::hover());
    row.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::progress_indicator;
      info.enabled = true;
      info.label = std::string(labels[i]);
      info.value = meter_db(ch.peak);
      return info;
    });
    painter.text({rect.min.x, centre}, {ui::Align::min, ui::Align::center}, labels[i], label_font,
                 theme.text_muted);

    const ui::Id hold_id = id.with_index(i).with("hold");
    PeakHold hold = state::read_or<PeakHold>(ctx, hold_id);
    float shown = ch.peak;
    if (!ui.is_enabled()) {
      hold = {};
    } else if (const double left = hold.expires_at - now;
               ch.peak < hold.held && left > 0.0 && left <= kHoldSeconds) {
      shown = hold.held;
      ctx.request_repaint_after(std::max(left, 0.001));
    } else {
      hold = {now + kHoldSeconds, ch.peak};
    }
    state::write(ctx, hold_id, hold);

    paint_level_bar(ch.level, ch.peak, painter, {{x0, top}, {x1, bottom}},
                    BarOrientation::Horizontal, theme);
    if (shown > 0.001f) {
      float x = x0 + meter_position(meter_db(shown)) * length - 1.5f;
      if (!(x >= x0)) x = x0;
      painter.rect_filled({{x, top}, {x + 1.5f, bottom}}, ui::CornerRadius::same(0.0f),
                          shown >= 1.0f ? theme.danger : theme.text);
    }
    const bool lit = ch.clipped || shown >= 1.0f;
    painter.rect_filled({{rect.max.x - 3.0f, top}, {rect.max.x, bottom}},
                        ui::CornerRadius::same(0.0f),
                        lit ? theme.danger : mix_colors(theme.surface, theme.border, 0.76f));
  }

  if (h < 32.0f) return;
  static constexpr std::array<int, 5> kWide{-48, -24, -12, -6, 0};
  static constexpr std::array<int, 4> kNarrow{-36, -18, -6, 0};
  const ui::FontId scale_font{9.5f, std::string(ui::kMonospaceFamily)};
  auto tick = [&](int value) {
    const float x = x0 + meter_position(static_cast<float>(value)) * length;
    painter.text({x, rect.max.y}, {ui::Align::center, ui::Align::max}, std::to_string(value),
                 scale_font, theme.text_muted);
  };
  if (length >= 132.0f) {
    for (int v : kWide) tick(v);
  } else {
    for (int v : kNarrow) tick(v);
  }
}

}  // namespace ostrel::studio
