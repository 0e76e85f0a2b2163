/*
 * Checks how TextEngine turns text into galleys of rows, glyphs and cursor stops, how it picks
 * faces from registered fonts, and how its glyph atlas reaches the frame output. Layout tests
 * share one engine, and with it its galley cache and atlas; tests that change fonts, scale or
 * atlas size build their own. Row limits and elision are tested through helpers that take the
 * engine as an argument. Rows and stops are given as byte offsets into the galley's text. The
 * atlas tests look at the texture changes of successive frames, so the order of their steps
 * matters.
 */
#include "ui/text_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "testing/finish_within.h"
#include "testing/temp_dir.h"
#include "ui/context.h"
#include "ui/harness.h"
#include "ui/unicode.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// An infinite wrap width turns wrapping off, so only newlines start rows.
constexpr float kNoWrap = std::numeric_limits<float>::infinity();
// Some checks below depend on the size of 14, such as three ideographs being about 3 * 14 points
// wide.
const FontId kBody{14.0f, "proportional"};

// One engine with the built-in fonts for the whole binary: parsing them is the slow part.
TextEngine& shared_engine() {
  // Built on first use and kept until the program ends. Do not change its fonts or scale in a
  // test, since later tests would see the change.
  static TextEngine engine;
  return engine;
}

float width_of(TextEngine& e, std::string_view text) {
  // The width is the sum of advances, not of ink, so spaces inside the text count as well.
  return e.layout(text, kBody, Color32::white(), kNoWrap)->size.x;
}

TEST(TextEngine, BuiltinFamiliesCoverLatinCyrillicAndCjk) {
  TextEngine& e = shared_engine();
  struct Case {
    const char* text;
    const char* face;
  };
  const Case cases[] = {
      {"Straße", "dejavu-sans"},         {"Привет", "dejavu-sans"},
      {"日本語", "droid-sans-fallback"}, {"한국어", "wqy-microhei"},
      {"かな", "droid-sans-fallback"},   {"繁體中文", "droid-sans-fallback"},
      {"\xF0\x9F\x8E\xB9", "symbola"},  // an emoji DejaVu lacks (musical keyboard)
  };
  // Pins the order of fallback: Han and kana come from droid-sans-fallback, while Hangul has to be
  // found in wqy-microhei.
  for (const Case& c : cases) EXPECT_EQ(e.face_for(c.text, "proportional"), c.face) << c.text;
}

TEST(TextEngine, InkBoundsHugTheOutlinesAndRowsKnowTheirBaseline) {
  TextEngine& e = shared_engine();
  // A large size keeps the tolerances of half a pixel and one pixel small beside the letter
  // itself.
  const FontId big{40.0f, "proportional"};
  const GalleyPtr l = e.layout("l", big, Color32::white(), kNoWrap);
  ASSERT_EQ(l->glyphs.size(), 1u);
  const Rect quad = l->glyphs[0].rect;
  // Within the pixel quad (which is rounded out), narrower than the advance.
  EXPECT_GE(l->ink.min.x, quad.min.x - 0.01f);
  EXPECT_LE(l->ink.max.x, quad.max.x + 0.01f);
  EXPECT_GE(l->ink.min.y, quad.min.y - 0.01f);
  EXPECT_LE(l->ink.max.y, quad.max.y + 0.01f);
  // Ink starts to the right of the origin because the letter has a side bearing, which the advance
  // includes and the ink does not.
  EXPECT_GT(l->ink.min.x, 0.0f);
  EXPECT_LT(l->ink.width(), l->size.x * 0.6f);
  // A letter standing on the line ends at the baseline.
  ASSERT_EQ(l->rows.size(), 1u);
  // Y grows downwards, so the lowest ink of a letter without a descender is its max.y.
  EXPECT_NEAR(l->ink.max.y, l->rows[0].baseline, 0.5f);
  EXPECT_GT(l->rows[0].baseline, l->rows[0].rect.min.y);
  EXPECT_LT(l->rows[0].baseline, l->rows[0].rect.max.y);

  const GalleyPtr two = e.layout("l\nl", big, Color32::white(), kNoWrap);
  ASSERT_EQ(two->rows.size(), 2u);
  // Baselines sit on whole pixels.
  EXPECT_NEAR(two->rows[1].baseline - two->rows[0].baseline, two->rows[1].rect.min.y, 1.0f);
  // Spaces have an advance but no outline, so the ink is the empty rectangle and not one of zero
  // size at the origin.
  EXPECT_EQ(e.layout("   ", big, Color32::white(), kNoWrap)->ink, Rect::nothing());
}

