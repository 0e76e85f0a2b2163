/*
 * Fills toolkit containers from the values passed in. The tooltips and the busy panel draw
 * straight into the Ui they are given, while the arc and option helpers only build vectors for a
 * caller to draw or show. The busy panel claims its rectangle before it runs the caller's header
 * and rest, so these callbacks draw inside a clipped child Ui.
 */
#include "views/panel_contents.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "i18n/catalog.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/display.h"

namespace tamblin::views {
namespace {

constexpr float kBusyLineSpace = 6.0f;

}  // namespace

void chord_status_tooltip(ui::Ui& ui, std::string_view text, bool chord_display_active,
                          base::Language language) {
  ui::label(ui, text);
  if (chord_display_active) ui::label(ui, tamblin_text(language, "oled.notes"));
}

void level_status_tooltip(ui::Ui& ui, std::string_view text, std::optional<float> level,
                          base::Language language) {
  ui::label(ui, text);
  if (level && std::isfinite(*level)) ui::label(ui, level_db_text(language, *level));
}

void plain_status_tooltip(ui::Ui& ui, std::string_view text) {
  const ui::Vec2 room = ui.available_size();
  const float width = std::min(room.x, ui.style().spacing.tooltip_width);
  // The child caps the wrapping width. Only the size the text really used is claimed afterwards,
  // so a short text does not stretch the tooltip.
  ui::Ui limited = ui.child(ui::Rect::from_min_size(ui.cursor(), {width, room.y}),
                            ui::Layout::top_down(ui::Align::min), "status-tip");
  ui::label(limited, text);
  ui.allocate_space(limited.min_rect().size());
}

void busy_panel(ui::Ui& ui, ui::Vec2 size, const std::function<void(ui::Ui&)>& header,
                const std::optional<BusyJob>& job, ui::Color32 line,
                const std::function<void(ui::Ui&)>& rest) {
  // Claiming the space first moves the outer layout on by `size`, however much the callbacks draw;
  // the clip cuts off what runs over.
  const ui::Rect rect = ui.allocate_space(size);
  ui::Ui panel = ui.child(rect, ui::Layout::top_down(ui::Align::min), "busy-panel");
  panel.set_clip_rect(panel.clip_rect().intersect(rect));
  if (header) header(panel);
  if (job) {
    // Finiteness is tested before the clamp because std::clamp passes NaN through. Infinity
    // therefore also gives 0, while 1.4 gives 1.
    const float progress = std::isfinite(job->progress.value_or(0.0f))
                               ? std::clamp(job->progress.value_or(0.0f), 0.0f, 1.0f)
                               : 0.0f;
    ostrel::studio::ProgressStrip strip(ui::Id::from("tmb-busy-progress"), job->text);
    strip.fraction(progress).indeterminate(!job->progress.has_value());
    if (job->elapsed_seconds) strip.elapsed(*job->elapsed_seconds);
    strip.show(panel);
  } else {
    panel.add_space(kBusyLineSpace);
    const ui::Rect rule = panel.allocate_space({std::max(panel.available_size().x, 0.0f), 1.0f});
    panel.painter().rect_filled(rule, ui::CornerRadius{}, line);
    panel.add_space(kBusyLineSpace);
  }
  if (rest) rest(panel);
}

void arc_points(ui::Vec2 centre, float radius, float start_angle, int i0, int i1,
                std::vector<ui::Vec2>& out) {
  // With φ = π/2 the step is π/36, so i = 0, 18 and 36 give π/2, π and 3π/2. Points are appended
  // and `out` is not cleared, so a caller can chain ranges.
  const float step = (2.0f * std::numbers::pi_v<float> - 2.0f * start_angle) / 36.0f;
  for (int i = i0; i <= i1; ++i) {
    const float a = start_angle + static_cast<float>(i) * step;
    out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

std::vector<ostrel::SelectOption> language_options(std::span<const base::Language> languages) {
  std::vector<ostrel::SelectOption> options;
  options.reserve(languages.size());
  for (const base::Language language : languages) {
    ostrel::SelectOption option;
    option.label = std::string(language.name());
    options.push_back(std::move(option));
  }
  return options;
}

}  // namespace tamblin::views
