// The hosted window's arithmetic: placement, editor scale and size, and the key, cursor
// and modifier translations towards the editor.

#include <algorithm>
#include <cmath>

#include "ostrel/hosted/window.h"

namespace ostrel {
namespace {

// std::clamp needs lo <= hi; here the lower bound wins when they cross.
float clamp_low_wins(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

bool finite_positive(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

HostedGeometry hosted_window_geometry(ui::Rect content, ui::Vec2 preferred, ui::Vec2 default_size,
                                      ui::Vec2 offset) {
  const float W = content.width(), H = content.height();
  float pw = preferred.x, ph = preferred.y;
  if (!finite_positive(pw) || !finite_positive(ph)) {
    pw = kHostedFallbackSize.x;
    ph = kHostedFallbackSize.y;
  }
  const bool has_default = finite_positive(default_size.x) && finite_positive(default_size.y);
  const float dw = has_default ? default_size.x : 0.0f;
  const float dh = has_default ? default_size.y : 0.0f;

  HostedGeometry g;
  g.max_size = {std::max(W - 32.0f, 400.0f), std::max(H - 40.0f, 300.0f)};
  g.min_size = {std::min(std::max(dw * 0.65f, 480.0f), g.max_size.x),
                std::min(std::max(dh * 0.65f + kHostedChromeHeight, 320.0f), g.max_size.y)};
  ui::Vec2 upper = g.max_size;
  if (!has_default) {
    upper = {std::min(std::clamp(W * 0.78f, 520.0f, 900.0f), g.max_size.x),
             std::min(std::clamp(H * 0.76f, 380.0f, 580.0f), g.max_size.y)};
  }
  const ui::Vec2 size{clamp_low_wins(pw, g.min_size.x, upper.x),
                      clamp_low_wins(ph + kHostedChromeHeight, g.min_size.y, upper.y)};

  const float ox = std::isfinite(offset.x) ? offset.x : 0.0f;
  const float oy = std::isfinite(offset.y) ? offset.y : 0.0f;
  const ui::Vec2 centre = content.center();
  ui::Vec2 pos{centre.x - size.x * 0.5f + ox, centre.y - size.y * 0.5f + oy};
  pos.x = clamp_low_wins(pos.x, content.min.x + 16.0f, content.max.x - 16.0f - size.x);
  pos.y = clamp_low_wins(pos.y, content.min.y + 20.0f, content.max.y - 20.0f - size.y);
  g.rect = ui::Rect::from_min_size(pos, size);
  return g;
}

HostedEditorSizing hosted_editor_sizing(ui::Vec2 native, ui::Vec2 area, float pixels_per_point) {
  const float ppp = finite_positive(pixels_per_point) ? pixels_per_point : 1.0f;
  const float aw = finite_positive(area.x) ? area.x : 1.0f;
  const float ah = finite_positive(area.y) ? area.y : 1.0f;
  const float nw = std::isfinite(native.x) && native.x > 0.0f ? native.x : 0.0f;
  const float nh = std::isfinite(native.y) && native.y > 0.0f ? native.y : 0.0f;
  const float fit = std::max({nw / aw, nh / ah, 1.0f});
  HostedEditorSizing s;
  const bool known = nw > 0.0f || nh > 0.0f;
  s.scale = known ? std::clamp(ppp / fit, 0.5f, 4.0f) : std::clamp(ppp, 1.0f, 2.0f);
  s.width = static_cast<std::uint32_t>(std::max(nw, std::round(aw * fit)));
  s.height = static_cast<std::uint32_t>(std::max(nh, std::round(ah * fit)));
  return s;
}

std::optional<std::int32_t> hosted_key_code(ui::Key key) {
  using ui::Key;
  switch (key) {
    case Key::arrow_down: return 0;
    case Key::arrow_left: return 1;
    case Key::arrow_right: return 2;
    case Key::arrow_up: return 3;
    case Key::escape: return 4;
    case Key::tab: return 5;
    case Key::backspace: return 6;
    case Key::enter: return 7;
    case Key::space: return 8;
    case Key::insert: return 9;
    case Key::delete_: return 10;
    case Key::home: return 11;
    case Key::end: return 12;
    case Key::page_up: return 13;
    case Key::page_down: return 14;
    case Key::minus: return 15;
    case Key::plus:
    case Key::equals: return 16;
    case Key::period: return 17;
    case Key::comma: return 18;
    case Key::a: return 29;
    case Key::c: return 30;
    case Key::v: return 31;
    case Key::x: return 32;
    case Key::y: return 33;
    case Key::z: return 34;
    default: break;
  }
  if (key >= Key::num0 && key <= Key::num9)
    return 19 + (static_cast<std::int32_t>(key) - static_cast<std::int32_t>(Key::num0));
  return std::nullopt;
}

ui::CursorIcon hosted_cursor_icon(std::uint32_t kind) {
  switch (kind) {
    case 1: return ui::CursorIcon::pointing_hand;
    case 2: return ui::CursorIcon::text;
    case 3: return ui::CursorIcon::resize_vertical;
    case 4: return ui::CursorIcon::resize_horizontal;
    // The window layer draws its own open and closed hands (it has them where the
    // system has none).
    case 5: return ui::CursorIcon::grab;
    case 6: return ui::CursorIcon::grabbing;
    default: return ui::CursorIcon::default_;
  }
}

std::uint32_t hosted_modifier_bits(const ui::Modifiers& m) {
  // The toolkit's `command` is Ctrl on this platform; only a real command key sets bit 3.
  return (m.shift ? kHostedShift : 0u) | (m.ctrl || m.command ? kHostedCtrl : 0u) |
         (m.alt ? kHostedAlt : 0u) | (m.mac_cmd ? kHostedCommand : 0u);
}

}  // namespace ostrel
