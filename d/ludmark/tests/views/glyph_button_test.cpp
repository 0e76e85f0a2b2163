// The editor's icon-only button draws as the kit's icon button of the variant and size
// it was given.

#include "views/workspace/glyph_button.h"

#include <gtest/gtest.h>

#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using ostrel::ControlVariant;
using ostrel::IconButtonSize;

// What one drawing leaves to compare: the bounds of the node labelled "Stop" and the pixels of the
// whole frame. A glyph button and a kit button go through the same draw() and must then agree in
// both, so a button of the right look in the wrong place still fails.
struct Drawn {
  ui::Rect bounds;
  ostrel::testing::FramePixels pixels;
};

// Draws in a fresh 120 by 80 frame, so nothing carries over from one drawing to the next. The
// builder must label its button "Stop", since the bounds are looked up by that label.
Drawn draw(const std::function<void(ui::Ui&)>& build) {
  testing::ViewFrame f({120, 80});
  for (int i = 0; i < 2; ++i) f.frame(build);
  const ui::AccessNode* node = f.node("Stop");
  // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
  // value. The empty rectangle below then avoids reading a null node.
  EXPECT_NE(node, nullptr);
  return {.bounds = node ? node->bounds : ui::Rect{}, .pixels = f.pixels()};
}

TEST(GlyphButton, DrawsAsTheKitButtonOfItsVariantAndSize) {
  const struct {
    ControlVariant style;
    IconButtonSize size;
  } cases[] = {
      {ControlVariant::Primary, IconButtonSize::Standard},
      {ControlVariant::Secondary, IconButtonSize::Small},
      {ControlVariant::Ghost, IconButtonSize::Medium},
      {ControlVariant::DangerSubtle, IconButtonSize::Toolbar},
      {ControlVariant::Danger, IconButtonSize::Large},
  };
  for (const auto& c : cases) {
    const Drawn glyph = draw([&](ui::Ui& ui) {
      (void)GlyphButton(ostrel::Icon::Stop, "Stop").style(c.style).size(c.size).show(ui);
    });
    const Drawn kit = draw([&](ui::Ui& ui) {
      (void)ostrel::IconButton(ostrel::Icon::Stop, "Stop").variant(c.style).size(c.size).show(ui);
    });
    const auto at = static_cast<int>(c.style);
    EXPECT_EQ(glyph.bounds, kit.bounds) << at;
    EXPECT_EQ(glyph.pixels.pixels, kit.pixels.pixels) << at;
  }
}

// The reference is the kit's button with Ghost and Standard; "Toolbar" in the test name does not
// mean IconButtonSize::Toolbar.
TEST(GlyphButton, UnstyledIsTheToolbarGhostOfStandardSize) {
  const Drawn plain =
      draw([](ui::Ui& ui) { (void)GlyphButton(ostrel::Icon::Stop, "Stop").show(ui); });
  const Drawn ghost = draw([](ui::Ui& ui) {
    (void)ostrel::IconButton(ostrel::Icon::Stop, "Stop")
        .variant(ControlVariant::Ghost)
        .size(IconButtonSize::Standard)
        .show(ui);
  });
  const Drawn primary = draw([](ui::Ui& ui) {
    (void)GlyphButton(ostrel::Icon::Stop, "Stop").style(ControlVariant::Primary).show(ui);
  });
  EXPECT_EQ(plain.pixels.pixels, ghost.pixels.pixels);
  // The variant shows: a primary button is not drawn as the ghost.
  EXPECT_NE(primary.pixels.pixels, ghost.pixels.pixels);
}

}  // namespace
}  // namespace ludmark::editor
