#pragma once
// Single-line text shared by the kit's controls, dialogs and the product views:
// laying a text out on one line, measuring it, painting a laid-out text in a colour,
// shortening it with an ellipsis to fit, the short hint of a keyboard shortcut and the
// width of a row of text pieces. Stateless: repeated frames are cheap through the
// text engine's layout cache.
//
// [ui thread]

#include <span>
#include <string>
#include <string_view>

#include "base/language.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/shortcut.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace ostrel {

using base::Language;

using LaidOutText = ui::GalleyPtr;

// The text on one line, never wrapped, laid out in opaque white (the colour is chosen
// when painting).
LaidOutText layout_single_line(ui::Context& ctx, std::string_view text, const ui::FontId& font);
// The width of layout_single_line, points.
float text_width(ui::Context& ctx, std::string_view text, const ui::FontId& font);
// Adds the laid-out text with its top-left corner at `pos`, in `color`, under the
// painter's clip rectangle and opacity.
void paint_laid_out_text(const ui::Painter& painter, ui::Vec2 pos, const LaidOutText& text,
                         ui::Color32 color);

struct ElidedLine {
  LaidOutText text;
  bool elided = false;
};
// The text whole when it is at most max_width + 0.5 points wide; otherwise the longest
// leading part that fits followed by "…" (found by binary search over the grapheme
// count, at most about log2(length) + 2 layouts), or "…" alone when even that is too
// wide. The kept part is not trimmed: a space before the ellipsis stays.
ElidedLine layout_elided(ui::Context& ctx, std::string_view text, const ui::FontId& font,
                         float max_width);

// The hint buttons and menu rows show for a shortcut, in `language`: the modifiers in
// the toolkit's order (Ctrl, Alt, Shift) and the key joined by "+", the modifier names
// and the Space, Enter and Esc keys in the kit's words of the language ("Strg+O",
// "Leertaste"), the arrow keys written as arrows ("Ctrl+↓"), other keys as the toolkit
// writes them ("F5", "Ctrl+-"). English reads as the toolkit's form ("Ctrl+Shift+S",
// "Escape"). The widgets pass active_language(ctx).
std::string format_shortcut_text(const ui::KeyboardShortcut& shortcut,
                                 Language language = Language::English);

// The width of a row of text pieces in the style's button font, as a segmented row
// lays them out: the pieces' widths, 7 points of padding on each side of each, 1 point
// between neighbours; 0 for none.
float text_pieces_width(const ui::Ui& ui, std::span<const std::string_view> texts);

// A label: the text wrapped at `wrap` points (infinite: one line), allocated at the
// ui's cursor and painted in `colour`; its response (no sense).
ui::Response text_block(ui::Ui& ui, std::string_view text, const ui::FontId& font,
                        ui::Color32 colour, float wrap);

// One line cut to `max_width` (layout_elided), allocated at the ui's cursor at exactly
// its laid-out size (sensing hover), painted in `colour` and named as a label with the
// whole text; when it was cut, hovering it shows `tooltip`.
ui::Response elided_label(ui::Ui& ui, std::string_view text, const ui::FontId& font,
                          float max_width, ui::Color32 colour, std::string_view tooltip);

// The text without ASCII white space (space, tab, line breaks, form feed, vertical tab)
// at either end.
std::string_view trim_white_space(std::string_view text);

// The font of kit headings and large labels at `size` points.
ui::FontId heading_font(const ui::Ui& ui, float size);

}  // namespace ostrel