TEST(TextEngine, TellsWhetherAnEntryCoversAText) {
  TextEngine& e = shared_engine();
  EXPECT_EQ(e.covers("droid-sans-fallback", "日本"), true);
  EXPECT_EQ(e.covers("dejavu-sans", "日本"), false);
  EXPECT_EQ(e.covers("dejavu-sans", "Straße"), true);
  EXPECT_EQ(e.covers("dejavu-sans", ""), true);
  // An unknown entry gives nullopt, which keeps it apart from a known face that lacks the
  // characters. Empty text counts as covered.
  EXPECT_EQ(e.covers("no-such-entry", "a"), std::nullopt);
}

TEST(TextEngine, WordMeasuresTheSameWholeOrInPieces) {
  TextEngine& e = shared_engine();
  const float whole = width_of(e, "Straße");
  EXPECT_GT(whole, 20.0f);
  // Advances must add up without rounding per piece; rounding to whole points could put the sum
  // off by far more than 1e-3.
  EXPECT_NEAR(whole, width_of(e, "Stra") + width_of(e, "ße"), 1e-3f);
}

TEST(TextEngine, CjkTextGetsGlyphsFromTheFallbackFace) {
  TextEngine& e = shared_engine();
  GalleyPtr g = e.layout("日本語", kBody, Color32::white(), kNoWrap);
  ASSERT_EQ(g->glyphs.size(), 3u);
  for (const GalleyGlyph& gl : g->glyphs) {
    EXPECT_GT(gl.rect.width(), 5.0f);
    // A uv rectangle with some width shows that the glyph got a place in the atlas and not merely
    // an advance.
    EXPECT_GT(gl.uv.width(), 0.0f);
  }
  // Full-width ideographs: about one em each.
  EXPECT_NEAR(g->size.x, 3 * 14.0f, 2.0f);
}

TEST(TextEngine, WrappedParagraphBreaksOnlyAtLineBreakOpportunities) {
  TextEngine& e = shared_engine();
  const std::string text =
      "The quick brown fox jumps over the lazy dog, then naps under the old "
      "oak tree until sunset. 日本語のテキストも折り返されます。";
  const float width = 120.0f;
  GalleyPtr g = e.layout(text, kBody, Color32::white(), width);
  ASSERT_GT(g->rows.size(), 3u);
  const auto opportunities = line_break_opportunities(text);
  // Starts at 1 because the first row begins at byte 0, which is no break, and because each row is
  // compared with the one before.
  for (std::size_t i = 1; i < g->rows.size(); ++i) {
    EXPECT_NE(std::find(opportunities.begin(), opportunities.end(), g->rows[i].byte_begin),
              opportunities.end())
        << "row " << i << " starts at byte " << g->rows[i].byte_begin;
    // Rows join without a gap: spaces at a break belong to the row above, so every byte lies in
    // some row and a cursor can be placed there.
    EXPECT_EQ(g->rows[i].byte_begin, g->rows[i - 1].byte_end);
  }
  for (const GalleyRow& r : g->rows) EXPECT_LE(r.rect.width(), width + 1e-3f);
  EXPECT_EQ(g->rows.back().byte_end, text.size());
}

TEST(TextEngine, TrailingSpacesOfAWrappedRowHangPastTheWidth) {
  TextEngine& e = shared_engine();
  // Exactly the width of "one two": the space after "two" must not push "two" down.
  const float width = width_of(e, "one two");
  GalleyPtr g = e.layout("one two three", kBody, Color32::white(), width);
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_EQ(g->rows[0].byte_begin, 0u);
  // "one two " is 8 bytes. The last space belongs to the row but is left out of its width, so the
  // row still measures exactly the wrap width.
  EXPECT_EQ(g->rows[0].byte_end, 8u);  // "one two " with its space
  EXPECT_NEAR(g->rows[0].rect.width(), width, 1e-3f);
  EXPECT_NEAR(g->size.x, width, 1e-3f);
}

