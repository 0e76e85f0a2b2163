/*
 * Draws a progress row with a thin bar beneath it and reports whether its cancel button was
 * clicked in this frame. The row is filled from the right: the cancel button, the elapsed time and
 * the percentage each move the right edge r inward, and the title is elided into what remains. The
 * time, percentage and title are each skipped when too little room is left, while the cancel
 * button only shrinks to an icon.
 */
#include "ostrel/studio/progressstrip/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/saturate.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/progress_bar.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kHeight = 31.0f;
constexpr float kTextRow = 28.0f;
constexpr float kBar = 3.0f;

}  // namespace

ProgressStrip& ProgressStrip::elapsed(float seconds) {
  // Negative, NaN or infinite times are ignored and leave any earlier time in place.
  if (std::isfinite(seconds) && seconds >= 0.0f) {
    show_elapsed_ = true;
    elapsed_seconds_ = seconds;
  }
  return *this;
}

std::string format_elapsed(float seconds) {
  // Minutes aren't carried into hours: 3725.9 gives 62:05.
  const auto whole = base::saturating_floor<std::uint64_t>(static_cast<double>(seconds));
  char text[48];
  const int n =
      std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(whole / 60),
                    static_cast<unsigned long long>(whole % 60));
  return std::string(text, static_cast<std::size_t>(std::max(n, 0)));
}

float paint_text_right(const ui::Painter& painter, std::string_view text, float right,
                       float centre_y, ui::Color32 colour) {
  const LaidOutText laid =
      layout_single_line(painter.ctx(), text, ui::FontId{11.5f, std::string(ui::kMonospaceFamily)});
  // A zero width lets show subtract the result without checking whether the text could be laid
  // out.
  if (!laid) return 0.0f;
  paint_laid_out_text(painter, {right - laid->size.x, centre_y - laid->size.y * 0.5f}, laid,
                      colour);
  return laid->size.x;
}

bool ProgressStrip::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const ui::Rect cell = ui.allocate_space({ui.available_size().x, kHeight});
  if (!ui.is_visible() || !cell.intersects(ui.clip_rect()) || !(cell.width() >= 1.0f)) return false;
  const float x0 = cell.min.x;
  const float g = cell.min.y + kTextRow * 0.5f;
  const ui::Rect text_row{cell.min, {cell.max.x, cell.min.y + kTextRow}};
  float r = cell.max.x;
  bool cancelled = false;
  const ui::Painter painter = ui.painter();

  if (cancel_label_) {
    ui::Ui row = ui.child_with_id(text_row, ui::Layout::right_to_left(), id_.with("cancel"));
    row.set_clip_rect(text_row.intersect(ui.clip_rect()));
    const Button text_button =
        Button::ghost(*cancel_label_).leading_icon(Icon::Close).size(ButtonSize::Medium);
    // The labelled button is used only if it leaves 180 units for the rest; otherwise the icon
    // stands alone, with the label still handed to it.
    const ui::Response button =
        cell.width() >= text_button.width(row) + 180.0f
            ? text_button.show(row)
            : IconButton(Icon::Close, *cancel_label_).size(IconButtonSize::Medium).show(row);
    cancelled = button.clicked();
    r = button.rect.min.x - 6.0f;
  }

  if (show_elapsed_ && r - x0 >= 120.0f) {
    r -=
        paint_text_right(painter, format_elapsed(elapsed_seconds_), r, g, theme.text_muted) + 12.0f;
    if (ui.is_enabled()) {
      // The strip asks to be drawn again when the shown second is due to change: at 12.3 it waits
      // 0.7. The floor of 0.016 keeps a time just short of a whole second from asking for an
      // almost immediate repaint.
      const double rest = 1.0 - (elapsed_seconds_ - std::floor(elapsed_seconds_));
      ctx.request_repaint_after(std::max(rest, 0.016));
    }
  }

  if (!indeterminate_ && r - x0 >= 36.0f) {
    std::uint32_t percent = 100;
    // 100 is kept for a finished task: 0.997 rounds to 100 but is held at 99 until the fraction
    // reaches 1.
    if (!(fraction_ >= 1.0f))
      percent = std::min(base::saturating_cast<std::uint32_t>(std::round(fraction_ * 100.0f)), 99u);
    r -= paint_text_right(painter, format_percent(active_language(ctx), percent), r, g,
                          theme.accent_text) +
         9.0f;
  }

  if (r > x0 + 10.0f) {
    const ElidedLine title =
        layout_elided(ctx, label_, ui::FontId{12.0f, std::string(ui::kProportionalFamily)}, r - x0);
    if (title.text)
      paint_laid_out_text(painter, {x0, g - title.text->size.y * 0.5f}, title.text, theme.text);
  }

  const ui::Rect band{{x0, cell.min.y + kTextRow}, cell.max};
  ui::Ui bar_ui = ui.child(band, ui::Layout::top_down());
  bar_ui.set_clip_rect(band.intersect(ui.clip_rect()));
  // A non-finite fraction gives an empty bar, and values outside 0 to 1 are pulled to the nearer
  // end.
  const float value = std::isfinite(fraction_) ? std::clamp(fraction_, 0.0f, 1.0f) : 0.0f;
  ProgressBar bar("", value);
  bar.busy(indeterminate_).height(kBar).label(label_);
  const ui::Rect bar_rect{band.min, {band.max.x, band.min.y + kBar}};
  const ui::Response bar_response = bar_ui.interact(bar_rect, id_, ui::Sense::hover());
  // An indeterminate strip is described without a value, so the fraction isn't announced as if it
  // were real progress.
  describe(bar_response, [&] {
    return progress_info(label_, std::nullopt,
                         indeterminate_ ? std::nullopt : std::optional<float>(value));
  });
  paint_progress_bar(bar, bar_ui, bar_rect, id_, theme, progress_tone_color(theme, bar.tone()));
  return cancelled;
}

}  // namespace ostrel::studio
