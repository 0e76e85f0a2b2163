#pragma once
// One row of the preset library list: a 30-point clickable, focusable strip with a
// coloured selection state, an optional dark swatch holding a sparkline of the preset's
// sound, the preset's label and an optional action button (an icon with its own hover
// text) at the right end. The library view decides what clicks do.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {

inline constexpr std::uint8_t kRowActionOff = 0;
inline constexpr std::uint8_t kRowActionOn = 1;
inline constexpr std::uint8_t kRowNoAction = 2;

struct LibraryRowSpec {
  std::optional<ui::Color32> colour;  // absent: the theme's accent
  std::string action_hover_text;      // only with an action
  Icon action_icon = Icon::MoreHorizontal;
  std::uint8_t action_state = kRowNoAction;  // off, on, or no action
  std::uint64_t id_seed = 0;                 // combined with the ui's id
  std::string label;
  std::span<const float> points;  // the sparkline, each -1..1; borrowed for the call
  std::uint32_t graph_mode = 0;   // 0 plain line, 1 gradient band
  ui::Color32 graph_a, graph_b;   // the gradient band's colours
  std::uint8_t selected = 0;
  std::uint8_t swatch = 0;  // draw the dark swatch behind the sparkline
};

struct LibraryRowResponse {
  ui::Response row;
  std::optional<ui::Response> action;  // absent when the row has no action
};

// Takes the ui's available width by 30 points. The sparkline shows only with the swatch,
// at 160 points or wider and with at least one point (a single point draws no curve).
LibraryRowResponse library_row(const LibraryRowSpec& spec, ui::Ui& ui);

}  // namespace ostrel::studio
