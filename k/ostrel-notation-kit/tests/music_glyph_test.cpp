// Music glyphs on screen: registration of the music font, placement by the ink's
// bounds (checked against HarfBuzz's extents of the same font file), accidentals and
// augmentation dots read back from rendered pixels.

#include "ostrel/notation/staff/music_glyph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "engrave/staff/music_font.h"
#include "support/frame_pixels.h"
#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

constexpr ui::Color32 kInk = ui::Color32::white();

// Pairs the bounds that the drawing call returned with the pixels it produced, so a test can check
// one against the other.
struct Drawn {
  ui::Rect rect;
  ostrel::testing::FramePixels pixels;
};

// One frame of `w` x `h` points that draws with the painter and keeps the result.
template <class Draw>
Drawn draw_frame(bool registered, Draw draw, float w = 160, float h = 100) {
  ui::Harness harness({w, h});
  // The layouter goes in before score_music_font runs, as registration adds the font to the
  // context's text engine.
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions{}));
  if (registered) score_music_font(harness.ctx());
  Drawn out;
  const ui::FrameOutput& frame = harness.step([&](ui::Ui& ui) { out.rect = draw(ui.painter()); });
  // The picture has one pixel per point, which lets the tests compare ink columns with drawing
  // coordinates directly.
  out.pixels = ostrel::testing::render_frame_pixels(frame, static_cast<std::uint32_t>(w),
                                                    static_cast<std::uint32_t>(h), std::nullopt);
  return out;
}

// Left and right edge (pixels) of the columns holding any ink, over the whole frame.
std::pair<int, int> ink_columns(const ostrel::testing::FramePixels& px) {
  // The right edge is one past the last inked column: ink in columns 10 to 14 gives {10, 15}. A
  // frame without ink gives {-1, -1}.
  int lo = -1, hi = -1;
  for (std::uint32_t x = 0; x < px.width; ++x) {
    for (std::uint32_t y = 0; y < px.height; ++y) {
      // Index 3 is the alpha; the threshold of 40 leaves out the faintest antialiased edges, which
      // would widen the result.
      if (px.at(x, y)[3] > 40) {
        if (lo < 0) lo = static_cast<int>(x);
        hi = static_cast<int>(x) + 1;
        break;
      }
    }
  }
  return {lo, hi};
}

// Nothing drawn is reported as an inside-out rectangle, with its minimum at plus infinity and its
// maximum at minus infinity. These are the starting values for growing bounds, so a zero-sized
// rectangle does not pass.
bool is_empty(const ui::Rect& r) {
  return std::isinf(r.min.x) && r.min.x > 0 && std::isinf(r.min.y) && r.min.y > 0 &&
         std::isinf(r.max.x) && r.max.x < 0 && std::isinf(r.max.y) && r.max.y < 0;
}

TEST(MusicGlyph, NothingIsDrawnBeforeTheFontIsRegistered) {
  const Drawn d = draw_frame(false, [](const ui::Painter& p) {
    return draw_music_glyph(p, "\uE0A4", 50, 50, 8.5f, GlyphAlign::centre, kInk);
  });
  EXPECT_TRUE(is_empty(d.rect));
  EXPECT_EQ(ink_columns(d.pixels).first, -1);
  // With the font in place, empty text must give the same empty bounds as a missing font.
  const Drawn empty = draw_frame(true, [](const ui::Painter& p) {
    return draw_music_glyph(p, "", 50, 50, 8.5f, GlyphAlign::centre, kInk);
  });
  EXPECT_TRUE(is_empty(empty.rect));
}

