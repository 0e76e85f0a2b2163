/*
 * Draws a progress bar that either shows a value or, when busy, a band of light sweeping to and
 * fro, with an optional text line above it. The setters clean their input, and show lays out the
 * text and the bar, describes the bar for accessibility and passes on to paint_progress_bar.
 * Painting keeps the last target, the gliding fill and the sweep's cycle in the context's memory
 * under keys derived from the bar's id. Two bars sharing an id would therefore disturb each
 * other's motion.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <utility>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/animation/cycle.h"
#include "ostrel/components/progress_bar.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "primitives/mesh_rows.h"
#include "ui/containers.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

using ui::Color32;

constexpr float kFillSeconds = 0.2f;
constexpr float kSweepSeconds = 1.9f;
constexpr float kRowHeight = 16.0f;

// One colour of the gradient. Stops must be given in rising order of t, since neighbours are
// joined in the order they are listed.
struct Stop {
  float t;  // 0..1 across the bar
  Color32 colour;
};

// A horizontal gradient over `rect` as one mesh: every stop gives a vertex at the top
// and one at the bottom, neighbouring stops are joined by two triangles.
void paint_gradient_strip(const ui::Painter& painter, ui::Rect rect, std::span<const Stop> stops) {
  detail::RowMesh mesh(static_cast<std::uint32_t>(stops.size()), 2);
  for (float y : {rect.min.y, rect.max.y}) {
    // Vertices go in row by row, the top edge first. Three stops give six vertices and four
    // triangles.
    for (const Stop& s : stops)
      mesh.vertex({rect.min.x + std::clamp(s.t, 0.0f, 1.0f) * rect.width(), y}, s.colour);
    mesh.end_row();
  }
  mesh.paint(painter);
}

ui::FontId proportional(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

// Goes through the setter, so a value given at construction obeys the same range as a later one.
ProgressBar::ProgressBar(std::string id_source, float value) : id_source_(std::move(id_source)) {
  this->value(value);
}

ProgressBar& ProgressBar::value(float value) {
  // NaN is tested first because clamp compares, and every comparison with NaN is false, so it
  // would pass through unchanged.
  value_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  return *this;
}
ProgressBar& ProgressBar::busy(bool busy) {
  busy_ = busy;
  return *this;
}
ProgressBar& ProgressBar::show_percent(bool show) {
  show_percent_ = show;
  return *this;
}
ProgressBar& ProgressBar::label(std::string label) {
  label_ = std::move(label);
  return *this;
}
ProgressBar& ProgressBar::value_text(std::string text) {
  value_text_ = std::move(text);
  return *this;
}
ProgressBar& ProgressBar::height(float height) {
  // Heights are held within 3 to 14, so 20 becomes 14. Infinity and NaN keep the height already
  // set.
  if (std::isfinite(height)) height_ = std::clamp(height, 3.0f, 14.0f);
  return *this;
}
ProgressBar& ProgressBar::tone(BadgeTone tone) {
  tone_ = tone;
  return *this;
}

Color32 progress_tone_color(const Theme& theme, BadgeTone tone) {
  // A bar fills with the accent itself where a badge writes it as text; a tone the kit
  // does not know fills with the accent too.
  const bool accent = tone == BadgeTone::Accent || static_cast<std::uint8_t>(tone) >
                                                       static_cast<std::uint8_t>(BadgeTone::Danger);
  return accent ? theme.accent : badge_tone_color(theme, tone);
}

// A busy bar has no meaningful value, so none is reported, even though the stored one is kept.
std::optional<std::uint32_t> progress_accessible_value(const ProgressBar& progress) {
  if (progress.busy()) return std::nullopt;
  return progress_percent(progress.value());
}

ui::Response ProgressBar::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const Color32 bar_colour = progress_tone_color(theme, tone_);
  const ui::Id id = ui.make_id(id_source_);
  return ui::Frame::none().show(ui, [&](ui::Ui& body) {
    body.style_mut().spacing.item_spacing.y = 5.0f;
    ui::Context& ctx = body.ctx();
    const float width = body.available_size().x;

    // The caller's own text wins over the percentage, and a busy bar shows neither.
    std::optional<std::string> right;
    if (!busy_) {
      if (value_text_)
        right = *value_text_;
      else if (show_percent_)
        right = format_percent(active_language(ctx), progress_percent(value_));
    }
    // With neither a label nor a right-hand text no line is reserved, and the bar is the only
    // thing in the column.
    if (label_ || right) {
      const ui::Rect strip = body.allocate_space({width, kRowHeight});
      const ui::Painter painter = body.painter();
      const float cy = strip.center().y;
      float right_width = 0.0f;
      if (right) {
        const LaidOutText text = layout_single_line(ctx, *right, proportional(11.5f));
        if (text) {
          right_width = text->size.x;
          paint_laid_out_text(painter, {strip.max.x - right_width, cy - text->size.y * 0.5f}, text,
                              theme.text_muted);
        }
      }
      // The right-hand text is measured first and the label takes the rest: a strip of 200 with 30
      // used leaves 200 - 38 = 162. Under 12 the label is dropped, as there would hardly be room
      // for one letter.
      const float room = strip.width() - (right_width + 8.0f);
      if (label_ && room >= 12.0f) {
        const ElidedLine line = layout_elided(ctx, *label_, proportional(12.0f), room);
        if (line.text)
          paint_laid_out_text(painter, {strip.min.x, cy - line.text->size.y * 0.5f}, line.text,
                              theme.text);
      }
    }

    const ui::Rect bar = body.allocate_space({width, height_});
    // The bar reacts to hovering under the id made from the source, the same id that keys its
    // animation below.
    const ui::Response response = body.interact(bar, id, ui::Sense::hover());
    describe(response, [&] {
      return progress_info(
          label_ ? std::string_view(*label_) : std::string_view{},
          value_text_ ? std::optional<std::string_view>(*value_text_) : std::nullopt,
          busy_ ? std::nullopt : std::optional<float>(value_));
    });
    paint_progress_bar(*this, body, bar, id, theme, bar_colour);
  });
}

void paint_progress_bar(const ProgressBar& progress, ui::Ui& ui, ui::Rect rect, ui::Id id,
                        const Theme& theme, Color32 bar_colour) {
  // Besides skipping a bar without area, this keeps the division by the width further down from
  // dividing by zero.
  if (!rect.is_finite() || !rect.is_positive()) return;
  ui::Context& ctx = ui.ctx();
  const bool enabled = ui.is_enabled();
  const ui::Painter painter = ui.painter();
  const Color32 track = mix_colors(theme.surface, theme.border, 0.72f);
  painter.rect_filled(rect, ui::CornerRadius{}, track);

  // A fill that went down, is complete or is not shown as moving jumps; only growth
  // glides.
  const float target = progress.busy() ? 0.0f : progress.value();
  // The previous target is read before the new one is stored, as the other order would hide every
  // change. On the first call the target stands in for the missing value, so it does not count as
  // a drop.
  const ui::Id last_key = key_child(id, keys::kLastTarget);
  const float previous = state::read_or<float>(ctx, last_key, target);
  state::write(ctx, last_key, target);
  // Going from 0.3 to 0.5 glides, while 0.8 to 0.3 or any step to 1 jumps. A busy bar has a target
  // of 0, so the value shown after a busy spell counts as growth.
  const bool jump =
      target < previous || target == 1.0f || progress.busy() || !enabled || theme.reduced_motion;
  const float moving = animate_value(ctx, key_child(id, keys::kFill), target, kFillSeconds,
                                     Easing::EaseOutCubic, jump, false);
  // The fill drawn never runs ahead of the real value, whatever the animation returns.
  const float v = std::clamp(moving, 0.0f, target);

  const Color32 highlight = bar_colour.lerp_to(theme.dark ? Color32::white() : theme.text, 0.3f);
  const ui::Id sweep = key_child(id, keys::kBusy);
  if (!progress.busy()) {
    // The next busy spell sweeps from its start again.
    state::remove<double>(ctx, key_child(sweep, keys::kCycle));
    if (v > 0.0f) {
      // The full colour is reached 10 points before the end, or at 65 % of the fill if that is
      // further along. With a width of 200, a fill of 0.5 puts it at 0.45. At 0.1 the first rule
      // gives 0.05 and the second 0.065, so the ramp stays in proportion on short fills.
      const std::array<Stop, 3> stops{{{0.0f, bar_colour.lerp_to(track, 0.24f)},
                                       {std::max(v - 10.0f / rect.width(), 0.65f * v), bar_colour},
                                       {v, highlight}}};
      paint_gradient_strip(painter, rect, stops);
    }
    return;
  }
  const float p = cycle(kSweepSeconds, ctx, sweep, theme.reduced_motion, enabled);
  // The cosine turns the steady phase p into a there-and-back motion that slows at both ends: 0
  // gives 0, 0.5 gives 1 and 1 gives 0 again. With reduced motion or when disabled the band rests
  // in the middle.
  const float k = enabled && !theme.reduced_motion
                      ? 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * p)
                      : 0.5f;
  // Half the band's width, from 0.1 at the ends of the sweep to 0.19 in the middle.
  const float half = 0.1f + 0.09f * (1.0f - std::abs(2.0f * k - 1.0f));
  // The centre is placed so that the band stays inside the bar. At k = 0 it is 0.1 and the band
  // spans 0 to 0.2; at k = 1 it is 0.9 and the band ends at 1.
  const float m = half + k * (1.0f - 2.0f * half);
  // The outer stops have the track's colour, so the band fades into the bar without an edge.
  const std::array<Stop, 5> stops{{{m - half, track},
                                   {m - 0.4f * half, bar_colour},
                                   {m, highlight},
                                   {m + 0.4f * half, bar_colour},
                                   {m + half, track}}};
  paint_gradient_strip(painter, rect, stops);
}

}  // namespace ostrel
