// The activity spinner.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "components/control_common.h"
#include "ostrel/animation/cycle.h"
#include "ostrel/components/spinner.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {

ui::Response Spinner::show(ui::Ui& ui) const {
  const float side = std::isfinite(size) ? std::max(size, 0.0f) : 0.0f;
  const ui::Response r = ui.allocate_response({side, side}, ui::Sense::hover());
  const Theme theme = Theme::for_ui(ui);
  const float phase = cycle(0.9f, ui.ctx(), r.id, theme.reduced_motion, ui.is_enabled());
  if (!detail::visible_in(ui, r.rect)) return r;
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr int kSteps = 24;
  const float width = std::max(side * 0.13f, 1.5f);
  const float radius = side * 0.5f - width * 0.5f;
  const float start = phase * 2.0f * kPi - kPi / 2.0f;
  std::vector<ui::Vec2> arc;
  arc.reserve(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i) {
    const float angle = start + static_cast<float>(i) / kSteps * 1.5f * kPi;
    arc.push_back(r.rect.center() + ui::Vec2{std::cos(angle), std::sin(angle)} * radius);
  }
  ui.painter().polyline(std::move(arc), {width, colour}, ui::LineCap::round, ui::LineJoin::round);
  return r;
}

}  // namespace ostrel
