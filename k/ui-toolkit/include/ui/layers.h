#pragma once
// Paint layers: everything is drawn in order of the layer's order, then of its
// position in the stacking of that order (areas brought to the top come last).

#include <cstdint>
#include <functional>

#include "ui/id.h"

namespace ui {

enum class Order : std::uint8_t { background, middle, foreground, tooltip, debug };

struct LayerId {
  Order order = Order::background;
  Id id;

  static LayerId background() { return {Order::background, Id::from("background")}; }
  constexpr bool operator==(const LayerId&) const = default;
  // Tooltips and debug output never take pointer input.
  constexpr bool allows_interaction() const { return order != Order::tooltip && order != Order::debug; }
};

struct LayerIdHash {
  std::size_t operator()(const LayerId& l) const noexcept {
    return static_cast<std::size_t>(l.id.value() * 31 + static_cast<std::uint64_t>(l.order));
  }
};

}  // namespace ui
