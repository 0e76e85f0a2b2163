#pragma once
// The chrome the kit's dialogs share: the dimming scrim, the tone badge, the two header
// bands (one led by a tone badge, one by a product mark) with their close buttons, the
// floating close button of a headerless sheet, the click-outside test and the minimum
// sizes of the dialog builders.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/components/badge.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct Theme;

// Tone byte of a header without a badge.
inline constexpr std::uint8_t kNoBadge = 5;

// What a dialog's header shows. Texts are the caller's (translated) texts.
struct DialogHeader {
  std::string title;
  std::string subtitle;               // empty: no second line
  std::string close_label = "Close";  // the close button's tooltip and accessible name
  bool closable = true;               // the header has a close button
  Icon icon = Icon::None;             // the glyph of the badge
  std::uint8_t tone = kNoBadge;       // badge tone 0..4 (as BadgeTone); kNoBadge: none
  // The product mark of the mark header; a painter also stands in for the badge of
  // the badge header, painting its whole square.
  std::optional<MarkSpec> mark;
  MarkTone mark_tone = MarkTone::Neutral;
  std::optional<ui::Color32> title_color;     // default Theme text
  std::optional<ui::Color32> subtitle_color;  // default Theme text_muted
};

// The scrim over the whole screen (rounded to 1/32 point), square, in the dark or
// light dimming, faded by `opacity`, on the ui's painter.
void paint_modal_scrim(ui::Context& ctx, ui::Ui& ui, bool dark, float opacity);
void paint_modal_scrim(ui::Context& ctx, ui::Ui& ui, const Theme& theme, float opacity);

// A 34 x 34 badge with the icon at 16.5 points in the tone's colour (any byte above 4
// is neutral); its tinted fill and outline only under rounded window corners.
ui::Response tone_badge(ui::Ui& ui, std::uint8_t tone, Icon icon, const Theme& theme);

// The header band led by a tone badge (when `tone` is not kNoBadge), `width` wide, top
// corners rounded under rounded window corners. Its close button sets `close`. The
// response's rectangle is the band.
ui::Response dialog_header_with_badge(ui::Ui& ui, const DialogHeader& header, const Theme& theme,
                                      float width, bool& close);

struct HeaderExtent {
  float height = 0.0f;       // the band and its rule
  float body_inset = 22.0f;  // the top inset of the dialog body below it
};
// The header band led by the product mark at 38 points, then a 1-point rule in
// `border`; nothing for no header: (0, 22). With one: (band height + 1, 14).
HeaderExtent dialog_header_with_mark(ui::Ui& ui, const std::optional<DialogHeader>& header,
                                     const Theme& theme, float width, bool& close);

// The close button of a headerless sheet: 30 x 30, 10 points in from the sheet's top
// and right edges. A click or keyboard activation sets `close`.
void dialog_close_area(ui::Ui& ui, ui::Rect sheet, const std::string& close_label, bool& close);

// True when the response was clicked (pointer or keyboard) with the pointer outside
// `rect` (edges count as inside) or nowhere known.
bool clicked_outside(ui::Context& ctx, const ui::Response& response, ui::Rect rect);

// Builder minimums: a finite width below the minimum becomes the minimum; a
// non-finite one leaves `current` as it is.
float sheet_width_request(float current, float requested);        // at least 240
float modal_width_request(float current, float requested);        // at least 200
float modal_second_size_request(float current, float requested);  // at least 140

}  // namespace ostrel
