/*
 * Shows a waveform preview as bars or as an envelope, with an optional selection and playhead, and
 * turns pointer input into a seek. The chained setters keep the stored fractions finite and
 * ordered, so show can use them unchecked. show allocates, handles input before it decides whether
 * to paint, then layers background, selection, centre line, waveform and playhead. It is const: a
 * seek is returned to the caller, not stored.
 */
#include "ostrel/studio/waveform_preview/widget.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/seek_keys.h"
#include "ostrel/studio/waveform_preview/envelope.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using ui::Color32;

constexpr float kRadius = 9.0f;

// The thin peak bars: one per 2.5 points, the played or selected ones highlighted.
void paint_bars(const WaveformPreview& preview, const ui::Painter& painter, ui::Rect content,
                const Theme& theme) {
  const std::span<const float> samples = preview.samples();
  const float width = content.width();
  if (samples.empty() || !(width > 4.0f)) return;
  // A width of 101 points gives 40 bars, and the pitch stretches to 2.525 points so that they fill
  // the content exactly.
  const std::size_t count =
      std::max<std::size_t>(base::saturating_floor<std::size_t>(width / 2.5f), 1);
  const float pitch = width / static_cast<float>(count);
  const float scale = std::max(content.height() * 0.5f - 3.0f, 2.0f);
  const float cy = content.center().y;
  const double start = preview.window_start();
  const double span = preview.window_end() - start;
  const std::size_t n = samples.size();
  const double nd = static_cast<double>(n);
  const double cd = static_cast<double>(count);
  const Color32 played =
      theme.dark ? mix_colors(theme.accent_text, theme.accent, 0.32f) : theme.accent_text;
  // Only the alpha is reduced. With premultiplied colour the halo therefore adds light more than
  // it covers what lies below.
  const Color32 glow = Color32::from_rgba_premultiplied(
      played.r, played.g, played.b,
      static_cast<std::uint8_t>(std::lround(static_cast<float>(played.a) * 0.18f)));

  for (std::size_t j = 0; j < count; ++j) {
    const double jd = static_cast<double>(j);
    // The sample range has at least one entry and stays inside the span. With 10 samples and 40
    // bars, bars 0 to 3 all read sample 0. Where the window runs past the data, the last sample
    // repeats.
    const std::size_t a =
        std::min(base::saturating_floor<std::size_t>((start + jd / cd * span) * nd), n - 1);
    const std::size_t b = std::min(
        std::max(base::saturating_floor<std::size_t>((start + (jd + 1.0) / cd * span) * nd), a + 1),
        n);
    float value = 0.0f;
    for (std::size_t i = a; i < b; ++i)
      if (std::isfinite(samples[i])) value = std::max(value, std::min(std::fabs(samples[i]), 1.0f));
    // Silence still leaves a short bar, 2.4 points high.
    const float half = std::max(value * scale, 1.2f);

    // The bar's middle as a fraction of the content width. Selection and playhead are compared
    // with it directly, so they are fractions of what is shown, not of the whole sample data.
    const float c = static_cast<float>((jd + 0.5) / cd);
    bool highlighted = false;
    // The two kinds differ just when a bar's middle lies exactly on the end: with 10 bars, bar 4
    // at 0.45 belongs to an inclusive selection ending at 0.45 and not to an exclusive one.
    switch (preview.selection_kind()) {
      case SelectionKind::Inclusive:
        highlighted = c >= preview.selection_start() && c <= preview.selection_end();
        break;
      case SelectionKind::Exclusive:
        highlighted = c >= preview.selection_start() && c < preview.selection_end();
        break;
      case SelectionKind::None:
        break;
    }
    highlighted = highlighted || (preview.show_playhead() && c <= preview.playhead());
    const Color32 colour = highlighted ? played : theme.text_muted;
    const float x = content.min.x + pitch * (static_cast<float>(j) + 0.5f);
    // Painted from widest to brightest: the glow, the slightly dimmed full bar, then a brighter
    // core over its middle.
    if (highlighted) painter.line_segment({x, cy - half}, {x, cy + half}, {2.2f, glow});
    painter.line_segment({x, cy - half}, {x, cy + half}, {1.4f, scale_color(colour, 0.77f)});
    const float inner = std::max(0.56f * half, 1.0f);
    painter.line_segment({x, cy - inner}, {x, cy + inner}, {1.4f, colour});
  }
}

}  // namespace

WaveformPreview& WaveformPreview::height(float points) {
  if (std::isfinite(points)) height_ = std::clamp(points, 28.0f, 220.0f);
  return *this;
}

// A finite value also switches the playhead on. A non-finite one changes nothing, so an earlier
// playhead survives.
WaveformPreview& WaveformPreview::playhead(float fraction) {
  if (std::isfinite(fraction)) {
    show_playhead_ = true;
    playhead_ = std::clamp(fraction, 0.0f, 1.0f);
  }
  return *this;
}

// The ends may come in either order: 0.8 and 0.2 are stored as 0.2 to 0.8. If one of them is not
// finite, the earlier selection is kept whole.
WaveformPreview& WaveformPreview::selection(float a, float b) {
  if (std::isfinite(a) && std::isfinite(b)) {
    selection_start_ = std::clamp(std::min(a, b), 0.0f, 1.0f);
    selection_end_ = std::clamp(std::max(a, b), 0.0f, 1.0f);
    selection_kind_ = SelectionKind::Inclusive;
  }
  return *this;
}