TEST(TextEngine, CarriageReturnOfACrLfIsPartOfTheBreakNotOfTheRow) {
  TextEngine& e = shared_engine();
  // Run without wrapping and with a width that no row reaches, since the line ending must be
  // treated alike in both cases.
  for (float wrap : {kNoWrap, 500.0f}) {
    GalleyPtr crlf = e.layout("ab\r\ncd", kBody, Color32::white(), wrap);
    GalleyPtr lf = e.layout("ab\ncd", kBody, Color32::white(), wrap);
    ASSERT_EQ(crlf->rows.size(), 2u);
    EXPECT_EQ(crlf->rows[0].byte_end, 4u);
    EXPECT_EQ(crlf->rows[1].byte_begin, 4u);
    EXPECT_NEAR(crlf->rows[0].rect.width(), lf->rows[0].rect.width(), 1e-3f);
    // Only a, b, c and d are drawn. The CR adds neither a glyph nor width, so the first row is as
    // wide as with a bare LF.
    EXPECT_EQ(crlf->glyphs.size(), 4u);
    // The cursor stops before the CR and after the LF, never between them.
    std::vector<std::uint32_t> bytes;
    for (const CursorStop& s : crlf->cursor_stops) bytes.push_back(s.byte);
    // Byte 3 is missing because it lies between CR and LF; a cursor there could split the pair.
    // Bytes 2 and 4 are the end of the first row and the start of the second.
    EXPECT_EQ(bytes, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6})) << "wrap " << wrap;
  }
}

TEST(TextEngine, WrappedRowsAreFilledGreedily) {
  TextEngine& e = shared_engine();
  const std::string text =
      "A wrapped row takes every word that still fits, so no row could have held the first "
      "word of the row after it; short and considerably longer words alternate here.";
  const float wrap = 150.0f;
  GalleyPtr g = e.layout(text, kBody, Color32::white(), wrap);
  ASSERT_GT(g->rows.size(), 3u);
  const auto breaks = line_break_opportunities(text);
  // Leaves out the last row, as no word follows it.
  for (std::size_t i = 0; i + 1 < g->rows.size(); ++i) {
    const GalleyRow& row = g->rows[i];
    EXPECT_LE(row.rect.width(), wrap + 1e-3f);
    // The row with the next word added, its trailing spaces left out, is too wide.
    const auto next = std::upper_bound(breaks.begin(), breaks.end(), row.byte_end);
    // upper_bound finds the first break strictly after the row's end, which is the end of the next
    // word with its spaces. It must exist before it is dereferenced below.
    ASSERT_NE(next, breaks.end());
    std::string longer = text.substr(row.byte_begin, *next - row.byte_begin);
    while (longer.back() == ' ') longer.pop_back();
    // Trailing spaces had to go first: they may hang past the width, so counting them could make a
    // word seem too wide that would have fitted.
    EXPECT_GT(width_of(e, longer), wrap) << "row " << i << " could also hold the next word";
  }
}

TEST(TextEngine, NewlinesStartRowsAndEndsHaveCursorStops) {
  TextEngine& e = shared_engine();
  GalleyPtr g = e.layout("ab\n\ncd", kBody, Color32::white(), kNoWrap);
  // The newlines are bytes 2 and 3, so the rows cover 0 to 3, 3 to 4 and 4 to 6. The middle one is
  // empty but still has a cursor stop.
  ASSERT_EQ(g->rows.size(), 3u);
  EXPECT_EQ(g->stop_at(2)->row, 0u);  // before the first newline
  EXPECT_EQ(g->stop_at(3)->row, 1u);  // the empty row
  EXPECT_EQ(g->stop_at(6)->row, 2u);
  EXPECT_GT(g->cursor_rect(6).min.x, g->cursor_rect(4).min.x);
  // A point far to the right of a row gives the row's last stop, here the end of the text.
  EXPECT_EQ(g->byte_at({1000.0f, g->rows[2].rect.center().y}), 6u);
}

