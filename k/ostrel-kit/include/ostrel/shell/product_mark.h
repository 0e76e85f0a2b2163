#pragma once
// Small services the product shells and the kit dialogs share: the product's mark
// decoded once into a texture, the icon that stands for a file, shortcut texts with the
// key names the user sees, and the elapsed-time text of a progress dialog.
//
// [ui thread] for product_mark_texture; the rest are pure.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/text.h"
#include "ui/texture.h"

namespace ui {
class Context;
}

namespace ostrel {

// The product's mark as a texture, decoded from `png` on the first call per product id
// and then kept in the context's memory. Only an 8-bit RGBA file of at most 512 x 512
// is taken; any other file gives nothing, now and on every later call (no new attempt),
// and the caller paints its fallback icon.
std::optional<ui::TextureId> product_mark_texture(ui::Context& ctx, std::string_view product_id,
                                                  std::span<const std::byte> png);

// The icon of a file from the end of its name (ASCII case ignored): audio, MIDI and
// scores, data, documents, else the "other file" icon (197).
Icon file_type_icon(std::string_view name);

// "Ctrl / Cmd", "Ctrl/Cmd", "Cmd" become "Ctrl"; "Option" becomes "Alt" (case-sensitive).
std::string platform_key_labels(std::string_view shortcut);

// Rounded whole seconds: "42s" below a minute, else "m:ss" with no hours ("125:00").
std::string format_elapsed(float seconds);

// The font and the reserved right end of a product's brand heading row; the shell
// draws the heading itself.
struct BrandHeading {
  std::optional<ui::FontId> title_font;      // none: the shell's default
  std::optional<ui::Color32> title_colour;   // none: the theme's text
  float trailing = 0.0f;                     // width kept free at the right of the row

  BrandHeading& font(ui::FontId font, ui::Color32 colour) {
    title_font = font;
    title_colour = colour;
    return *this;
  }
  // max(w, 0); a NaN keeps nothing free.
  BrandHeading& reserve_trailing(float w) {
    trailing = w > 0.0f ? w : 0.0f;
    return *this;
  }
};

}  // namespace ostrel
