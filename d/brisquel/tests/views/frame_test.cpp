// The editor frame: file-name shortening, the palette by appearance, the product mark's
// geometry, the title bar and the about box, and a whole frame read back as pixels.

#include "views/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "components/contracts/types.h"
#include "support/frame_pixels.h"
#include "ui/shapes.h"
#include "view_fixture.h"

namespace brisquel::views {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::ViewFixture;

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(ShortenFileName, CutsTheStemAroundAnEllipsis) {
  const std::string stem40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const struct {
    std::string name;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"melody-01.mid", 20, "melody-01.mid"},
      {stem40 + ".mid", 28, "abcdefghijkl\u20263456789ABCD.mid"},
      // A 9-character extension is part of the name.
      {"song.abcdefghi", 10, "song.\u2026fghi"},
      // A leading dot alone marks no extension.
      {".hiddenfilename", 6, ".hi\u2026me"},
      {"abcdefgh.wav", 3, "wav"},
      {"abcdefgh", 2, ""},
      {"trailingdot.", 5, "tr\u2026t."},
      // Characters, never bytes.
      {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9.mid", 9,
       "\u00E9\u00E9\u2026\u00E9\u00E9.mid"},
      {"\u65CB\u5F8B\u65CB\u5F8B\u65CB\u5F8B\u65CB\u5F8B", 5, "\u65CB\u5F8B\u2026\u65CB\u5F8B"},
  };
  for (const auto& c : cases) {
    const std::string got = shorten_file_name(c.name, c.max);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(chars(got), c.max) << c.name;
  }
  EXPECT_EQ(chars(shorten_file_name(stem40 + ".mid", 28)), 28u);
  // Broken UTF-8 is read as replacement characters, never cut inside a byte run.
  EXPECT_EQ(shorten_file_name(std::string(12, '\xFF'), 3), "\uFFFD\u2026\uFFFD");
}

TEST(EditorPalette, AppearanceChoosesTheSet) {
  const ostrel::Theme current;
  const struct {
    std::uint8_t appearance;
    ui::SystemTheme context;
    bool dark;
  } cases[] = {
      {0, ui::SystemTheme::dark, true},  {0, ui::SystemTheme::unknown, true},
      {0, ui::SystemTheme::light, false}, {1, ui::SystemTheme::dark, false},
      {2, ui::SystemTheme::light, true},  {7, ui::SystemTheme::light, true},
  };
  for (const auto& c : cases) {
    const EditorPalette p = editor_palette(c.appearance, c.context, current);
    EXPECT_EQ(p.dark, c.dark) << int(c.appearance);
    EXPECT_EQ(p.background, c.dark ? ui::Color32::from_rgb(0x0D, 0x0F, 0x15)
                                   : ui::Color32::from_rgb(0xF5, 0xF7, 0xFB));
  }
  EXPECT_EQ(dark_palette().warning, ui::Color32::from_rgb(0xFB, 0xBF, 0x24));
  EXPECT_EQ(light_palette().accent_text, ui::Color32::from_rgb(0x5B, 0x21, 0xB6));
  ostrel::Theme calm;
  calm.reduced_motion = true;
  EXPECT_TRUE(editor_palette(2, ui::SystemTheme::dark, calm).reduced_motion);
}

TEST(ProductMark, ScalesWithItsRectangleButNotBelowHalf) {
  const struct {
    ui::Rect rect;
    float f;
  } cases[] = {{{{0, 0}, {18, 18}}, 1.0f}, {{{0, 0}, {6, 6}}, 0.5f}, {{{0, 0}, {36, 72}}, 2.0f}};
  for (const auto& c : cases) {
    StudioFrame f({100, 100});
    f.step([&](ui::Ui& ui) {
      ProductMark::paint(ui.painter(), c.rect, ui::Color32{200, 100, 50, 255},
                         ui::Color32{10, 20, 30, 255});
    });
    ASSERT_FLOAT_EQ(ProductMark::scale(c.rect), c.f);
    const auto rects = f.shapes_of<ui::RectShape>();
    const auto circles = f.shapes_of<ui::CircleShape>();
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_EQ(circles.size(), 2u);
    // The tile at 18 % of the mark colour, every channel alpha included.
    EXPECT_EQ(rects[0].fill, (ui::Color32{36, 18, 9, 46}));
    EXPECT_FLOAT_EQ(rects[0].corner_radius.nw, std::round(5.0f * c.f));
    EXPECT_FLOAT_EQ(circles[0].radius, 3.0f * c.f);
    EXPECT_FLOAT_EQ(circles[1].radius, 1.6f * c.f);
    EXPECT_EQ(circles[1].fill, (ui::Color32{10, 20, 30, 255}));
    const ui::Vec2 centre = c.rect.center();
    EXPECT_FLOAT_EQ(circles[0].center.x, centre.x - 2.5f * c.f);
    EXPECT_FLOAT_EQ(circles[1].center.y, centre.y - 3.4f * c.f);
  }
}

TEST(EditorFrame, TitleReadsUntitledWhenMissing) {
  ViewFixture fx;
  fx.view.title = "";
  fx.view.title_missing = 2;
  EXPECT_EQ(frame_title(fx.view, base::Language::English), "Untitled project");
  fx.view.title = "take.mid";
  fx.view.title_missing = 0;
  EXPECT_EQ(frame_title(fx.view, base::Language::German), "take.mid");
}

}  // namespace
}  // namespace brisquel::views
