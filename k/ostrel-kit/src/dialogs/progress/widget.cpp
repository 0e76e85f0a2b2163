// The progress sheet.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ostrel/animation/cycle.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/components/spinner.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/progress.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/product_mark.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

ui::FontId font(float size, std::string_view family = ui::kProportionalFamily) {
  return ui::FontId{size, std::string(family)};
}

ui::Color32 white(std::uint8_t alpha) {
  return ui::Color32::from_rgba_premultiplied(alpha, alpha, alpha, alpha);
}

bool blank(std::optional<std::string_view> text) {
  return !text || trim_white_space(*text).empty();
}

float phase(ui::Context& ctx, const Theme& theme, ui::Id id, std::string_view salt, float period) {
  return cycle(period, ctx, key_child(id, salt), theme.reduced_motion, true);
}

void progress_bar(ui::Ui& ui, const Theme& theme, ui::Id id, std::optional<float> shown) {
  ui::Context& ctx = ui.ctx();
  const float w = std::max(ui.available_size().x, 120.0f);
  const ui::Rect bar = ui.allocate_space({w, 7.0f});
  const ui::Painter painter = ui.painter().with_clip_rect(bar);
  const ui::CornerRadius radius = ui::CornerRadius::same(4.0f);
  const ui::Color32 track =
      theme.dark ? mix_colors(theme.background, ui::Color32::from_rgb(0, 0, 0), 0.34f)
                 : mix_colors(theme.border, theme.surface, 0.56f);
  ui.painter().rect(bar, radius, track, {1.0f, scale_color(theme.border, 0.85f)},
                    ui::StrokeKind::inside);
  const float left = bar.min.x;
  const float top = bar.min.y;
  if (shown) {
    const float fill = progress_fill_width(*shown, w);
    if (fill <= 0.0f) return;
    const ui::Rect filled{bar.min, {left + fill, bar.max.y}};
    painter.rect_filled(filled, radius, theme.accent);
    if (fill > 8.0f)
      painter.line_segment({left + 3.0f, top + 1.0f}, {left + fill - 3.0f, top + 1.0f},
                           {1.0f, white(theme.dark ? 58 : 92)});
    if (fill > 22.0f && !theme.reduced_motion) {
      const float r = phase(ctx, theme, id, keys::kProgressShimmer, 2.0f);
      const float v = std::clamp(fill * 0.28f, 24.0f, 68.0f);
      const float x0 = left - v + r * (fill + 2.0f * v);
      const ui::Painter band = painter.with_clip_rect(filled);
      constexpr std::pair<float, std::uint8_t> kBands[] = {{0.5f, 18}, {0.28f, 34}, {0.12f, 54}};
      for (const auto& [half, alpha] : kBands)
        band.rect_filled({{x0 - half * v, bar.min.y}, {x0 + half * v, bar.max.y}}, {},
                         white(alpha));
    }
    return;
  }
  const float s = std::clamp(w * 0.3f, 44.0f, 128.0f);
  if (theme.reduced_motion) {
    const float x = bar.center().x - s * 0.5f;
    painter.rect_filled({{x, bar.min.y}, {x + s, bar.max.y}}, radius,
                        with_alpha(theme.accent, 145));
    return;
  }
  const float q = phase(ctx, theme, id, keys::kProgressSweep, 1.55f);
  const float x = left - s + (0.5f - 0.5f * std::cos(kPi * q)) * (w + s);
  painter.rect_filled({{x, bar.min.y}, {x + s, bar.max.y}}, radius, theme.accent);
  painter.line_segment({x + 4.0f, top + 1.0f}, {x + s - 4.0f, top + 1.0f},
                       {1.0f, white(theme.dark ? 64 : 96)});
}

