#include "ui/x11_cursor.h"

#include <X11/cursorfont.h>
#include <gtest/gtest.h>

#include <set>

namespace ui {
namespace {

TEST(X11Cursor, IconsOfDifferentMeaningGetDifferentGlyphsOfTheFont) {
  std::set<std::uint32_t> distinct;
  const CursorIcon own_shape[] = {
      CursorIcon::default_,        CursorIcon::pointing_hand, CursorIcon::text,
      CursorIcon::crosshair,       CursorIcon::move,          CursorIcon::grab,
      CursorIcon::not_allowed,     CursorIcon::wait,          CursorIcon::resize_horizontal,
      CursorIcon::resize_vertical, CursorIcon::resize_nw_se,  CursorIcon::resize_ne_sw,
      CursorIcon::zoom_in};
  for (CursorIcon icon : own_shape) distinct.insert(x11_cursor_font_shape(icon).value_or(~0u));
  EXPECT_EQ(distinct.size(), std::size(own_shape));
  for (int i = 0; i < kCursorIconCount; ++i) {
    const auto shape = x11_cursor_font_shape(static_cast<CursorIcon>(i));
    if (static_cast<CursorIcon>(i) == CursorIcon::none) {
      EXPECT_FALSE(shape);  // hidden: the window sets an empty cursor
      continue;
    }
    ASSERT_TRUE(shape) << i;
    // The font's glyphs are its even indices; the odd ones are their masks.
    EXPECT_EQ(*shape % 2, 0u) << i;
    EXPECT_LT(*shape, static_cast<std::uint32_t>(XC_num_glyphs)) << i;
  }
  EXPECT_EQ(x11_cursor_font_shape(CursorIcon::default_), XC_left_ptr);
  EXPECT_EQ(x11_cursor_font_shape(CursorIcon::text), XC_xterm);
  EXPECT_EQ(x11_cursor_font_shape(CursorIcon::resize_horizontal), XC_sb_h_double_arrow);
  // Without a likeness in the font: the nearest shape.
  EXPECT_EQ(x11_cursor_font_shape(CursorIcon::grabbing), x11_cursor_font_shape(CursorIcon::move));
  EXPECT_EQ(x11_cursor_font_shape(CursorIcon::zoom_out), XC_left_ptr);
}

}  // namespace
}  // namespace ui
