#pragma once
// Small painting helpers the bass editor's canvases share (the timeline and the piano
// roll): colours written as hex, white and black at an alpha, the dark or light pick,
// the two font families, axis lines and the slack test of a line's x.
//
// [ui thread]

#include <cstdint>

#include "ui/painter.h"

namespace grumbolt::painting {

using ui::Color32;

constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}
// White with alpha a, premultiplied.
constexpr Color32 white(std::uint8_t a) {
  return {a, a, a, a};
}
// Black with alpha a.
constexpr Color32 black(std::uint8_t a) {
  return {0, 0, 0, a};
}
inline Color32 pick(bool dark, Color32 d, Color32 l) {
  return dark ? d : l;
}
// 0.299 r + 0.587 g + 0.114 b of the stored bytes: whether a label on it goes dark.
inline float luminance(Color32 c) {
  return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

inline ui::FontId mono(float size) {
  return {size, "monospace"};
}
inline ui::FontId prop(float size) {
  return {size, "proportional"};
}
inline ui::CornerRadius radius(float r) {
  return ui::CornerRadius::same(r);
}
inline constexpr ui::Align2 kLeft{ui::Align::min, ui::Align::center};
inline constexpr ui::Align2 kCentre = ui::Align2::center_center();

inline void vline(const ui::Painter& p, float x, float y0, float y1, ui::Stroke s) {
  p.line_segment({x, y0}, {x, y1}, s);
}
inline void hline(const ui::Painter& p, float y, float x0, float x1, ui::Stroke s) {
  p.line_segment({x0, y}, {x1, y}, s);
}
// Whether x lies within the rectangle's x range widened by `slack` either side.
inline bool within(float x, const ui::Rect& r, float slack) {
  return x >= r.min.x - slack && x <= r.max.x + slack;
}

}  // namespace grumbolt::painting
