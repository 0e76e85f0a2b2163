#pragma once
// Paint layers: everything is drawn in order of the layer's order, then of its
// position in the stacking of that order (areas brought to the top come last).

#include <cstdint>
#include <functional>

#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {

enum class Order : std::uint8_t { background, middle, foreground, tooltip, debug };

struct LayerId {
  Order order = Order::background;
  Id id;

  static LayerId background() { return {Order::background, Id::from("background")}; }
  constexpr bool operator==(const LayerId&) const = default;
  // Tooltips and debug output never take pointer input.
  constexpr bool allows_interaction() const {
    return order != Order::tooltip && order != Order::debug;
  }
};

// Scale then translate: how a layer's contents (drawn in layer points) land on the screen.
struct LayerTransform {
  float scale = 1.0f;
  Vec2 translation;

  constexpr Vec2 apply(Vec2 p) const { return p * scale + translation; }
  constexpr Vec2 invert(Vec2 p) const { return (p - translation) * (1.0f / scale); }
  constexpr Rect apply(const Rect& r) const { return {apply(r.min), apply(r.max)}; }
  constexpr bool is_identity() const { return scale == 1.0f && translation == Vec2{}; }
};

struct LayerIdHash {
  std::size_t operator()(const LayerId& l) const noexcept {
    return static_cast<std::size_t>(l.id.value() * 31 + static_cast<std::uint64_t>(l.order));
  }
};

}  // namespace ui
