#pragma once
// The staff zoom: a per-mille value kept by the caller within 550..2400, changed in
// eight steps by two icon buttons, reset by a percentage button, or scaled by the
// pinch or Ctrl + wheel gesture over the staff.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "ostrel/i18n/catalog.h"
#include "ui/ui.h"

namespace ostrel::notation {

inline constexpr std::uint16_t kZoomSteps[] = {550, 750, 1000, 1250, 1500, 1750, 2000, 2400};
inline constexpr std::uint16_t kZoomMin = 550, kZoomMax = 2400, kZoomDefault = 1000;

std::uint16_t clamp_zoom(std::uint16_t zoom);
// The first step above, or the last below, the zoom; none at the end of the steps.
std::optional<std::uint16_t> zoom_step(std::uint16_t zoom, bool zoom_in);
// The percentage the zoom button shows, "110%" or "110 %" by language.
std::string zoom_percent_text(Language language, std::uint16_t zoom);
// The staff space factor of a zoom: clamp(zoom) / 1000.
float zoom_factor(std::uint16_t zoom);

// One step button; disabled without a further step. Returns its response.
ui::Response zoom_buttons(ui::Ui& ui, std::uint16_t& zoom, bool zoom_in);
// The percentage button, 48 points wide: a click returns to 100 %, and a change asks for
// a repaint. `reset_hover` is its tooltip (empty: none).
ui::Response zoom_button(ui::Ui& ui, std::uint16_t& zoom, std::string_view reset_hover = {});
// Out, percentage, in (in first in a right-to-left row); asks for a repaint when the
// zoom changed. `reset_hover` is the percentage button's tooltip (empty: none).
void zoom_controls(ui::Ui& ui, std::uint16_t& zoom, std::string_view reset_hover = {});
// The frame's zoom gesture while the pointer is inside `rect`; the gesture is consumed.
void zoom_gesture(ui::Ui& ui, ui::Rect rect, std::uint16_t& zoom);

// The first system whose last measure's span is not below `span`; the system count
// when there is none.
std::size_t system_of_span(const std::vector<engrave::StaffSystem>& systems, std::uint64_t span);

// The musical point a zoom change keeps on screen: where it was on screen, and where
// it lies in the layout (span, fraction across the measure and down the system).
struct ZoomAnchor {
  ui::Vec2 anchor;
  std::uint64_t span = 0;
  float across = 0, down = 0;
  ui::Vec2 screen;
};

// The systems of the engraving a zoom change replaced, and where it was drawn.
struct PreviousLayout {
  const std::vector<engrave::StaffSystem>* systems = nullptr;
  ui::Vec2 origin;
};

// After a zoom change (a previous layout given) scrolls the enclosing area so that the
// point under the pointer, or the middle of the view, stays; repeated steps with the
// pointer still reuse the first anchor. Without a change the anchor is forgotten.
void keep_zoom_anchor(ui::Ui& ui, std::optional<PreviousLayout> previous,
                      const std::vector<engrave::StaffSystem>& systems, ui::Vec2 origin);

// Where the cursor was last seen: its system and the view width then (whole points).
struct FollowState {
  std::optional<std::size_t> system;
  std::optional<std::int64_t> width;
};

// Keeps the cursor's system, and its measure or the cursor itself, in view.
void follow_cursor(ui::Ui& ui, FollowState& state, std::uint64_t span, float fraction,
                   const std::vector<engrave::StaffSystem>& systems,
                   const engrave::NotationPlacement& placement, float staff_space,
                   float content_width, ui::Vec2 origin, bool zoom_changed);

}  // namespace ostrel::notation
