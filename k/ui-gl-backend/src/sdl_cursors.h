#pragma once
// Cursor icons under SDL: SDL's system cursors where SDL has the shape, small bitmaps of
// our own for the icons it has none for (open and closed hand, magnifiers).

#include <SDL.h>

#include <array>
#include <variant>

#include "ui/platform_output.h"

namespace ui::gl {

// A 16 x 16 two-colour cursor: 'X' black, '.' white, ' ' transparent, '|' black or white
// by bar_black (one drawing serves for two cursors); the hot spot is where the pointer's
// position lies.
struct CursorBitmap {
  std::array<const char*, 16> rows;
  int hot_x = 0;
  int hot_y = 0;
  bool bar_black = false;
};

// What shows the icon: nothing (the pointer hidden), a system cursor or a bitmap.
using SdlCursorShape = std::variant<std::monostate, SDL_SystemCursor, const CursorBitmap*>;
SdlCursorShape sdl_cursor_shape(CursorIcon icon);

// The cursor for the icon (the caller frees it with SDL_FreeCursor); nullptr for the
// hidden pointer or when SDL cannot make it.
SDL_Cursor* create_sdl_cursor(CursorIcon icon);

}  // namespace ui::gl