TEST(MusicGlyph, RegistrationPutsTheFontFirstInItsFamilyOnce) {
  auto engine = std::make_shared<ui::TextEngine>();
  ui::Context ctx;
  ctx.set_text_layouter(engine);
  EXPECT_FALSE(ctx.has_font_family(kMusicFamily));
  score_music_font(ctx);
  EXPECT_TRUE(ctx.has_font_family(kMusicFamily));
  const auto& family = engine->fonts().families.find(kMusicFamily)->second;
  // Being first matters: the family's other fonts are then only asked for characters that this one
  // lacks.
  EXPECT_EQ(family.front(), std::string(kMusicFamily));
  const auto& bytes = *engine->fonts().font_data.at(std::string(kMusicFamily)).bytes;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), engrave::music_font_bytes().begin(),
                         engrave::music_font_bytes().end()));
  // Fills the cache with one layout, since without an entry the count below could not show whether
  // the second registration cleared it. The width of 1e30 rules out wrapping.
  engine->layout("\uE0A4", ui::FontId{34, std::string(kMusicFamily)}, kInk, 1e30f);
  const std::size_t cached = engine->cached_galleys();
  score_music_font(ctx);  // unchanged: the caches stay
  EXPECT_EQ(engine->cached_galleys(), cached);
}

