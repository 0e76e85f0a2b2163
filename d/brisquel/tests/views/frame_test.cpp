// The editor frame: file-name shortening, the palette by appearance, the product mark's
// geometry, and the kit's title bar in the editor's palette: its band, its content and
// what its row and window buttons do inside a host's window and in a window of its own.

#include "views/frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/contracts/types.h"
#include "ostrel/shell/title_bar.h"
#include "support/frame_pixels.h"
#include "support/title_bar_checks.h"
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

// The title bar alone in a 640 x 120 window, titled "take.mid", without menus.
struct TitleBarRun {
  StudioFrame f{{640.0f, 120.0f}};
  EditorPalette palette = dark_palette();
  TitleChrome chrome;
  ostrel::TitleBarReport report;

  const ui::FrameOutput& frame() {
    return f.step([&](ui::Ui& ui) {
      palette.install(ui.ctx(), false);
      report = show_title_bar(ui.ctx(), "take.mid", chrome);
    });
  }
};

TEST(TitleBar, IsTheKitBarInTheEditorsPalette) {
  for (const bool dark : {true, false}) {
    TitleBarRun r;
    r.palette = dark ? dark_palette() : light_palette();
    // One frame: the probe needs the textures the first frame sends.
    const ui::FrameOutput& out = r.frame();
    const auto px = r.f.probe(r.palette.background);
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, dark ? "brisquel-title-bar-dark.png" : "brisquel-title-bar-light.png"));
    // The window buttons' room at the right end stays empty inside a host.
    EXPECT_TRUE(ostrel::testing::kit_title_bar_band(px, 600, r.palette.surface, r.palette.border))
        << dark;
    EXPECT_TRUE(ostrel::testing::kit_title_bar_band(px, 5, r.palette.surface, r.palette.border))
        << dark;
    // The content stands in the bar's 26-point row, which starts 14 points in and 9
    // down: the 18-point mark, then the name, the dot and the title.
    const ui::AccessNode* mark = testing::node_labelled(out, "Brisquel");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->bounds, (ui::Rect{{14, 13}, {32, 31}}));
    const std::vector<ostrel::studio::testing::PaintedText> texts = r.f.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Brisquel");
    EXPECT_EQ(texts[1].text, "\u00B7");
    EXPECT_EQ(texts[2].text, "take.mid");
    EXPECT_FLOAT_EQ(texts[0].pos.x, 32.0f + 7.0f);
    EXPECT_EQ(texts[0].colour, r.palette.text);
    EXPECT_EQ(texts[2].colour, r.palette.text_muted);
    for (const auto& t : texts) {
      EXPECT_NEAR(t.pos.y + t.size.y / 2.0f, 22.0f, 1.0f) << t.text;
      EXPECT_GT(ostrel::testing::inked_pixels(px, ui::Rect::from_min_size(t.pos, t.size),
                                              r.palette.surface),
                4u)
          << t.text;
    }
  }
}

TEST(TitleBar, OnlyAWindowOfItsOwnMovesAndCarriesTheButtons) {
  using Commands = std::vector<ui::WindowCommand>;
  struct Case {
    const char* name;
    bool own_window, maximized;
    Commands double_click;
    int drags;
    std::optional<Commands> minimize;  // none: no window buttons
  };
  const Case cases[] = {
      {"inside a host", false, false, {}, 0, std::nullopt},
      {"own window",
       true,
       false,
       {ui::WindowCommand::maximize},
       1,
       Commands{ui::WindowCommand::minimize}},
      {"own window, maximized",
       true,
       true,
       {ui::WindowCommand::restore},
       1,
       Commands{ui::WindowCommand::minimize}},
  };
  for (const Case& c : cases) {
    TitleBarRun r;
    ostrel::testing::CountingWindowHost host;
    int closes = 0;
    r.chrome.own_window = c.own_window;
    r.chrome.maximized = c.maximized;
    r.chrome.host = &host;
    r.chrome.close = [&] { ++closes; };
    const auto frame = [&]() -> const ui::FrameOutput& { return r.frame(); };
    frame();
    if (c.own_window && !c.maximized) {
      EXPECT_TRUE(ostrel::testing::write_frame_png(r.f.probe(), "brisquel-title-bar-window.png"));
    }
    frame();
    // The product mark answers in either window.
    r.f.h.click_at({23, 22});
    frame();
    EXPECT_TRUE(r.report.content) << c.name;
    // The free row right of the title.
    const ostrel::testing::TitleRowGestures row =
        ostrel::testing::drive_title_row(r.f.h, {400, 22}, host, frame);
    EXPECT_EQ(row.double_click, c.double_click) << c.name;
    EXPECT_EQ(row.drags, c.drags) << c.name;
    EXPECT_EQ(ostrel::testing::click_window_button(r.f.h, "Minimize", frame), c.minimize) << c.name;
    EXPECT_FALSE(r.report.close) << c.name;
    const bool close = ostrel::testing::click_window_button(r.f.h, "Close", frame).has_value();
    EXPECT_EQ(close, c.own_window) << c.name;
    EXPECT_EQ(r.report.close, c.own_window) << c.name;
    EXPECT_EQ(closes, c.own_window ? 1 : 0) << c.name;
    EXPECT_TRUE(host.resizes.empty()) << c.name;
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
