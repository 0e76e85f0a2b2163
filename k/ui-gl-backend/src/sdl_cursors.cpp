/*
 * Chooses what shows each cursor icon and builds the SDL cursor for it. sdl_cursor_shape answers
 * with one of three alternatives: nothing for a hidden pointer, one of SDL's system cursors, or a
 * pointer to one of the bitmaps drawn here as text. create_sdl_cursor asks it first and then acts
 * on the alternative it finds, turning a drawing into the two bit planes that SDL takes. The
 * bitmaps are constants that live as long as the program, so pointers to them need no owner, while
 * a created cursor belongs to the caller.
 */
#include "sdl_cursors.h"

namespace ui::gl {
namespace {

// An open hand, the palm seen from the front.
constexpr CursorBitmap kOpenHand{{
                                     "       XX       ",
                                     "   XX X..XXX    ",
                                     "  X..XX..X..X   ",
                                     "  X..XX..X..X X ",
                                     "   X..X..X..XX.X",
                                     "   X..X..X..X..X",
                                     " XX X.......X..X",
                                     "X..XX..........X",
                                     "X...X.........X ",
                                     " X............X ",
                                     "  X...........X ",
                                     "  X..........X  ",
                                     "   X.........X  ",
                                     "    X.......X   ",
                                     "     X......X   ",
                                     "     XXXXXXXX   ",
                                 },
                                 8,
                                 8};

// The same hand closed on what it holds.
constexpr CursorBitmap kClosedHand{{
                                       "                ",
                                       "                ",
                                       "                ",
                                       "    XX XX XX    ",
                                       "   X..X..X..XX  ",
                                       "   X........X.X ",
                                       "    X.........X ",
                                       "   XX.........X ",
                                       "  X...........X ",
                                       "  X...........X ",
                                       "  X..........X  ",
                                       "   X.........X  ",
                                       "    X.......X   ",
                                       "     X......X   ",
                                       "     XXXXXXXX   ",
                                       "                ",
                                   },
                                   8,
                                   9};

// Magnifiers: a lens with a handle and a plus or a minus inside ('|' is the plus's bar,
// white in the minus); the hot spot is the lens's centre.
// clang-format off
constexpr std::array<const char*, 16> kMagnifier{
    "   XXXXX        ",
    "  X.....X       ",
    " X.......X      ",
    "X....|....X     ",
    "X....|....X     ",
    "X..XXXXX..X     ",
    "X....|....X     ",
    "X....|....X     ",
    " X.......X      ",
    "  X.....XXX     ",
    "   XXXXX.XXX    ",
    "         X.XX   ",
    "          X.XX  ",
    "           X.XX ",
    "            X.X ",
    "             X  ",
};
// clang-format on
constexpr CursorBitmap kZoomIn{kMagnifier, 5, 5, true};
// With bar_black false the '|' cells in rows 3, 4, 6 and 7 turn white like the lens around them,
// which leaves the black bar of row 5 as a minus.
constexpr CursorBitmap kZoomOut{kMagnifier, 5, 5, false};

}  // namespace

// The bitmap pointers refer to static constants: they stay valid after the return and must not be
// freed.
SdlCursorShape sdl_cursor_shape(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::default_:
      return SDL_SYSTEM_CURSOR_ARROW;
    case CursorIcon::none:
      // The empty alternative means hidden on purpose; it is kept apart from the arrow, which
      // stands in for unknown values.
      return std::monostate{};
    case CursorIcon::pointing_hand:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorIcon::text:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorIcon::crosshair:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorIcon::move:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorIcon::grab:
      return &kOpenHand;
    case CursorIcon::grabbing:
      return &kClosedHand;
    case CursorIcon::not_allowed:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorIcon::wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorIcon::resize_horizontal:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorIcon::resize_vertical:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorIcon::resize_nw_se:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorIcon::resize_ne_sw:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorIcon::zoom_in:
      return &kZoomIn;
    case CursorIcon::zoom_out:
      return &kZoomOut;
  }
  // Reached only by a value that matches no case. The switch has no default, so a compiler can
  // warn when a new enumerator is left out.
  return SDL_SYSTEM_CURSOR_ARROW;
}

// Tries the alternatives of the shape in turn. The result is a new cursor on each call, so a
// caller that wants to reuse one has to keep it, as SdlWindow does in its array.
SDL_Cursor* create_sdl_cursor(CursorIcon icon) {
  const SdlCursorShape shape = sdl_cursor_shape(icon);
  if (const auto* system = std::get_if<SDL_SystemCursor>(&shape))
    return SDL_CreateSystemCursor(*system);
  const auto* bitmap = std::get_if<const CursorBitmap*>(&shape);
  // Neither a system cursor nor a bitmap: the pointer is to be hidden, which the window does with
  // SDL_ShowCursor and not with a cursor.
  if (!bitmap) return nullptr;
  // One bit per pixel, most significant first: data 1 is black, data 0 with mask 1 white.
  Uint8 data[32] = {}, mask[32] = {};
  // Each row string must hold at least 16 characters, since x runs to 15 with no check of the
  // length.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const char c = (*bitmap)->rows[static_cast<std::size_t>(y)][x];
      // A row takes two bytes. For x = 10, y = 3 the byte is 3 * 2 + 1 = 7 and the bit is 0x80 >>
      // 2 = 0x20.
      const int byte = y * 2 + x / 8;
      const auto bit = static_cast<Uint8>(0x80 >> (x % 8));
      if (c == 'X' || (c == '|' && (*bitmap)->bar_black)) data[byte] |= bit;
      // Any character but a space is opaque, so '.' and a '|' that is not black get the mask bit
      // alone and come out white.
      if (c != ' ') mask[byte] |= bit;
    }
  // SDL makes its own copy of both planes, so the local arrays may go out of scope here.
  return SDL_CreateCursor(data, mask, 16, 16, (*bitmap)->hot_x, (*bitmap)->hot_y);
}

}  // namespace ui::gl
