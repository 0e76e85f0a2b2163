#pragma once
// The X11 standard cursor font shape that shows a cursor icon, for windows that set their
// pointer through Xlib (the plug-in views' child windows): the glyph index that
// XCreateFontCursor takes. No X11 header here.

#include <cstdint>
#include <optional>

#include "ui/platform_output.h"

namespace ui {

// Nothing for CursorIcon::none: the window hides the pointer instead (an empty cursor).
// Icons the font has no likeness of get the nearest shape: zoom in a plus, zoom out the
// arrow, grabbing the four-way move arrows.
std::optional<std::uint32_t> x11_cursor_font_shape(CursorIcon icon);

}  // namespace ui
