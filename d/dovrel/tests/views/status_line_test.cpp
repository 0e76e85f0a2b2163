// The status line's two texts from the editor's state, and the bar they show in.

#include "views/workspace/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"

namespace dovrel {
namespace {

using ostrel::Language;

StatusInputs base() {
  return StatusInputs{};
}

TEST(StatusLine, LeftTextTakesTheFirstThatApplies) {
  struct Case {
    const char* name;
    StatusInputs in;
    std::string left;
  };
  auto with = [](auto edit) {
    StatusInputs in = base();
    edit(in);
    return in;
  };
  const TonalKey b_flat{10, false, -2};
  const Case cases[] = {
      {"job at 0", with([](StatusInputs& s) {
         s.job = StatusJob{0.0, 2, true};
       }),
       "Recognizing keyboard notes"},
      {"job at 0.426", with([](StatusInputs& s) {
         s.job = StatusJob{0.426, 2, true};
       }),
       "Recognizing keyboard notes \u00B7 43%"},
      {"job in de", with([](StatusInputs& s) {
         s.job = StatusJob{0.426, 0, false};
         s.language = Language::German;
       }),
       std::string(dovrel_text(Language::German, "status.opening")) + " \u00B7 43\u00A0%"},
      {"job wins", with([&](StatusInputs& s) {
         s.job = StatusJob{1.0, 5, false};
         s.error_message = "Could not write the file.";
         s.key = b_flat;
       }),
       "Writing file \u00B7 100%"},
      {"error over key", with([&](StatusInputs& s) {
         s.error_message = "Could not open the file.";
         s.key = b_flat;
       }),
       "Could not open the file."},
      {"flat spelling", with([&](StatusInputs& s) { s.key = b_flat; }), "B\u266D major"},
      {"sharp spelling", with([](StatusInputs& s) {
         s.key = TonalKey{10, false, 0};
       }),
       "A\u266F major"},
      {"minor", with([](StatusInputs& s) {
         s.key = TonalKey{9, true, 0};
       }),
       "A minor"},
      {"ready", base(), "Ready"},
      {"audio", with([](StatusInputs& s) { s.has_audio = true; }), "Audio ready"},
      {"capture page", with([](StatusInputs& s) {
         s.workspace_page = false;
         s.capture_left = "Listening";
         s.job = StatusJob{0.5, 2, true};
       }),
       "Listening"},
  };
  for (const Case& c : cases) EXPECT_EQ(compose_status(c.in).left, c.left) << c.name;
}

TEST(StatusLine, JobFractionsBecomeWholePercentages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double fraction;
    std::uint32_t percent;
  } cases[] = {{0.426, 43},
               {0.005, 1},
               {-0.3, 0},
               {nan, 0},
               {1e12, 4294967295u},
               {std::numeric_limits<double>::infinity(), 4294967295u},
               {42949672.9, 4294967290u}};
  for (const auto& c : cases) EXPECT_EQ(percent_of_fraction(c.fraction), c.percent) << c.fraction;
}

TEST(StatusLine, RightTextReadsGridSpeedAndZoom) {
  struct Case {
    Grid grid;
    double speed;
    std::uint16_t zoom;
    Language language;
    std::string right;
  };
  const Case cases[] = {
      {Grid::Sixteenth, 0.75, 1250, Language::English, "1/16 \u00B7 0.75\u00D7 \u00B7 125%"},
      {Grid::Sixteenth, 0.75, 1250, Language::German, "1/16 \u00B7 0,75\u00D7 \u00B7 125\u00A0%"},
      {Grid::Triplet, 1.0, 999, Language::English, "1/16T \u00B7 1.00\u00D7 \u00B7 99%"},
      {Grid::Eighth, 1.5, 1000, Language::Japanese, "1/8 \u00B7 1.50\u00D7 \u00B7 100%"},
      {Grid::ThirtySecond, 2.0, 0, Language::French, "1/32 \u00B7 2,00\u00D7 \u00B7 0\u00A0%"},
  };
  for (const Case& c : cases) {
    StatusInputs in = base();
    in.grid = c.grid;
    in.speed = c.speed;
    in.score_zoom = c.zoom;
    in.language = c.language;
    EXPECT_EQ(compose_status(in).right, c.right) << c.zoom;
  }
}

TEST(StatusLine, GridChoicesCarryTheLabelsInOrder) {
  const Grid grids[] = {Grid::Eighth, Grid::Sixteenth, Grid::ThirtySecond, Grid::Triplet};
  const auto items = grid_choice_items(grids);
  ASSERT_EQ(items.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].label, kGridLabels[i]);
    EXPECT_EQ(items[i].icon, ostrel::Icon::None);
    EXPECT_TRUE(items[i].enabled);
  }
}

// The bar of `in`, rasterized with the kit's real fonts.
ostrel::testing::FramePixels render_bar(const StatusInputs& in, ostrel::Theme& theme) {
  ui::Harness h({480, 120});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Light, ui.ctx());
      status_line(ui, in);
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  return ostrel::testing::render_frame_pixels(out, 480, 120, theme.background);
}

TEST(StatusLine, EveryLanguageInksItsJobText) {
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    StatusInputs in = base();
    in.language = *Language::from_byte(static_cast<std::uint8_t>(l));
    in.job = StatusJob{0.426, 3, true};
    in.speed = 0.75;
    ostrel::Theme theme;
    const auto frame = render_bar(in, theme);
    std::size_t inked = 0;
    for (std::uint32_t y = 92; y < 120; ++y)
      for (std::uint32_t x = 40; x < 200; ++x) inked += frame.at(x, y)[0] < 160;
    EXPECT_GT(inked, 40u) << in.language.code();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        frame, "dovrel-status-" + std::string(in.language.code()) + ".png"));
  }
}

TEST(StatusLine, ShowsAsTheKitBarAlongTheBottom) {
  ui::Harness h({480, 120});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  ostrel::Theme theme;
  StatusInputs in = base();
  in.key = TonalKey{10, false, -2};
  // Textures (the font atlas) arrive with the frame that first needs them: keep them all.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Light, ui.ctx());
      status_line(ui, in);
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  const auto frame = ostrel::testing::render_frame_pixels(out, 480, 120, theme.background);
  // The bar is filled with the panel colour; above it the page background shows.
  const auto bar = frame.at(240, 116);
  const auto page = frame.at(240, 20);
  EXPECT_NEAR(bar[0], theme.surface.r, 2);
  EXPECT_NEAR(bar[2], theme.surface.b, 2);
  EXPECT_NEAR(page[2], theme.background.b, 2);
  // Some text is inked in the bar's left half.
  std::size_t inked = 0;
  for (std::uint32_t y = 92; y < 120; ++y)
    for (std::uint32_t x = 40; x < 200; ++x) inked += frame.at(x, y)[0] < 160;
  EXPECT_GT(inked, 40u);  // right of the dot: the message's letters
  EXPECT_TRUE(ostrel::testing::write_frame_png(frame, "dovrel-status-line.png"));
}

}  // namespace
}  // namespace dovrel