TEST(TextEngine, CombiningAccentIsOneCursorStep) {
  TextEngine& e = shared_engine();
  const std::string text = "e\xCC\x81x";  // e + U+0301, then x
  GalleyPtr g = e.layout(text, kBody, Color32::white(), kNoWrap);
  std::vector<std::uint32_t> bytes;
  for (const CursorStop& s : g->cursor_stops) bytes.push_back(s.byte);
  // The accent takes bytes 1 and 2, so there is no stop at 1 and the first step goes from 0 to 3.
  EXPECT_EQ(bytes, (std::vector<std::uint32_t>{0, 3, 4}));
  EXPECT_EQ(e.face_for(text, "proportional"), "dejavu-sans");
}

TEST(TextEngine, BadTextAndMissingGlyphsNeverFail) {
  TextEngine& e = shared_engine();
  GalleyPtr bad = e.layout("a\xFF\xC3(b", kBody, Color32::white(), kNoWrap);
  // FF can never occur in UTF-8, and C3 needs a continuation byte but meets "(". Each becomes one
  // U+FFFD of three bytes, and the "(" is kept. Offsets in the galley then refer to this repaired
  // text, not to the input.
  EXPECT_EQ(bad->text, "a\xEF\xBF\xBD\xEF\xBF\xBD(b");
  EXPECT_GT(bad->size.x, 0.0f);
  // A private-use code point no face has: the first face's missing-glyph box is drawn.
  GalleyPtr missing = e.layout("\xF4\x8F\xBF\xBD", kBody, Color32::white(), kNoWrap);
  ASSERT_EQ(missing->glyphs.size(), 1u);
  EXPECT_GT(missing->glyphs[0].rect.width(), 2.0f);
  GalleyPtr tab = e.layout("a\tb", kBody, Color32::white(), kNoWrap);
  // The tab draws nothing, so only a and b have glyphs.
  EXPECT_EQ(tab->glyphs.size(), 2u);
  // Sizes and widths that are no sizes.
  for (float size : {0.0f, -3.0f, std::nanf("")}) {
    GalleyPtr g = e.layout("abc", FontId{size, "proportional"}, Color32::white(), 10.0f);
    // Zero, negative and NaN sizes give a galley without glyphs, so callers still get an object
    // they can read.
    EXPECT_TRUE(g->glyphs.empty());
  }
  EXPECT_FALSE(e.layout("abc def", kBody, Color32::white(), std::nanf(""))->rows.empty());
  // Even at width 0 a row takes at least one letter, so layout ends and words are broken inside:
  // six letters make at least six rows.
  EXPECT_GE(e.layout("abc def", kBody, Color32::white(), 0.0f)->rows.size(), 6u);
  // An unknown family falls back to the proportional one.
  EXPECT_GT(e.layout("abc", FontId{14.0f, "nope"}, Color32::white(), kNoWrap)->size.x, 0.0f);
}

TEST(TextEngine, GalleysAreCachedByTextFontWidthAndColour) {
  TextEngine& e = shared_engine();
  GalleyPtr a = e.layout("cached", kBody, Color32::white(), kNoWrap);
  // Compares pointers, not contents: the second call has to return the very same galley.
  EXPECT_EQ(a, e.layout("cached", kBody, Color32::white(), kNoWrap));
  // Colour has to be part of the key because it is stored in each glyph; a shared galley would
  // show the first caller's colour.
  EXPECT_NE(a, e.layout("cached", kBody, Color32::black(), kNoWrap));
  EXPECT_NE(a, e.layout("cached", kBody, Color32::white(), 30.0f));
  EXPECT_NE(a, e.layout("cached", FontId{15.0f, "proportional"}, Color32::white(), kNoWrap));
  EXPECT_EQ(a->glyphs[0].color, Color32::white());
}