// A NaN or reversed window fails the comparisons and keeps the previous one. The end may exceed 1.
WaveformPreview& WaveformPreview::window(double start, double end) {
  if (start >= 0.0 && start < end && std::isfinite(end)) {
    window_start_ = start;
    window_end_ = end;
  }
  return *this;
}

WaveformPreviewResponse WaveformPreview::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const float width = std::max(ui.available_size().x, 80.0f);
  const ui::Rect rect = ui.allocate_space({width, height_});
  WaveformPreviewResponse out;
  out.response =
      ui.interact(rect, id_, interactive_ ? ui::Sense::click_and_drag() : ui::Sense::hover());
  const ui::Response& response = out.response;
  response.widget_info([&] { return button_info(interactive_ && ui.is_enabled(), title_, false); });

  ui::Rect content{{rect.min.x, rect.min.y + 4.0f}, {rect.max.x, rect.max.y - 4.0f}};
  const bool gutter =
      style_ != PreviewStyle::Bars && rect.width() >= 180.0f && rect.height() >= 64.0f;
  // Each side gives up at most this much, so the content keeps at least 1 point of width however
  // large the insets are.
  const float limit = (rect.width() - 1.0f) * 0.5f;
  content.min.x += std::min(std::max(left_inset_, 0.0f) + (gutter ? 37.0f : 0.0f), limit);
  content.max.x -= std::min(std::max(right_inset_, 0.0f), limit);
  out.content_rect = content;

  if (interactive_ && ui.is_enabled() && content.width() > 1.0f) {
    // Counts the press itself, so seeking starts when the button goes down instead of waiting for
    // a click or a drag.
    const bool held = response.pressed && ctx.input().pointer.is_down(ui::PointerButton::primary);
    const bool active =
        held || response.clicked_primary || response.dragged_by(ui::PointerButton::primary);
    const std::optional<ui::Vec2> pointer =
        response.interact_pointer_pos ? response.interact_pointer_pos : ctx.input().pointer.pos;
    if (active && pointer) {
      out.seeked = true;
      // Content from 40 to 240 with the pointer at 90 gives 0.25; positions in the insets clamp to
      // 0 or 1. The width test above rules out a division by zero.
      out.seek_fraction = std::clamp((pointer->x - content.min.x) / content.width(), 0.0f, 1.0f);
    }
  }

  // Comes after the seek handling, so a result already found is still returned when nothing is
  // painted.
  if (!ui.is_visible() || !rect.intersects(ui.clip_rect())) return out;
  const ui::Painter painter = ui.painter();
  const float radius = flat_ ? 0.0f : rounded_radius(ui, kRadius);
  const Color32 track = mix_colors(theme.background, theme.text, 0.1f);
  const Color32 fill = style_ == PreviewStyle::Bars ? track : theme.background;
  painter.rect_filled(rect, ui::CornerRadius::same(radius), fill);
  if (!flat_)
    painter.rect_stroke(rect, ui::CornerRadius::same(radius),
                        {1.0f, mix_colors(fill, theme.border, theme.dark ? 0.44f : 0.36f)});

  const float top = rect.min.y + 2.0f;
  const float bottom = rect.max.y - 2.0f;
  // The waveform is painted later, so the tint and the edge handles stay behind it.
  if (selection_kind_ != SelectionKind::None) {
    const float a = content.min.x + selection_start_ * content.width();
    const float b = content.min.x + selection_end_ * content.width();
    painter.rect_filled({{a, top}, {b, bottom}}, {},
                        scale_color(theme.accent, (theme.dark ? 18.0f : 14.0f) / 255.0f));
    painter.line_segment({a, top}, {b, top}, {1.5f, fade_linear(theme.accent, 0.75f)});
    for (float x : {a, b}) {
      painter.line_segment({x, top}, {x, bottom}, {1.0f, fade_linear(theme.accent, 0.32f)});
      painter.rect_filled({{x - 2.5f, top}, {x + 2.5f, top + 5.0f}}, ui::CornerRadius::same(1.5f),
                          theme.accent);
    }
  }

  const float cy = content.center().y;
  painter.line_segment({content.min.x, cy}, {content.max.x, cy},
                       {1.0f, fade_linear(theme.border, 0.32f)});

  if (style_ == PreviewStyle::Bars)
    paint_bars(*this, painter, content, theme);
  else
    paint_envelope(painter, rect, content, samples_, rms_samples_, window_start_, window_end_,
                   style_ == PreviewStyle::AccentEnvelope, theme);

  // During a seek the marker follows the pointer at once, even if no playhead was set, instead of
  // waiting for the caller to pass the new position back.
  if (show_playhead_ || out.seeked) {
    const float x = content.min.x + content.width() * (out.seeked ? out.seek_fraction : playhead_);
    painter.line_segment({x, top}, {x, bottom}, {4.0f, scale_color(theme.text, 0.12f)});
    painter.line_segment({x, top}, {x, bottom}, {1.5f, theme.text});
    const float my = rect.min.y + 3.5f;
    painter.rect_filled({{x - 3.5f, my - 2.25f}, {x + 3.5f, my + 2.25f}},
                        ui::CornerRadius::same(2.0f), theme.text);
  }
  return out;
}

// Needs the response that show returned for this widget, so it has to be called after it.
std::optional<std::uint64_t> WaveformPreview::keyboard_seek(const WaveformPreviewResponse& shown,
                                                            ui::Ui& ui, std::uint64_t position_ms,
                                                            std::uint64_t end_ms) {
  return seek_by_keys(shown.response, ui, position_ms, end_ms);
}

}  // namespace ostrel::studio