TEST(MusicGlyph, AlignmentPlacesTheInkAgainstHarfBuzzExtents) {
  const auto shaped = testing_support::run_shell(
      "hb-shape --show-extents --unicodes=U+E0A4 '" ENGRAVE_MUSIC_FONT_PATH "' 2>/dev/null");
  std::smatch m;
  if (shaped.status != 0 ||
      !std::regex_search(shaped.output, m, std::regex(R"(<(-?\d+),(-?\d+),(-?\d+),(-?\d+)>)"))) {
    SUITE_MISSING_SETUP_TOOL("hb-shape (libharfbuzz-bin)");
  }
  // One em is four staff spaces, so a font unit is 34 / 1000 = 0.034 points here.
  const float em = 4 * 8.5f / 1000;  // the font's 1000 units per em at size u = 8.5
  // The extents come as x bearing, y bearing, width and height. HarfBuzz counts y upwards and
  // gives the height as negative, hence the sign change below and the 50 - top in the check. The
  // bearing enters no expected value, because left alignment puts the ink itself at x, not the
  // glyph's origin.
  const float bearing = std::stof(m[1]) * em, top = std::stof(m[2]) * em;
  const float width = std::stof(m[3]) * em, height = -std::stof(m[4]) * em;
  struct Case {
    GlyphAlign align;
    float left;  // where the ink should start for x = 80
  };
  for (const Case& c : {Case{GlyphAlign::left, 80}, Case{GlyphAlign::centre, 80 - width / 2},
                        Case{GlyphAlign::right, 80 - width}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    const Drawn d = draw_frame(true, [&](const ui::Painter& p) {
      return draw_music_glyph(p, "\uE0A4", 80, 50, 8.5f, c.align, kInk);
    });
    EXPECT_NEAR(d.rect.min.x, c.left, 0.02f);
    EXPECT_NEAR(d.rect.width(), width, 0.02f);
    EXPECT_NEAR(d.rect.min.y, 50 - top, 0.6f);  // light hinting moves only y
    EXPECT_NEAR(d.rect.height(), height, 1.2f);
    // Checks the real pixels as well, as correct bounds alone would not prove that the ink was
    // drawn there. A whole pixel of tolerance covers antialiased edges.
    const auto [lo, hi] = ink_columns(d.pixels);
    EXPECT_NEAR(lo, c.left, 1.0f);
    EXPECT_NEAR(hi, c.left + width, 1.0f);
  }
  (void)bearing;
}

TEST(MusicGlyph, AccidentalsBeyondTwoTakeTheDoubleSigns) {
  struct Case {
    std::int8_t alteration;
    const char* code;
  };
  // The codes are the standard ones for double sharp, double flat, sharp, natural and flat. An
  // alteration of 3 is drawn as a double sharp and -5 as a double flat.
  for (const Case& c : {Case{3, "\uE263"}, Case{-5, "\uE264"}, Case{1, "\uE262"}, Case{0, "\uE261"},
                        Case{-1, "\uE260"}}) {
    SCOPED_TRACE(static_cast<int>(c.alteration));
    const Drawn accidental = draw_frame(true, [&](const ui::Painter& p) {
      return draw_accidental(p, {60, 50}, 8.5f, c.alteration, GlyphAlign::right, kInk);
    });
    const Drawn glyph = draw_frame(true, [&](const ui::Painter& p) {
      return draw_music_glyph(p, c.code, 60, 50, 8.5f, GlyphAlign::right, kInk);
    });
    EXPECT_EQ(accidental.rect, glyph.rect);
    EXPECT_NEAR(accidental.rect.max.x, 60, 0.02f);
    // Both frames draw at the same place and size, so the pixels must be identical, not just
    // close.
    EXPECT_EQ(accidental.pixels.pixels, glyph.pixels.pixels);
  }
}

TEST(MusicGlyph, DotsStandAtTheirStaffSpaceSteps) {
  const Drawn d = draw_frame(true, [](const ui::Painter& p) {
    // At a staff space of 8.5 the first dot starts 0.28 spaces after x and the next 0.55 spaces
    // later: 2.38 and 7.055 points.
    draw_dots(p, 2, 40, 50, 8.5f, kInk);
    return ui::Rect{};
  });
  // Two blobs of ink: their left edges at 40 + 2.38 and 40 + 7.055.
  std::vector<int> starts;
  bool inside = false;
  for (std::uint32_t x = 0; x < d.pixels.width; ++x) {
    bool any = false;
    for (std::uint32_t y = 0; y < d.pixels.height; ++y) any = any || d.pixels.at(x, y)[3] > 40;
    // Counts a dot only where ink follows a blank column, so a dot several pixels wide counts
    // once, and two dots that touched would count as one.
    if (any && !inside) starts.push_back(static_cast<int>(x));
    inside = any;
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[0], 42.38f, 1.0f);
  EXPECT_NEAR(starts[1], 47.055f, 1.0f);
}

// A strip of staff glyphs written into the build tree's picture folder, to look at.
TEST(MusicGlyph, GalleryOfStaffGlyphs) {
  const Drawn d = draw_frame(
      true,
      [](const ui::Painter& p) {
        const float s = 8.5f;
        for (int line = 0; line < 5; ++line) {
          p.line_segment({10, 40 + s * static_cast<float>(line)},
                         {310, 40 + s * static_cast<float>(line)}, ui::Stroke{1.0f, kInk});
        }
        // Placed on the fourth line from the top, the G line that the clef curls around. The
        // bounds gathered in all cover the clef and the two time signature digits only.
        ui::Rect all = draw_music_glyph(p, "\uE050", 16, 40 + 3 * s, s, GlyphAlign::left, kInk);
        all = all.union_with(draw_music_glyph(p, "\uE084", 50, 40 + s, s, GlyphAlign::left, kInk));
        all = all.union_with(
            draw_music_glyph(p, "\uE084", 50, 40 + 3 * s, s, GlyphAlign::left, kInk));
        float x = 90;
        for (std::int8_t a : {-2, -1, 0, 1, 2}) {
          draw_accidental(p, {x - 3, 40 + 2.5f * s}, s, a, GlyphAlign::right, kInk);
          draw_music_glyph(p, "\uE0A4", x, 40 + 2.5f * s, s, GlyphAlign::left, kInk);
          // The alterations -2 to 2 double as dot counts 0 to 4. With a step of 42 the notes stand
          // at 90 to 258, within the staff lines that end at 310.
          draw_dots(p, static_cast<std::uint8_t>(a + 2), x + 10, 40 + 2 * s, s, kInk);
          x += 42;
        }
        return all;
      },
      320, 100);
  EXPECT_TRUE(ostrel::testing::write_frame_png(d.pixels, "notation-glyphs.png"));
  // The staff is four spaces high, 34 points; the united bounds must exceed six, which is 51.
  EXPECT_GT(d.rect.height(), 6 * 8.5f);  // the G clef reaches past the staff
}

}  // namespace
}  // namespace ostrel::notation