TEST(TextEngine, ElisionCutsBetweenGraphemes) {
  TextEngine& e = shared_engine();
  const float full = width_of(e, "Hello world");
  // This is 0.1 less than the text needs, yet nothing is cut: a shortfall that small is tolerated.
  // The limit of 50.5 for a width of 50 below allows for the same slack.
  auto whole = layout_elided(e, "Hello world", kBody, Color32::white(), full + 0.4f - 0.5f);
  EXPECT_FALSE(whole.elided);
  auto tiny = layout_elided(e, "Hello world", kBody, Color32::white(), 1.0f);
  EXPECT_TRUE(tiny.elided);
  // When not even the mark fits, it is kept alone rather than returning an empty galley.
  EXPECT_EQ(tiny.galley->text, "\xE2\x80\xA6");
  // Measures the kept text together with its mark, so the width leaves exactly room for "Hello w"
  // and the mark.
  const float w = width_of(e, "Hello w\xE2\x80\xA6");
  auto cut = layout_elided(e, "Hello world", kBody, Color32::white(), w);
  EXPECT_TRUE(cut.elided);
  EXPECT_EQ(cut.galley->text, "Hello w\xE2\x80\xA6");
  auto ja = layout_elided(e, "日本語のテキスト", kBody, Color32::white(), 50.0f);
  EXPECT_TRUE(ja.elided);
  EXPECT_TRUE(is_valid_utf8(ja.galley->text));
  EXPECT_LE(ja.galley->size.x, 50.5f);
  // Empty text has nothing to cut and is not elided, even at width 0.
  EXPECT_FALSE(layout_elided(e, "", kBody, Color32::white(), 0.0f).elided);
  EXPECT_NEAR(measure_text(e, "Straße", kBody).x, width_of(e, "Straße"), 1e-6f);
}

TEST(TextEngine, LayoutJobLimitsRowsAndElidesTheLastAtAGraphemeBoundary) {
  TextEngine& e = shared_engine();
  const FontId mono{14.0f, "monospace"};
  const float twelve = e.layout("abcdefghijkl", mono, Color32::white(), kNoWrap)->size.x;
  // Room for twelve monospace cells; the extra 0.01 keeps rounding from pushing out the twelfth.
  LayoutJob job{"one two three four five six", mono, Color32::white(), twelve + 0.01f};
  job.max_rows = 2;
  ElidedText two = layout_job(e, job);
  EXPECT_TRUE(two.elided);
  ASSERT_EQ(two.galley->rows.size(), 2u);
  const GalleyRow& last = two.galley->rows[1];
  // "one two three" needs 13 cells, so the first row is "one two ". In the second, "three four"
  // and the mark take 11 of 12 cells; adding "f" after the space would make 13.
  EXPECT_EQ(two.galley->text.substr(last.byte_begin), "three four\u2026");
  EXPECT_LE(two.galley->size.x, job.wrap_width);
  job.max_rows = 3;
  // With three rows "five six" fits as well, so the text comes back whole and without a mark.
  EXPECT_FALSE(layout_job(e, job).elided);
  EXPECT_EQ(layout_job(e, job).galley->text, job.text);
  // A long paragraph, in narrow and in wide rows: the rows kept are those of the whole
  // text laid out.
  std::string para;
  // Since 7 and 9 share no factor, i * 7 % 9 runs through 0 to 8 in mixed order. Word lengths go
  // 1, 8, 6, 4, 2, 9, 7, 5, 3 and repeat, so rows break at varied places.
  for (int i = 0; para.size() < 5000; ++i) para += std::string(1 + i * 7 % 9, 'a' + i % 26) + " ";
  for (float wrap : {120.0f, 1500.0f}) {
    LayoutJob long_job{para, kBody, Color32::white(), wrap};
    long_job.max_rows = 4;
    GalleyPtr whole = e.layout(para, kBody, Color32::white(), wrap);
    ElidedText limited = layout_job(e, long_job);
    EXPECT_TRUE(limited.elided);
    ASSERT_EQ(limited.galley->rows.size(), 4u) << wrap;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(limited.galley->rows[i].byte_begin, whole->rows[i].byte_begin) << i;
      // The end of the fourth row is not compared, because the cut and the mark change it.
      if (i < 3) {
        EXPECT_EQ(limited.galley->rows[i].byte_end, whole->rows[i].byte_end) << i;
      }
    }
    EXPECT_TRUE(limited.galley->text.ends_with("\u2026"));
  }
  // No rows allowed: nothing to draw, reported as elided.
  job.max_rows = 0;
  ElidedText none = layout_job(e, job);
  EXPECT_TRUE(none.elided);
  EXPECT_TRUE(none.galley->glyphs.empty());
  EXPECT_EQ(none.galley->size, (Vec2{0, 0}));
  // The cut falls between graphemes: never inside an accented letter.
  LayoutJob accents{"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", mono, Color32::white(),
                    twelve / 3.0f};
  // The width is four cells for six letters, so some must go to make room for the mark.
  accents.max_rows = 1;
  ElidedText cut = layout_job(e, accents);
  ASSERT_TRUE(cut.elided);
  // Removes the mark, which is three bytes in UTF-8. Each accented letter is also three bytes (1 +
  // 2), so a remainder below would mean that a letter was cut apart.
  const std::string kept = cut.galley->text.substr(0, cut.galley->text.size() - 3);
  EXPECT_EQ(kept.size() % 3, 0u) << kept;
  EXPECT_FALSE(kept.empty());
  // Newlines start rows unless the job lays them out as spaces; the mark follows the
  // last row's own text.
  LayoutJob lines{"ab\ncd\r\nef", mono, Color32::white(), kNoWrap};
  lines.max_rows = 2;
  // The mark stands directly after "cd": the CR LF that ends the last row is dropped and does not
  // come before it.
  EXPECT_EQ(layout_job(e, lines).galley->text, "ab\ncd\u2026");
  lines.break_on_newline = false;
  ElidedText flat = layout_job(e, lines);
  EXPECT_FALSE(flat.elided);
  // CR LF becomes one space, not two. The limit of two rows still holds, but the text now needs
  // only one.
  EXPECT_EQ(flat.galley->text, "ab cd ef");
  EXPECT_EQ(flat.galley->rows.size(), 1u);
}