void step_list(ui::Ui& ui, const Theme& theme, ui::Id id, const std::vector<ProgressStep>& steps) {
  ui::Context& ctx = ui.ctx();
  const float w = std::max(ui.available_size().x, 200.0f);
  const float wrap = std::max(w - 36.0f - 10.0f, 80.0f);
  struct Row {
    StepState state;
    ui::GalleyPtr title;
  };
  std::vector<Row> rows;
  float height = 0.0f;
  for (const ProgressStep& s : steps) {
    const StepState state = static_cast<std::uint8_t>(s.state) > 3 ? StepState::Pending : s.state;
    float size = 12.0f;
    ui::Color32 colour = theme.text;
    switch (state) {
      case StepState::Pending:
        colour = scale_color(theme.text_muted, 0.86f);
        break;
      case StepState::Done:
        colour = mix_colors(theme.text, theme.text_muted, 0.42f);
        break;
      default:
        size = 12.2f;
    }
    rows.push_back({state, ctx.layout_text(s.title, font(size), colour, wrap)});
    height += rows.back().title->size.y + (rows.size() > 1 ? 4.0f : 0.0f);
  }
  const ui::Rect area = ui.allocate_space({w, height});
  if (!ui.is_visible()) return;
  const ui::Painter painter = ui.painter();
  const float cx = area.min.x + 16.0f;
  const bool animate = !theme.reduced_motion;
  float y = area.min.y;
  float previous = NAN;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const ui::Rect r{{area.min.x, y}, {area.max.x, y + row.title->size.y}};
    const float cy = r.center().y;
    if (row.state == StepState::Active)
      painter.rect_filled(
          r, ui::CornerRadius::same(7.0f),
          theme.dark ? mix_colors(theme.surface, theme.hover, 0.45f) : theme.surface);
    if (std::isfinite(previous))
      painter.line_segment({cx, previous + 8.5f}, {cx, cy - 8.5f}, {1.0f, theme.border});
    const ui::Vec2 c{cx, cy};
    switch (row.state) {
      case StepState::Pending:
        painter.circle(c, 8.5f, theme.background, {1.0f, theme.border});
        painter.text(c, ui::Align2::center_center(), std::to_string(i + 1), font(9.5f),
                     theme.text_muted);
        break;
      case StepState::Active: {
        if (animate) {
          const float u = phase(ctx, theme, id, keys::kProgressHalo, 1.8f);
          const float k = 0.5f - 0.5f * std::cos(2.0f * kPi * u);
          const float alpha = (theme.dark ? 105.0f : 80.0f) * (1.0f - 0.65f * k);
          painter.circle(
              c, 10.1f + 2.8f * k,
              with_alpha(theme.accent_text, static_cast<std::uint8_t>(std::lround(alpha))), {});
        }
        painter.circle(c, 8.5f, mix_colors(theme.surface, theme.accent, theme.dark ? 0.26f : 0.16f),
                       {1.2f, theme.accent_text});
        painter.circle(c, 3.4f, theme.accent_text, {});
        break;
      }
      case StepState::Done:
        painter.circle(c, 8.5f,
                       mix_colors(theme.surface, theme.success, theme.dark ? 0.22f : 0.15f),
                       {1.0f, scale_color(theme.success, 0.65f)});
        paint_icon(Icon::Check, painter, {c - ui::Vec2{5.0f, 5.0f}, c + ui::Vec2{5.0f, 5.0f}},
                   theme.success);
        break;
      case StepState::Failed:
        painter.circle(c, 8.5f, mix_colors(theme.surface, theme.danger, theme.dark ? 0.24f : 0.14f),
                       {1.1f, theme.danger});
        painter.text(c, ui::Align2::center_center(), "!", font(11.0f), theme.danger);
        break;
    }
    painter.galley({area.min.x + 36.0f, r.min.y}, row.title);
    previous = cy;
    y = r.max.y + 4.0f;
  }
}

}  // namespace

float progress_fill_width(float fraction, float bar_width) {
  if (!(fraction > 0.001f)) return 0.0f;
  return std::clamp(fraction * bar_width, 8.0f, std::max(bar_width, 8.0f));
}

namespace {

// The tile, the title and detail, and the percentage when the progress is known.
void progress_heading(ui::Context& ctx, ui::Ui& inner, const ProgressDialog& d, const Theme& theme,
                      std::optional<float> shown) {
  const float row_w = std::max(inner.available_size().x, 220.0f);
  std::string figure;
  float figure_w = 0.0f;
  const ui::FontId figure_font = font(22.0f, ui::kMonospaceFamily);
  if (shown) {
    figure = std::to_string(static_cast<int>(std::lround(*shown * 100.0f))) + "%";
    figure_w = std::max(text_width(ctx, figure, figure_font) + 14.0f, 58.0f);
  }
  inner.horizontal([&](ui::Ui& row) {
    row.set_min_width(row_w);
    row.set_min_height(46.0f);
    row.style_mut().spacing.item_spacing.x = 12.0f;
    mark_tile(row, theme, d.icon, 46.0f, BadgeTone::Accent, true,
              phase(ctx, theme, d.id, keys::kProgressTile, 1.4f));
    const float cw = std::max(row_w - 46.0f - 14.0f - figure_w, 96.0f);
    row.with_layout(ui::Layout::top_down(), [&](ui::Ui& col) {
      col.set_min_width(cw);
      col.style_mut().spacing.item_spacing.y = 3.0f;
      col.add_space(blank(d.detail) ? 12.0f : 4.0f);
      text_block(col, d.title, heading_font(col, 15.0f), theme.text, cw);
      if (!blank(d.detail)) text_block(col, *d.detail, font(12.0f), theme.text_muted, cw);
    });
    if (shown)
      row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
        text_block(right, figure, figure_font, theme.accent_text, INFINITY);
      });
  });
}

