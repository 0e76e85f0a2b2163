#pragma once
// Points, rectangles and premultiplied colours: the vocabulary every other toolkit
// header shares. Coordinates are logical points (physical pixels = points x
// pixels_per_point), y grows downwards. Standard library only.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
  float length() const { return std::hypot(x, y); }
};

// An axis-aligned rectangle from min (top left) to max (bottom right). A rectangle
// whose max is below its min on either axis is empty ("nothing").
struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect nothing() { return {{1e30f, 1e30f}, {-1e30f, -1e30f}}; }
  static constexpr Rect everything() { return {{-1e30f, -1e30f}, {1e30f, 1e30f}}; }

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  // Positive area (a zero-width rectangle is empty too).
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  bool is_finite() const { return min.is_finite() && max.is_finite(); }
  // Edges included.
  constexpr bool contains(Vec2 p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
  }
  constexpr bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  constexpr Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
            {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  constexpr Rect shrink(float d) const { return expand(-d); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr bool operator==(const Rect&) const = default;
};

// Placement along one axis: left/top, centre, right/bottom.
enum class Align : std::uint8_t { min, center, max };

// An anchor point of a rectangle, one alignment per axis.
struct Align2 {
  Align x = Align::min;
  Align y = Align::min;

  // The top-left corner of a box of `size` whose anchor lies at pos.
  constexpr Vec2 place(Vec2 pos, Vec2 size) const {
    const float fx = x == Align::min ? 0.0f : x == Align::center ? 0.5f : 1.0f;
    const float fy = y == Align::min ? 0.0f : y == Align::center ? 0.5f : 1.0f;
    return {pos.x - size.x * fx, pos.y - size.y * fy};
  }
  static constexpr Align2 left_top() { return {Align::min, Align::min}; }
  static constexpr Align2 center_center() { return {Align::center, Align::center}; }
  constexpr bool operator==(const Align2&) const = default;
};

// Four bytes R, G, B, A with premultiplied alpha (r, g, b <= a for any colour the
// toolkit makes). Fully transparent is (0, 0, 0, 0).
struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                   std::uint8_t a) {
    return {r, g, b, a};
  }
  static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
  }
  // Straight (unmultiplied) colour in, premultiplied out; rounds to nearest.
  static constexpr Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                  std::uint8_t a) {
    auto mul = [a](std::uint8_t c) {
      return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
    };
    return {mul(r), mul(g), mul(b), a};
  }
  static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }

  // All four channels scaled by factor in [0, 1] (NaN counts as 0): the premultiplied
  // form of fading a colour.
  Color32 multiply(float factor) const {
    if (!(factor > 0.0f)) return transparent();
    if (factor >= 1.0f) return *this;
    auto m = [factor](std::uint8_t c) {
      return static_cast<std::uint8_t>(static_cast<float>(c) * factor + 0.5f);
    };
    return {m(r), m(g), m(b), m(a)};
  }
  // The stored (premultiplied) bytes interpolated from this colour (t = 0) to `to`
  // (t = 1), each rounded half up; t is clamped to 0..1 (NaN counts as 0).
  Color32 lerp_to(Color32 to, float t) const {
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    auto l = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::floor(
          static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t + 0.5f));
    };
    return {l(r, to.r), l(g, to.g), l(b, to.b), l(a, to.a)};
  }
  constexpr bool is_transparent() const { return a == 0 && r == 0 && g == 0 && b == 0; }
  constexpr bool operator==(const Color32&) const = default;
};

}  // namespace ui