// ---- registration ----

TEST(TextEngineFonts, UnparseableEntriesAreSkippedWithTypedErrors) {
  FontDefinitions defs = FontDefinitions::builtin();
  defs.insert("garbage", FontData::from_bytes({1, 2, 3, 4, 5, 6, 7, 8}), "proportional",
              FontPriority::highest);
  auto dejavu = font_data_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 7);
  // Reading succeeds although the file has no face 7; the index is checked only when set_fonts
  // loads the entry.
  ASSERT_TRUE(dejavu);
  defs.insert("no-face", *dejavu, "proportional", FontPriority::highest);
  TextEngine e(FontDefinitions{});
  auto errors = e.set_fonts(defs);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].name, "garbage");
  EXPECT_EQ(errors[0].error, FontError::unparseable);
  EXPECT_EQ(errors[1].name, "no-face");
  EXPECT_EQ(errors[1].error, FontError::no_such_face);
  // Both bad entries stand in front of the family, so this shows that lookup passes over them to
  // the next usable face.
  EXPECT_EQ(e.face_for("a", "proportional"), "dejavu-sans");
  EXPECT_EQ(font_data_from_file("/nonexistent/font.ttf").error(), FontError::unreadable_file);
  // A FIFO blocked the read, /dev/zero filled memory: neither is read.
  testing_support::TempDir dir;
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here.
  ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
  for (const std::string& path : {(dir / "pipe.ttf").string(), std::string("/dev/zero")}) {
    std::optional<FontError> failed;
    // Puts a limit of two seconds on the read, so that a blocking or endless one is reported
    // instead of hanging the whole run.
    testing_support::finish_within("reading the font " + path, std::chrono::seconds(2), [&] {
      auto read = font_data_from_file(path);
      if (!read) failed = read.error();
    });
    EXPECT_EQ(failed, FontError::unreadable_file) << path;
  }
  EXPECT_EQ(error_text(FontError::unparseable), "the font data could not be parsed");
  // add_font refuses a bad entry and leaves the definitions alone.
  EXPECT_EQ(
      e.add_font("bad", FontData::from_bytes({0}), "proportional", FontPriority::highest).error(),
      FontError::unparseable);
  // The entry is checked before it is stored; otherwise a refused font would come back with the
  // next set_fonts(fonts()).
  EXPECT_EQ(e.fonts().font_data.count("bad"), 0u);
}

