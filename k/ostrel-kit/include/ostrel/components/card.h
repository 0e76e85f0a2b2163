#pragma once
// The kit's card: a framed block of content with an optional header (icon badge,
// title, description, trailing element). A static card only frames; an interactive
// one is a single clickable, focusable element with a hover animation, a pointing-hand
// cursor, a focus ring and a selected state. Built anew every frame; its only memory is
// its hover flag and hover animation under the card's id.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"
#include "ui/style.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

struct CardColors {
  ui::Color32 fill;
  ui::Color32 outline;
};

// The fill and outline of a card: raised or surface, the accent-soft fill and accent
// outline when selected, a fill and outline growing with `hover` otherwise; an
// unbordered card's outline fades with the hover and is invisible at rest.
CardColors card_colors(const Theme& theme, bool raised, bool bordered, bool selected, float hover);

// Corner radii of a card, one byte each: north-west, north-east, south-west, south-east.
using CardRadii = std::array<std::uint8_t, 4>;

// The strokes over a filled card: the inset highlight (with `highlight` or in the dark),
// the selection glow and a tinted inner outline. Nothing when the rectangle is not
// visible in the ui.
void paint_card_decorations(ui::Ui& ui, ui::Rect rect, CardRadii radii, const Theme& theme,
                            bool highlight, bool glow, std::optional<ui::Color32> tint);

// The card's inner margin for a padding size (0, 1, 2 or more) and density.
ui::Margin card_padding(std::uint8_t size, bool comfortable);

struct Card {
  std::optional<float> max_width;      // outer width limit
  std::optional<float> min_height;     // outer height floor
  std::optional<ui::Color32> tint;     // a 1-point inner outline
  std::optional<std::string> id_salt;  // identity (else the title, else "card")
  std::optional<std::string> title;    // also the accessible label
  std::optional<std::string> description;
  bool elevated = false;     // raised fill, elevation shadow, inset highlight
  bool outlined = false;     // border visible at rest (else only while hovered)
  bool interactive = false;  // clickable and focusable, with the hover animation
  bool selected = false;
  std::uint8_t padding = 1;  // padding size 0, 1, or 2 and above
  Icon icon = Icon::None;    // the header badge's glyph; None: no badge
  std::uint8_t corner_radius = 10;

  // Draws the card around `content`. `trailing` (optional) sits at the header's right;
  // `gap_after_header` puts 10 points below the header. The response is the card's.
  ui::Response show(ui::Ui& ui, const std::function<void(ui::Ui&)>& trailing, bool gap_after_header,
                    const std::function<void(ui::Ui&)>& content) const;
};

}  // namespace ostrel
