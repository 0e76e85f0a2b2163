/*
 * Maps each cursor icon to a glyph number of the X11 cursor font, with the left arrow as the
 * fallback.
 */
#include "ui/x11_cursor.h"

#include <X11/cursorfont.h>

namespace ui {

std::optional<std::uint32_t> x11_cursor_font_shape(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::default_:
      return XC_left_ptr;
    case CursorIcon::none:
      // An empty result means that no glyph applies, so the caller has to handle a hidden cursor
      // itself.
      return std::nullopt;
    case CursorIcon::pointing_hand:
      return XC_hand2;
    case CursorIcon::text:
      return XC_xterm;
    case CursorIcon::crosshair:
      return XC_crosshair;
    case CursorIcon::move:
      return XC_fleur;
    case CursorIcon::grab:
      // Cursor themes draw this glyph as the open hand.
      return XC_hand1;
    case CursorIcon::grabbing:
      return XC_fleur;
    case CursorIcon::not_allowed:
      return XC_circle;
    case CursorIcon::wait:
      return XC_watch;
    case CursorIcon::resize_horizontal:
      return XC_sb_h_double_arrow;
    case CursorIcon::resize_vertical:
      return XC_sb_v_double_arrow;
    // The font has no diagonal double arrow, so one corner glyph stands for both directions of the
    // diagonal.
    case CursorIcon::resize_nw_se:
      return XC_bottom_right_corner;
    case CursorIcon::resize_ne_sw:
      return XC_bottom_left_corner;
    case CursorIcon::zoom_in:
      return XC_plus;
    case CursorIcon::zoom_out:
      return XC_left_ptr;
  }
  // Reached only by a value that matches no case above.
  return XC_left_ptr;
}

}  // namespace ui