TEST(TextEngineFonts, CollectionFacesAndPriorities) {
  // A .ttc file holds several faces, and index 1 picks the second one.
  auto mono = font_data_from_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 1);
  ASSERT_TRUE(mono);
  TextEngine e(FontDefinitions::builtin());
  ASSERT_TRUE(e.add_font("wqy-mono", *mono, "code", FontPriority::lowest));
  EXPECT_EQ(e.face_for("中", "code"), "wqy-mono");
  // In front of the family it wins even for Latin; a second insert moves, never doubles.
  ASSERT_TRUE(e.add_font("wqy-mono", *mono, "proportional", FontPriority::highest));
  ASSERT_TRUE(e.add_font("wqy-mono", *mono, "proportional", FontPriority::highest));
  // A reference into the engine's own definitions, so it is read before anything else changes the
  // fonts.
  const auto& fam = e.fonts().families.find("proportional")->second;
  EXPECT_EQ(fam.front(), "wqy-mono");
  EXPECT_EQ(std::count(fam.begin(), fam.end(), "wqy-mono"), 1);
  EXPECT_EQ(e.face_for("a", "proportional"), "wqy-mono");
  // A family exists from its first entry on; a context without a layouter has none.
  EXPECT_TRUE(e.has_family("code"));
  EXPECT_FALSE(e.has_family("cod"));
  Context ctx;
  EXPECT_FALSE(ctx.has_font_family("proportional"));
  // A layouter alone is not enough: with empty definitions the family is still missing, and only
  // the engine built from e.fonts() has it.
  ctx.set_text_layouter(std::make_shared<TextEngine>(FontDefinitions{}));
  EXPECT_FALSE(ctx.has_font_family("code"));
  ctx.set_text_layouter(std::make_shared<TextEngine>(e.fonts()));
  EXPECT_TRUE(ctx.has_font_family("code"));
  // Monospace: every Latin letter advances the same.
  GalleyPtr g = e.layout("iWiW", FontId{14.0f, "code"}, Color32::white(), kNoWrap);
  // The first stop is at 0, so stop 1 is the advance of "i", and stop 2 less stop 1 is that of
  // "W".
  EXPECT_NEAR(g->cursor_stops[1].x, g->cursor_stops[2].x - g->cursor_stops[1].x, 1e-3f);
}

TEST(TextEngineFonts, VariationSettingsOnAStaticFaceAreHarmless) {
  auto data = font_data_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(data);
  // The face has no variation axes, and "bad-tag" is not even a tag, as OpenType tags have four
  // characters. Neither may make loading fail.
  data->variations = {{"wght", 600.0f}, {"opsz", 14.0f}, {"bad-tag", 1.0f}};
  data->tweak.scale = 2.0f;
  FontDefinitions defs;
  defs.insert("dejavu-600", *data, "proportional", FontPriority::highest);
  TextEngine e(defs);
  TextEngine plain;
  // Exactly twice the plain width: the scale takes effect and the weight setting adds nothing.
  EXPECT_NEAR(width_of(e, "abc"), 2.0f * width_of(plain, "abc"), 0.01f);
}

// ---- the atlas and the context ----

std::size_t count_sets(const TexturesDelta& d, TextureId id, bool whole) {
  // A set without a position replaces the whole texture, one with a position patches part of it.
  // Comparing has_value() with whole by != picks the kind asked for.
  return std::count_if(d.set.begin(), d.set.end(), [&](const auto& s) {
    return s.first == id && s.second.pos.has_value() != whole;
  });
}

TEST(TextEngineAtlas, FirstFrameSetsTheAtlasLaterFramesSendPatches) {
  Harness h;
  auto engine = std::make_shared<TextEngine>();
  h.ctx().set_text_layouter(engine);
  EXPECT_EQ(text_engine_of(h.ctx()), engine.get());
  const FrameOutput& first = h.step([](Ui& ui) { label(ui, "Hello"); });
  ASSERT_GE(count_sets(first.textures, kDefaultTexture, true), 1u);
  // Copied by value because its size is compared with patches from later frames.
  const ImageDelta atlas = first.textures.set.back().second;
  EXPECT_GT(atlas.image.width, 1u);
  EXPECT_EQ(atlas.image.pixels[0], Color32::white());  // untextured shapes sample it
  const FrameOutput& same = h.step([](Ui& ui) { label(ui, "Hello"); });
  // The glyphs are already in the atlas, so an unchanged label sends no texture data at all.
  EXPECT_TRUE(same.textures.empty());
  const FrameOutput& more = h.step([](Ui& ui) { label(ui, "Hello 世界 xyz"); });
  EXPECT_EQ(count_sets(more.textures, kDefaultTexture, true), 0u);
  // All new glyphs of a frame go out in a single patch. It has to lie within the first image, as
  // the atlas did not grow.
  ASSERT_EQ(count_sets(more.textures, kDefaultTexture, false), 1u);
  const ImageDelta& patch = more.textures.set.back().second;
  EXPECT_LE(patch.pos->first + patch.image.width, atlas.image.width);
  EXPECT_LE(patch.pos->second + patch.image.height, atlas.image.height);
  // The text's meshes sample the atlas.
  bool any_glyph_uv = false;
  for (const Mesh* m : h.meshes())
    for (const Vertex& v : m->vertices) any_glyph_uv |= v.uv.x > 0.0f;
  EXPECT_TRUE(any_glyph_uv);
}

