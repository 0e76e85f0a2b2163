/*
 * Holds a staff view's zoom as a whole number of thousandths, lets buttons and a gesture change
 * it, and scrolls the view to suit. The controls write the zoom through a reference, and
 * zoom_factor turns it into a scale. When a zoom gives a new layout, keep_zoom_anchor takes the
 * old and the new systems and scrolls the same spot of the same measure back to its place on
 * screen. follow_cursor brings the cursor's system and measure into view, but not on a frame that
 * reports a zoom change. Both look systems up with system_of_span and keep state between frames in
 * the context's memory.
 */
#include "ostrel/notation/staff/zoom.h"

#include <algorithm>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/window.h"
#include "ui/area.h"

namespace ostrel::notation {

std::uint16_t clamp_zoom(std::uint16_t zoom) {
  return std::clamp(zoom, kZoomMin, kZoomMax);
}

// Needs kZoomSteps in ascending order: going in takes the first entry above zoom, going out the
// last one below. The comparisons are strict, so a zoom that a gesture left between two entries
// goes to its neighbour. With no entry further on the result is nullopt, which zoom_buttons shows
// as a disabled button.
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
  // Dividing by 10.0 keeps the fraction for lround: within the limits, 1234 reads as 123 percent
  // and 1235 as 124.
  const auto percent = static_cast<std::uint32_t>(std::lround(clamp_zoom(zoom) / 10.0));
  return format_percent(language, percent);
}

float zoom_factor(std::uint16_t zoom) {
  return static_cast<float>(clamp_zoom(zoom)) / 1000.0f;
}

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

ui::Response zoom_button(ui::Ui& ui, std::uint16_t& zoom, std::string_view reset_hover) {
  const std::uint16_t before = zoom;
  const Language language = active_language(ui.ctx());
  const ui::Response reset =
      Button::ghost(zoom_percent_text(language, zoom)).min_width(48).show(ui);
  if (!reset_hover.empty()) ui::show_tooltip_text(reset, reset_hover);
  if (reset.clicked()) zoom = kZoomDefault;
  // The percentage was already drawn with the old zoom, so another frame is needed to show the new
  // one.
  if (zoom != before) ui.ctx().request_repaint();
  return reset;
}

void zoom_controls(ui::Ui& ui, std::uint16_t& zoom, std::string_view reset_hover) {
  const std::uint16_t before = zoom;
  // A right-to-left layout places its first widget on the right, so the order is swapped there and
  // zooming out stays on the left in both.
  const bool rtl = ui.layout().main == ui::Direction::right_to_left;
  zoom_buttons(ui, zoom, rtl);
  zoom_button(ui, zoom, reset_hover);
  zoom_buttons(ui, zoom, !rtl);
  if (zoom != before) ui.ctx().request_repaint();
}

void zoom_gesture(ui::Ui& ui, ui::Rect rect, std::uint16_t& zoom) {
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer.pos;
  if (!pointer || !rect.contains(*pointer)) return;
  const float factor = ui.ctx().input().zoom_delta();
  if (!std::isfinite(factor) || !(std::abs(factor - 1.0f) > 0.0001f)) return;
  const double scaled = std::round(static_cast<double>(factor) * clamp_zoom(zoom));
  // Clamped while still a double: a factor of 100 on 1000 gives 100000, more than 16 bits hold.
  zoom = static_cast<std::uint16_t>(std::clamp(scaled, double{kZoomMin}, double{kZoomMax}));
  ui.ctx().input_mut().consume_zoom();
}