// The status line, the bar, the elapsed time and the steps.
void progress_body(ui::Context& ctx, ui::Ui& body, const ProgressDialog& d, const Theme& theme,
                   const DialogTexts& texts, std::optional<float> shown) {
  ui::Frame frame;
  frame.inner_margin = {12.0f, 12.0f, 12.0f, 12.0f};
  frame.show(body, [&](ui::Ui& inner) {
    inner.set_min_width(inner.available_size().x);
    progress_heading(ctx, inner, d, theme, shown);
    inner.add_space(14.0f);
    text_block(inner, blank(d.status) ? texts.working : *d.status, font(12.5f), theme.text,
               inner.available_size().x);
    inner.add_space(10.0f);
    progress_bar(inner, theme, d.id, shown);
    inner.add_space(10.0f);
    inner.horizontal([&](ui::Ui& row) {
      row.set_min_width(std::max(inner.available_size().x, 180.0f));
      row.set_min_height(20.0f);
      row.style_mut().spacing.item_spacing.x = 6.0f;
      text_block(row, texts.elapsed, font(11.5f), theme.text_muted, INFINITY);
      text_block(row, format_elapsed(d.elapsed_seconds), font(11.5f, ui::kMonospaceFamily),
                 theme.text, INFINITY);
    });
    if (!d.steps.empty()) {
      inner.add_space(12.0f);
      menu_separator(inner);
      inner.add_space(12.0f);
      step_list(inner, theme, d.id, d.steps);
    }
  });
}

// Cancel, or the spinner while cancelling; true when cancel was clicked.
bool progress_footer(ui::Ui& footer, const Theme& theme, const DialogTexts& texts,
                     const std::string& cancel_text, bool cancelling) {
  bool clicked = false;
  footer.horizontal([&](ui::Ui& row) {
    row.set_min_width(std::max(footer.available_size().x, 120.0f));
    row.set_min_height(28.0f);
    row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
      right.style_mut().spacing.item_spacing.x = 8.0f;
      if (cancelling) {
        Spinner::show(right, 14.0f, theme.text_muted);
        text_block(right, texts.cancelling, font(12.0f), theme.text_muted, INFINITY);
      } else {
        clicked = Button::secondary(cancel_text).size(ButtonSize::Medium).show(right).clicked();
      }
    });
  });
  return clicked;
}

}  // namespace

bool ProgressDialog::show(ui::Context& ctx) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const bool may_cancel = cancellable && !cancelling;
  const std::string cancel_text(cancel_label.value_or(texts.cancel));

  std::optional<float> shown;
  if (progress) {
    const float p = std::isfinite(*progress) ? std::clamp(*progress, 0.0f, 1.0f) : 0.0f;
    shown =
        std::clamp(smooth_value(ctx, key_child(id, keys::kProgressFraction), p, 10.0f), 0.0f, 1.0f);
  }

  SheetSpec spec(id);
  spec.close_label = cancel_text;
  spec.width = kit_dialog_width(width);
  spec.closable = may_cancel;
  spec.close_on_escape = may_cancel;
  spec.close_on_outside_click = may_cancel;

  auto body = [&](ui::Ui& body, const DialogMotion&) {
    progress_body(ctx, body, *this, theme, texts, shown);
    return 0;
  };
  auto footer = [&](ui::Ui& footer) {
    return progress_footer(footer, theme, texts, cancel_text, cancelling);
  };

  bool requested = false;
  if (cancellable || cancelling) {
    const auto out = show_sheet_with(ctx, spec, body, footer);
    requested = out.outcome.closing() || out.footer.value_or(false);
  } else {
    requested = show_sheet_with(ctx, spec, body).outcome.closing();
  }
  return resolve_decision(ctx, key_child(id, keys::kProgressCancel), false,
                          may_cancel && requested);
}

}  // namespace ostrel
