/*
 * Paints a row of time ticks with labels beneath a waveform. ruler_step_ms picks a round interval
 * from the span and width, format_ruler_time turns a tick's time into text whose precision depends
 * on that interval, and show_waveform_ruler walks the multiples of the step within the range.
 * Labels that would crowd the previous one are left out while their ticks stay.
 */
#include "ostrel/studio/waveform_preview/ruler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/saturate.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

// Must stay in ascending order, because ruler_step_ms takes the first entry that is large enough.
constexpr std::array<std::uint64_t, 19> kSteps = {
    50,    100,    200,    500,    1000,   2000,    5000,    10000,   15000,   30000,
    60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 18000000};
constexpr std::uint64_t kHour = 3600000;
constexpr float kRowHeight = 22.0f;

}  // namespace

// Aims at one tick per 75 points or more. A span of 60000 over 600 points allows 8 ticks, so the
// target is 7500 and the step 10000. The result is never zero, so callers may divide by it.
std::uint64_t ruler_step_ms(std::uint64_t span_ms, float width) {
  const double per_tick =
      std::isfinite(width) ? std::max(static_cast<double>(width) / 75.0, 1.0) : 1.0;
  const double target = static_cast<double>(span_ms) / per_tick;
  for (std::uint64_t step : kSteps)
    if (static_cast<double>(step) >= target) return step;
  // Past the table the step is a whole number of hours: a target of 20000000 is 5.56 hours and
  // becomes 6. If the product would overflow, the largest multiple of an hour that fits is used.
  const auto hours = base::saturating_ceil<std::uint64_t>(target / static_cast<double>(kHour));
  return hours > std::numeric_limits<std::uint64_t>::max() / kHour
             ? std::numeric_limits<std::uint64_t>::max() / kHour * kHour
             : hours * kHour;
}

std::string format_ruler_time(std::uint64_t time_ms, std::uint64_t step_ms,
                              base::Language language) {
  const std::uint64_t seconds = time_ms / 1000;
  char text[64];
  int n = 0;
  // 65000 ms reads 1:05 and 3725000 ms reads 1:02:05.
  if (seconds < 3600) {
    n = std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
  } else {
    n = std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
  }
  std::string out(text, static_cast<std::size_t>(std::max(n, 0)));
  // Steps below a second need hundredths to tell neighbouring ticks apart: 1250 ms adds the
  // separator and 25.
  if (step_ms < 1000) {
    std::snprintf(text, sizeof text, "%c%02llu", decimal_separator(language),
                  static_cast<unsigned long long>(time_ms % 1000 / 10));
    out += text;
  }
  return out;
}

void show_waveform_ruler(ui::Ui& ui, float left_x, float right_x, std::uint64_t start_ms,
                         std::uint64_t end_ms) {
  // The row is allocated before the early return, so the layout is the same whether or not
  // anything is painted.
  const ui::Rect row = ui.allocate_space({ui.available_size().x, kRowHeight});
  if (start_ms >= end_ms || !(left_x < right_x) || !ui.is_visible() ||
      !row.intersects(ui.clip_rect()))
    return;
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  const float baseline = row.min.y + 1.0f;
  painter.line_segment({left_x, baseline}, {right_x, baseline}, {1.0f, theme.border});

  const std::uint64_t span = end_ms - start_ms;
  const float width = right_x - left_x;
  const std::uint64_t step = ruler_step_ms(span, width);
  const base::Language language = active_language(ctx);
  const ui::FontId font{11.0f, std::string(ui::kMonospaceFamily)};
  // Rounds up to the first multiple inside the range without adding to start_ms, which could wrap.
  // A start of 1200 with step 500 gives 3, the tick at 1500.
  const std::uint64_t first = start_ms / step + (start_ms % step != 0 ? 1 : 0);
  const std::uint64_t last = end_ms / step;
  float previous_right = -std::numeric_limits<float>::infinity();
  for (std::uint64_t i = first; i <= last; ++i) {
    const std::uint64_t t = i * step;
    const float x = left_x + static_cast<float>(static_cast<double>(t - start_ms) /
                                                static_cast<double>(span) * width);
    painter.line_segment({x, baseline}, {x, baseline + 4.0f}, {1.0f, theme.border});
    const LaidOutText label = layout_single_line(ctx, format_ruler_time(t, step, language), font);
    if (!label) continue;
    const float w = label->size.x;
    // The label is centred on its tick, then pushed inside the ruler; the left edge wins if the
    // label is wider than the ruler.
    const float lx = std::max(std::min(x - w * 0.5f, right_x - w), left_x);
    if (lx < previous_right + 8.0f) continue;
    paint_laid_out_text(painter, {lx, row.min.y + 7.0f}, label, theme.text_muted);
    previous_right = lx + w;
  }
}

}  // namespace ostrel::studio