std::size_t system_of_span(const std::vector<engrave::StaffSystem>& systems, std::uint64_t span) {
  // Systems without measures answer as their predecessor so that the bisection's
  // predicate stays monotone.
  std::size_t lo = 0, hi = systems.size();
  // True when system i ends before span; empty systems at the front count as before it. With
  // systems ending at spans 3, 7 and 11, span 5 gives index 1 and span 12 gives 3, the size, which
  // callers must check for.
  const auto below = [&](std::size_t i) {
    for (std::size_t k = i + 1; k-- > 0;) {
      if (!systems[k].measures.empty()) return systems[k].measures.back().span_index < span;
    }
    return true;
  };
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (below(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  while (lo < systems.size() && systems[lo].measures.empty()) ++lo;
  return lo;
}

namespace {

// The cursor's position on the last frame. While it stays equal within one system, follow_cursor
// leaves the view wherever the user scrolled it.
struct FollowMemory {
  std::uint64_t span = 0;
  float fraction = 0;
  bool operator==(const FollowMemory&) const = default;
};

const engrave::SystemMeasure* measure_of_span(const engrave::StaffSystem& system,
                                              std::uint64_t span) {
  for (const engrave::SystemMeasure& m : system.measures) {
    if (m.span_index == span) return &m;
  }
  return nullptr;
}

// Where a screen point lies in a layout drawn at `origin`; none without measures.
std::optional<ZoomAnchor> locate(const std::vector<engrave::StaffSystem>& systems, ui::Vec2 origin,
                                 ui::Vec2 anchor) {
  if (systems.empty()) return std::nullopt;
  const ui::Vec2 p{anchor.x - origin.x, anchor.y - origin.y};
  // Takes the first system whose bottom reaches the point, so a gap between two systems belongs to
  // the lower one and a point below them all to the last.
  auto sys = std::partition_point(systems.begin(), systems.end(),
                                  [&](const engrave::StaffSystem& s) { return s.bottom_y < p.y; });
  if (sys == systems.end()) --sys;
  const auto& ms = sys->measures;
  if (ms.empty()) return std::nullopt;
  auto m = std::partition_point(ms.begin(), ms.end(),
                                [&](const engrave::SystemMeasure& x) { return x.right_x < p.x; });
  if (m == ms.end()) --m;
  // std::max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  const float x = std::clamp(p.x, m->left_x, std::max(m->left_x, m->right_x));
  const float y = std::clamp(p.y, sys->top_y, std::max(sys->top_y, sys->bottom_y));
  const float w = m->right_x - m->left_x, h = sys->bottom_y - sys->top_y;
  ZoomAnchor out;
  out.anchor = anchor;
  out.span = m->span_index;
  out.across = w > 0 ? (x - m->left_x) / w : 0;
  out.down = h > 0 ? (y - sys->top_y) / h : 0;
  // The clamped point is what keep_zoom_anchor brings back to its place; the raw one in anchor
  // serves to tell whether the pointer has moved.
  out.screen = {origin.x + x, origin.y + y};
  return out;
}

}  // namespace

void keep_zoom_anchor(ui::Ui& ui, std::optional<PreviousLayout> previous,
                      const std::vector<engrave::StaffSystem>& systems, ui::Vec2 origin) {
  ui::Memory& memory = ui.ctx().memory();
  const ui::Id id = ui.make_id("staff-zoom-anchor");
  if (!previous || previous->systems == nullptr) {
    memory.remove<ZoomAnchor>(id);
    return;
  }
  const ui::Rect visible = ui.clip_rect();
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer.pos;
  const ui::Vec2 point = pointer && visible.contains(*pointer) ? *pointer : visible.center();
  std::optional<ZoomAnchor> anchor = memory.read<ZoomAnchor>(id);
  // The stored anchor is reused while the point moves by less than one, so a run of zoom frames
  // aims at one fixed place instead of adding up small errors.
  if (!anchor || std::hypot(anchor->anchor.x - point.x, anchor->anchor.y - point.y) >= 1) {
    anchor = locate(*previous->systems, previous->origin, point);
    if (!anchor) return;
    memory.write(id, *anchor);
  }
  const std::size_t g = system_of_span(systems, anchor->span);
  if (g >= systems.size()) return;
  const engrave::StaffSystem& system = systems[g];
  const engrave::SystemMeasure* m = measure_of_span(system, anchor->span);
  if (m == nullptr) return;
  // An across of 0.25 is x 150 in a measure from 100 to 300, and x 300 once that measure runs from
  // 200 to 600.
  const ui::Vec2 now{origin.x + m->left_x + anchor->across * (m->right_x - m->left_x),
                     origin.y + system.top_y + anchor->down * (system.bottom_y - system.top_y)};
  ui.ctx().scroll_contents_by({anchor->screen.x - now.x, anchor->screen.y - now.y});
}

void follow_cursor(ui::Ui& ui, FollowState& state, std::uint64_t span, float fraction,
                   const std::vector<engrave::StaffSystem>& systems,
                   const engrave::NotationPlacement& placement, float staff_space,
                   float content_width, ui::Vec2 origin, bool zoom_changed) {
  const std::size_t g = system_of_span(systems, span);
  if (g >= systems.size()) return;
  const ui::Rect visible = ui.clip_rect();
  const float w = visible.width();
  const std::int64_t whole = std::llround(w);
  // After a change of width the current system counts as newly entered, so it is brought into view
  // again.
  if (state.width != whole) {
    state.width = whole;
    state.system.reset();
  }
  const bool new_system = state.system != g;
  if (new_system) state.system = g;
  const FollowMemory now{span, fraction};
  const std::optional<FollowMemory> last =
      ui.ctx().memory().read<FollowMemory>(ui.make_id("staff-follow-cursor"));
  // Written before the zoom return, so the position of a zoom frame counts as seen and the next
  // frame does not scroll for it.
  ui.ctx().memory().write(ui.make_id("staff-follow-cursor"), now);
  if (zoom_changed) return;
  const engrave::StaffSystem& system = systems[g];
  // Starts as the visible area, so an axis that is left alone asks for no scrolling.
  ui::Rect target = visible;
  bool vertical = false;
  if (new_system) {
    const float top = origin.y + system.top_y, bottom = origin.y + system.bottom_y;
    if (!(visible.min.y <= top && bottom <= visible.max.y)) {
      target.min.y = top;
      target.max.y = bottom;
      vertical = true;
    }
  } else if (last == now) {
    return;
  }
  if (w < content_width) {
    const engrave::SystemMeasure* m = measure_of_span(system, span);
    if (m == nullptr) return;
    const float left = origin.x + m->left_x, right = origin.x + m->right_x;
    std::optional<std::pair<float, float>> aim;
    // A measure wider than the view cannot be shown whole, so a strip of one staff space either
    // side of the cursor is followed as it moves. A narrower measure is aimed at once, on entering
    // it.
    if (right - left > w) {
      if (span < placement.measure_maps.size()) {
        const float x = origin.x + engrave::x_at(placement.measure_maps[span], fraction);
        aim = std::pair{x - staff_space, x + staff_space};
      }
    } else if (new_system || !last || last->span != span) {
      aim = std::pair{left, right};
    }
    if (aim && !(visible.min.x <= aim->first && aim->second <= visible.max.x)) {
      target.min.x = aim->first;
      target.max.x = aim->second;
      ui.ctx().scroll_to_rect(target);
      return;
    }
  }
  if (vertical) ui.ctx().scroll_to_rect(target);
}

}  // namespace ostrel::notation
