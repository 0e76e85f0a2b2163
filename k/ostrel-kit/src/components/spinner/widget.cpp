// The activity spinner and the arc it shares with the mark tile.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ostrel/animation/cycle.h"
#include "ostrel/components/spinner.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel {

// Approximates the arc by 16 straight segments, hence 17 points. The phase counts full turns.
void paint_spinner_arc(const ui::Painter& painter, ui::Vec2 centre, float radius, float phase,
                       ui::Stroke stroke) {
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float kSweep = 1.7592919f;  // 100.8 degrees
  // The quarter turn taken off puts phase 0 at the top; phase 0.25 starts at angle 0, on the
  // right.
  const float start = phase * 2.0f * kPi - kPi / 2.0f;
  std::vector<ui::Vec2> arc;
  arc.reserve(17);
  for (int i = 0; i <= 16; ++i) {
    const float angle = start + static_cast<float>(i) / 16.0f * kSweep;
    arc.push_back(centre + ui::Vec2{std::cos(angle), std::sin(angle)} * radius);
  }
  painter.polyline(std::move(arc), stroke);
}

ui::Response Spinner::show(ui::Ui& ui, float size, ui::Color32 colour) {
  const ui::Response response = ui.allocate_response({size, size}, ui::Sense::hover());
  // The space is allocated before this test, so a spinner out of view still holds its place in the
  // layout.
  if (!ui.is_visible() || !response.rect.is_positive()) return response;
  const Theme theme = Theme::for_ui(ui);
  const float phase = cycle(1.0f, ui.ctx(), response.id, theme.reduced_motion, ui.is_enabled());
  const float width = std::max(size / 9.0f, 1.2f);
  // The radius leaves room for the stroke: size 18 gives width 2 and radius 7, so the outer edge
  // lies at 8 of 9.
  paint_spinner_arc(ui.painter(), response.rect.center(), size * 0.5f - width, phase,
                    {width, colour});
  return response;
}

}  // namespace ostrel