TEST(TextEngineAtlas, GrowsAndThenStartsNewPagesAtTheSizeLimit) {
  Harness h;
  auto engine =
      std::make_shared<TextEngine>(FontDefinitions::builtin(), TextEngineOptions{128, 64});
  h.ctx().set_text_layouter(engine);
  h.step([](Ui& ui) { label(ui, "a"); });
  // The atlas starts 64 high and may grow to 128, the limit set in the options. One small letter
  // does not make it grow.
  EXPECT_EQ(engine->atlas_stats().height, 64u);
  std::string cjk = "日本語中文漢字한국어かなカナ繁體字體";
  const FrameOutput& out = h.step([&](Ui& ui) {
    // Laid out but not drawn: asking for a layout is enough to put glyphs into the atlas and its
    // changes into this frame's output.
    ui.ctx().layout_text(cjk, FontId{30.0f, "proportional"}, Color32::white(), kNoWrap);
  });
  const AtlasStats s = engine->atlas_stats();
  EXPECT_EQ(s.height, 128u);
  EXPECT_GE(s.pages, 2u);
  GalleyPtr g = engine->layout(cjk, FontId{30.0f, "proportional"}, Color32::white(), kNoWrap);
  // The galley refers to a later page, so that page must have been sent in the same frame, or the
  // text would sample a texture that does not exist yet.
  EXPECT_NE(g->texture, kDefaultTexture);
  std::size_t new_page_sets = 0;
  for (const auto& [id, d] : out.textures.set) new_page_sets += id == g->texture;
  EXPECT_GE(new_page_sets, 1u);
  for (const GalleyGlyph& gl : g->glyphs) EXPECT_LE(gl.uv.max.y, 1.0f);
  // New fonts forget the glyphs: the extra pages are freed, the first is sent again.
  engine->set_fonts(engine->fonts());
  EXPECT_EQ(engine->atlas_stats().pages, 1u);
  const FrameOutput& after = h.step([](Ui& ui) { label(ui, "a"); });
  // g still holds the id of the dropped page, which makes it possible to look for it in the free
  // list.
  EXPECT_NE(std::find(after.textures.free.begin(), after.textures.free.end(), g->texture),
            after.textures.free.end());
  EXPECT_EQ(count_sets(after.textures, kDefaultTexture, true), 1u);
}

TEST(TextEngineAtlas, GlyphsAreRasterisedAtThePhysicalSize) {
  TextEngine e;
  // The argument is the number of pixels per point. It changes the engine's state, which is why
  // this test has an engine of its own.
  e.begin_frame(1.0f);
  const float w1 = e.layout("M", kBody, Color32::white(), kNoWrap)->glyphs[0].rect.width();
  const float uv1 = e.layout("M", kBody, Color32::white(), kNoWrap)->glyphs[0].uv.width();
  e.end_frame();
  e.begin_frame(2.0f);
  GalleyPtr g2 = e.layout("M", kBody, Color32::white(), kNoWrap);
  e.end_frame();
  EXPECT_NEAR(g2->glyphs[0].rect.width(), w1, 1.0f);  // same size in points
  // Twice the pixels in an atlas of the same width give twice the uv width. Half of uv1 is allowed
  // for padding and rounding to whole pixels.
  EXPECT_NEAR(g2->glyphs[0].uv.width(), 2.0f * uv1, 0.5f * uv1);
}

}  // namespace
}  // namespace ui
