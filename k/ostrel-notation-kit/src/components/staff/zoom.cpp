#include "ostrel/notation/staff/zoom.h"

#include <algorithm>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/window.h"

namespace ostrel::notation {

std::uint16_t clamp_zoom(std::uint16_t zoom) { return std::clamp(zoom, kZoomMin, kZoomMax); }

std::optional<std::uint16_t> zoom_step(std::uint16_t zoom, bool zoom_in) {
  if (zoom_in) {
    for (std::uint16_t step : kZoomSteps) {
      if (step > zoom) return step;
    }
    return std::nullopt;
  }
  std::optional<std::uint16_t> below;
  for (std::uint16_t step : kZoomSteps) {
    if (step < zoom) below = step;
  }
  return below;
}

std::string zoom_percent_text(Language language, std::uint16_t zoom) {
  const auto percent = static_cast<std::uint32_t>(std::lround(clamp_zoom(zoom) / 10.0));
  return format_percent(language, percent);
}

float zoom_factor(std::uint16_t zoom) { return static_cast<float>(clamp_zoom(zoom)) / 1000.0f; }

ui::Response zoom_buttons(ui::Ui& ui, std::uint16_t& zoom, bool zoom_in) {
  const std::optional<std::uint16_t> step = zoom_step(zoom, zoom_in);
  const Language language = active_language(ui.ctx());
  const IconButton button(zoom_in ? Icon::ZoomIn : Icon::ZoomOut,
                          std::string(kit_text(language, zoom_in ? "zoom.in" : "zoom.out")));
  ui::Response response;
  ui.add_enabled_ui(step.has_value(), [&](ui::Ui& inner) { response = button.show(inner); });
  if (step && response.clicked()) zoom = *step;
  return response;
}

void zoom_controls(ui::Ui& ui, std::uint16_t& zoom) {
  const std::uint16_t before = zoom;
  const bool rtl = ui.layout().main == ui::Direction::right_to_left;
  zoom_buttons(ui, zoom, rtl);
  const Language language = active_language(ui.ctx());
  if (Button::ghost(zoom_percent_text(language, zoom)).min_width(48).show(ui).clicked()) {
    zoom = kZoomDefault;
  }
  zoom_buttons(ui, zoom, !rtl);
  if (zoom != before) ui.ctx().request_repaint();
}

void zoom_gesture(ui::Ui& ui, ui::Rect rect, std::uint16_t& zoom) {
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer.pos;
  if (!pointer || !rect.contains(*pointer)) return;
  const float factor = ui.ctx().input().zoom_delta();
  if (!std::isfinite(factor) || !(std::abs(factor - 1.0f) > 0.0001f)) return;
  const double scaled = std::round(static_cast<double>(factor) * clamp_zoom(zoom));
  zoom = static_cast<std::uint16_t>(std::clamp(scaled, double{kZoomMin}, double{kZoomMax}));
  ui.ctx().input_mut().consume_zoom();
}

std::size_t system_of_span(const std::vector<engrave::StaffSystem>& systems, std::uint64_t span) {
  // Systems without measures answer as their predecessor so that the bisection's
  // predicate stays monotone.
  std::size_t lo = 0, hi = systems.size();
  const auto below = [&](std::size_t i) {
    for (std::size_t k = i + 1; k-- > 0;) {
      if (!systems[k].measures.empty()) return systems[k].measures.back().span_index < span;
    }
    return true;
  };
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (below(mid)) lo = mid + 1; else hi = mid;
  }
  while (lo < systems.size() && systems[lo].measures.empty()) ++lo;
  return lo;
}

}  // namespace ostrel::notation
