// Fitted text: glyph-list checks, the family a text is set in, shrinking and wrapping
// into a box, width-limited labels and the nameplate, measured with the fixed-advance
// test face (every character 1233/2048 em wide) under every family.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ostrel/studio/analysis/fitted_text.h"
#include "support/studio_frame.h"
#include "ui/fonts.h"

namespace ostrel::studio {
namespace {

using testing::mono_advance;
using testing::StudioFrame;
using ui::FontId;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StudioFrame display_frame(std::initializer_list<std::string_view> families = {
                              "barlow", "serif", "script", "digital", "brush", "stamp",
                              "engraved", "block"}) {
  return StudioFrame({400.0f, 300.0f}, true, base::Language::English, families);
}

TEST(FittedText, TextUsesOnly) {
  struct Case {
    std::string_view text, list;
    bool expected;
  };
  const Case cases[] = {{"", kBrushGlyphs, true},
                        {" ", kBrushGlyphs, true},
                        {"混响", kBrushGlyphs, true},
                        {"混响 激励", kBrushGlyphs, true},
                        {"混响a", kBrushGlyphs, false},
                        {"專業", kBrushGlyphs, false},
                        {"專業", kStampGlyphs, true},
                        {"齿", kEngravedGlyphs, true},
                        {"齿", kStampGlyphs, false},
                        {"节奏", kBlockGlyphs, true},
                        // The first two bytes of 混 occur in the list, but are no character.
                        {"\xE6\xB7", kBrushGlyphs, false},
                        {"\xFF", kBrushGlyphs, false}};
  for (const Case& c : cases) EXPECT_EQ(text_uses_only(c.text, c.list), c.expected) << c.text;
}

TEST(FittedText, FontForText) {
  StudioFrame f = display_frame();
  struct Case {
    std::string_view family, text;
    float size;
    FontId wide, compact;
  };
  const FontId heading18{18.0f, "proportional"}, heading14{14.0f, "proportional"};
  const Case cases[] = {
      {"script", "Warm tape", 30.0f, {30.0f, "script"}, {30.0f, "script"}},
      {"script", "Привет", 30.0f, {30.0f, "script"}, {30.0f, "script"}},
      {"script", "Ελληνικά", 12.0f, {12.0f, "script"}, {12.0f, "script"}},
      {"script", "混响", 12.0f, {27.0f, "brush"}, {17.5f, "brush"}},
      {"script", "节奏", 12.0f, {19.0f, "block"}, {14.0f, "block"}},  // not brush, not engraved
      {"script", "专业", 12.0f, {12.0f, "proportional"}, {12.0f, "proportional"}},  // stamp only
      {"script", "混响A", 30.0f, heading18, heading14},
      {"serif", "こんにちは", 30.0f, heading18, heading14},
      {"serif", "混响", 12.0f, {21.0f, "engraved"}, {15.0f, "engraved"}},
      {"barlow", "均衡", 12.0f, {26.0f, "stamp"}, {17.0f, "stamp"}},
      {"barlow", "压缩", 12.0f, {19.0f, "block"}, {14.0f, "block"}},
      {"barlow", "Low \u2013 High", 33.0f, {33.0f, "barlow"}, {33.0f, "barlow"}},
      {"digital", "混响", 40.0f, {19.0f, "block"}, {14.0f, "block"}},
      {"digital", "-12.5", 40.0f, {40.0f, "digital"}, {40.0f, "digital"}},
      {"mono", "-12.5 dB", 15.0f, {15.0f, "monospace"}, {15.0f, "monospace"}},
      {"mono", "混响", 15.0f, {19.0f, "block"}, {14.0f, "block"}},
      {"ui", "Gain", 30.0f, heading18, heading14},
      {"ui", "Gain", 12.0f, {12.0f, "proportional"}, {12.0f, "proportional"}},
      {"serif", "ไทย", 30.0f, heading18, heading14},
      {"script", "", 20.0f, {20.0f, "script"}, {20.0f, "script"}},
  };
  f.step([&](ui::Ui& ui) {
    for (const Case& c : cases) {
      EXPECT_EQ(font_for_text(ui, c.family, c.text, c.size, false), c.wide) << c.text;
      EXPECT_EQ(font_for_text(ui, c.family, c.text, c.size, true), c.compact) << c.text;
    }
  });

  // Families the fonts do not hold give the heading font, capped.
  StudioFrame bare = display_frame({"brush"});
  bare.step([&](ui::Ui& ui) {
    EXPECT_EQ(font_for_text(ui, "barlow", "Gain", 30.0f, false), heading18);
    EXPECT_EQ(font_for_text(ui, "barlow", "Gain", 30.0f, true), heading14);
    EXPECT_EQ(font_for_text(ui, "serif", "混响", 30.0f, false), heading18);
    EXPECT_EQ(font_for_text(ui, "script", "混响", 12.0f, false), (FontId{27.0f, "brush"}));
  });
}

struct Fitted {
  std::vector<testing::PaintedText> texts;
  std::vector<ui::Rect> clips;
};
Fitted fit(StudioFrame& f, ui::Rect box, std::string_view text, float size) {
  f.step([&](ui::Ui& ui) {
    fit_text_in_rect(ui.painter(), box, text, FontId{size, "serif"}, ui::Color32::white());
  });
  Fitted out{f.texts(), {}};
  for (const auto& s : f.shapes()) out.clips.push_back(s.clip_rect);
  return out;
}

TEST(FittedText, FitTextInRect) {
  StudioFrame f = display_frame();
  auto row = [&](float size) { return f.h.ctx().row_height(FontId{size, "serif"}); };
  for (auto [box, text] : {std::pair{ui::Rect{{10, 10}, {11.5f, 40}}, std::string_view("Gain")},
                           {ui::Rect{{10, 10}, {100, 12.5f}}, "Gain"},
                           {ui::Rect{{10, 10}, {100, 40}}, ""},
                           {ui::Rect{{kNaN, 10}, {100, 40}}, "Gain"}})
    EXPECT_TRUE(fit(f, box, text, 14.0f).texts.empty()) << box.width() << "x" << box.height();

  // Fits: its own size, centred.
  const ui::Rect box{{10.0f, 10.0f}, {210.0f, 50.0f}};
  Fitted r = fit(f, box, "Gain", 14.0f);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_NEAR(r.texts[0].size.x, 4 * mono_advance(14.0f), 0.01f);
  EXPECT_NEAR(r.texts[0].pos.x, 110.0f - r.texts[0].size.x / 2, 1e-3f);
  EXPECT_NEAR(r.texts[0].pos.y, 30.0f - r.texts[0].size.y / 2, 1e-3f);
  EXPECT_EQ(r.clips[0], box.expand(0.75f));

  // Too large, short: the largest half-point size that fits (the height limits here).
  const ui::Rect low{{10.0f, 10.0f}, {110.0f, 35.0f}};
  r = fit(f, low, "Gain", 40.0f);
  ASSERT_EQ(r.texts.size(), 1u);
  const float scale = std::min(100.0f / (4 * mono_advance(40.0f)), 25.0f / row(40.0f));
  const float s = std::floor(2.0f * scale * 40.0f) / 2.0f;
  EXPECT_NEAR(r.texts[0].font_size, row(s), 1e-3f);
  EXPECT_LE(r.texts[0].size.y, 25.0f);

  // A long single word in a narrow box: down to 6 points (wrapping does not fit), clipped.
  const ui::Rect narrow{{100.0f, 100.0f}, {130.0f, 130.0f}};
  r = fit(f, narrow, "Compressor", 20.0f);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_NEAR(r.texts[0].font_size, row(6.0f), 1e-3f);
  EXPECT_NEAR(r.texts[0].size.x, 10 * mono_advance(6.0f), 0.01f);
  EXPECT_EQ(r.clips[0], narrow.expand(0.75f));

  // Several words in a box 30 high: wrapped at clamp(30 / 2.42, 8, 10.5) = 10.5 points.
  const ui::Rect wide{{10.0f, 10.0f}, {90.0f, 40.0f}};
  r = fit(f, wide, "Attack and release", 20.0f);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_NEAR(r.texts[0].font_size, row(10.5f), 1e-3f);
  EXPECT_GT(r.texts[0].size.y, row(10.5f) * 1.5f);  // two rows
  EXPECT_LE(r.texts[0].size.y, 30.0f);
  // Under 21 points high the same text stays on one line, at 7 points.
  r = fit(f, {{10.0f, 10.0f}, {90.0f, 30.0f}}, "Attack and release", 20.0f);
  EXPECT_NEAR(r.texts.at(0).size.y, row(7.0f), 1e-3f);
}

TEST(FittedText, LayoutFittedLabel) {
  StudioFrame f = display_frame();
  ui::Context& ctx = f.h.ctx();
  auto row = [&](float size) { return ctx.row_height(FontId{size, "serif"}); };
  struct Case {
    std::string_view text;
    float size, max_width;
    bool allow_wrap;
    std::size_t rows;
    float row_size;  // the font size of the result
    bool elided;
  };
  const Case cases[] = {
      {"Gain", 14.0f, 100.0f, true, 1, 14.0f, false},
      {"Compressor threshold", 14.0f, 60.0f, false, 1, 14.0f, true},
      {"Low band gain", 14.0f, 80.0f, true, 2, 14.0f, false},
      // The longest word (11 characters) shrinks to 10 points and then fits.
      {"Input sensitivity", 14.0f, 70.0f, true, 2, 10.0f, false},
      // One word too wide: shrunk, never below 9, then elided.
      {"Überkompression", 14.0f, 50.0f, true, 1, 9.0f, true},
      // White space of any kind splits words (em spaces here).
      {"Low\u2003band\u2003gain", 14.0f, 80.0f, true, 2, 14.0f, false},
      // Chinese: two rows at the requested size, whatever its words.
      {"压缩器阈值压缩器阈值", 14.0f, 40.0f, true, 2, 14.0f, true},
  };
  for (const Case& c : cases) {
    const LaidOutText g = layout_fitted_label(ctx, c.text, FontId{c.size, "serif"}, c.max_width,
                                              c.allow_wrap);
    ASSERT_TRUE(g) << c.text;
    EXPECT_EQ(g->rows.size(), c.rows) << c.text;
    EXPECT_NEAR(g->rows.at(0).rect.height(), row(c.row_size), 1e-3f) << c.text;
    EXPECT_EQ(g->text.ends_with("\u2026"), c.elided) << c.text << " -> " << g->text;
    if (c.rows > 1 || c.elided) { EXPECT_LE(g->size.x, c.max_width + 0.5f) << c.text; }
  }
}

TEST(FittedText, NameplateBaseSizes) {
  StudioFrame f = display_frame();
  struct Case {
    std::string_view family;
    bool compact;
    float base;
  };
  const Case cases[] = {{"digital", true, 13.0f},  {"script", true, 16.5f},
                        {"mono", true, 16.5f},     {"digital", false, 17.5f},
                        {"mono", false, 17.5f},    {"script", false, 24.5f},
                        {"barlow", false, 26.5f},  {"serif", false, 21.0f}};
  const ui::Rect plate{{20.0f, 20.0f}, {380.0f, 120.0f}};
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) {
      paint_nameplate(ui, NameplateStyle{std::string(c.family), ui::Color32::from_rgb(240, 200, 90)},
                      plate, "Bus", c.compact);
    });
    const auto texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].font_size, f.h.ctx().row_height(FontId{c.base, "serif"}), 1e-3f)
        << c.family << c.compact;
    EXPECT_EQ(texts[0].colour, ui::Color32::from_rgb(240, 200, 90));
    const float side = c.compact ? 3.0f : 6.0f;
    EXPECT_EQ(f.shapes()[0].clip_rect,
              (ui::Rect{{20.0f + side - 0.75f, 20.25f}, {380.0f - side + 0.75f, 119.75f}}));
  }
  // A compact plate shrinks a long name into its inner box.
  f.step([&](ui::Ui& ui) {
    paint_nameplate(ui, NameplateStyle{"script", ui::Color32::white()}, {{0, 0}, {60, 24}},
                    "Master bus", true);
  });
  EXPECT_LT(f.texts().at(0).font_size, f.h.ctx().row_height(FontId{16.5f, "serif"}));
}

}  // namespace
}  // namespace ostrel::studio
