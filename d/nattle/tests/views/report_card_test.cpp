// The Dod Ederez report card: its figures, the narrow and wide layouts read back from
// the painted texts, Resume processing, the excerpt button's two clicks and the two
// version columns as rasterized pixels; a German card shows no word German translates.

#include "views/commands/report_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "english_words.h"
#include "fx/mixbus/mix_chain.h"
#include "nattle/components/copy.h"
#include "ostrel/i18n/catalog.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/accessibility.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

// The tone figures are rounded to tenths with a sign, but -0.03 rounds to zero and must lose its
// minus. A missing value and a NaN both read as a dash.
TEST(NattleReportCard, FiguresOfTheToneChartAndExcerpt) {
  const auto en = ostrel::Language::English;
  const struct {
    std::optional<float> delta;
    const char* want;
  } deltas[] = {{-0.03f, "0.0 dB"},  {4.7f, "+4.7 dB"},        {0.05f, "+0.1 dB"},
                {-1.26f, "-1.3 dB"}, {std::nullopt, "\u2014"}, {std::nanf(""), "\u2014"}};
  for (const auto& c : deltas) EXPECT_EQ(tone_delta_text(en, c.delta), c.want);
  const struct {
    float delta, width, want;
  } bars[] = {{4.7f, 100, 40}, {-10, 100, -40}, {1, 100, 10}, {-0.5f, 80, -4}};
  // One dB takes a tenth of the width and the bar stops at four tenths: -0.5 dB over 80 gives -4,
  // while 4.7 dB and -10 dB over 100 stop at 40 and -40.
  for (const auto& c : bars) EXPECT_FLOAT_EQ(tone_bar_length(c.delta, c.width), c.want);
  EXPECT_EQ(excerpt_clock(en, 65.3f), "01:05.3");
  EXPECT_EQ(excerpt_clock(ostrel::Language::German, 65.3f), "01:05,3");
  EXPECT_EQ(excerpt_clock(en, 0.0f), "00:00.0");
  // Rounding has to carry into the minutes: 659.97 s becomes 660.0 s and reads 11:00.0, not
  // 10:60.0.
  EXPECT_EQ(excerpt_clock(en, 659.97f), "11:00.0");
  // One short side is enough for the narrow layout: the first size is too narrow, the second too
  // low, and 600 by 315 just passes on both.
  EXPECT_TRUE(report_narrow({590, 400}));
  EXPECT_TRUE(report_narrow({800, 314}));
  EXPECT_FALSE(report_narrow({600, 315}));
}

// Makes up one version's measurements. The envelope swings between 0.3 and 0.3 + swing, so two
// versions with different swings draw visibly different waves.
PassageReport version(float integrated, std::array<float, 4> bands, float swing) {
  PassageReport r;
  r.meters.values[fx::mixbus::kIntegrated] = integrated;
  r.meters.values[fx::mixbus::kTruePeak] = integrated + 9.0f;
  r.range_levels = bands;
  for (std::size_t i = 0; i < r.envelope.size(); ++i) {
    r.envelope[i] = 0.3f + swing * std::abs(std::sin(static_cast<float>(i) * 0.05f));
  }
  return r;
}

// A finished preview with the assisted version being heard (preview_side true). The figures agree
// with each other: 0.1 to 0.153 of 100 s is 10.0 to 15.3 s, the 5.3 s excerpt whose times the wide
// card prints.
ReportFrame shown_report() {
  ReportFrame r;
  r.frame.preview_state = kPreviewShown;
  r.frame.duration = 100.0f;
  r.frame.preview_side = true;
  r.character = 1;
  r.excerpt = ExcerptState::Ready;
  r.excerpt_range = Passage{0.1f, 0.153f, -12.0f};
  r.excerpt_seconds = 5.3f;
  r.preview_sound = "Original";
  r.source_title = "Song";
  auto result = std::make_shared<ComparisonResult>();
  // Each band is compared relative to its version's loudness. Bass is -20 + 14 = -6 dB here and
  // -13.3 + 12 = -1.3 dB in the candidate, which gives the +4.7 dB the layout test looks for.
  result->mine = version(-14.0f, {-20, -22, -24, -30}, 0.3f);
  // Upper mids 66 dB under the assisted version's loudness: no value.
  result->candidate = version(-12.0f, {-13.3f, -20, -78, -28}, 0.6f);
  r.comparison = result;
  return r;
}

// Holds what outlives a frame: the flags the card may change and the actions it appends. Actions
// are never cleared here, so a test that clicks twice counts one action, then two.
struct Card {
  ostrel::testing::RenderedFrames frames;
  UiFlags flags;
  ActionList actions;
  ui::Vec2 size;

  explicit Card(ui::Vec2 s) : frames(s, 1.0f, options()), size(s) {
    frames.h().ctx().enable_accessibility(true);
    flags.report_shown = true;
  }
  // Static because the constructor calls it while its members are still being initialized.
  static ui::ContextOptions options() {
    ui::ContextOptions o;
    o.keep_shapes = true;
    return o;
  }
  // Builds the card twice and returns the second frame, so texts and nodes read afterwards come
  // from a pass that follows the one in which earlier input first arrived.
  const ui::FrameOutput& draw(const ReportFrame& r) {
    const auto build = [&](ui::Ui& ui) {
      ui::Ui area = ui.child(ui::Rect::from_min_size({0, 0}, size), ui::Layout::top_down());
      draw_report(area, r, flags, actions);
    };
    frames.step(build);
    return frames.step(build);
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const ui::ClippedShape& c : frames.h().ctx().last_shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) out.push_back(t->galley->text);
    return out;
  }
  // Matches a whole painted text, not a part of one. That is why some checks accept a figure
  // either alone or joined to its label.
  bool shows(std::string_view text) {
    const auto all = texts();
    return std::ranges::find(all, text) != all.end();
  }
  // Needs a card that has been drawn, and takes effect with the next draw. A missing label ends
  // only this helper, not the calling test.
  void click(std::string_view label) {
    const ui::AccessNode* node = frames.h().access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    frames.h().click_at(node->bounds.center());
  }
};

TEST(NattleReportCard, NarrowAndWideLayouts) {
  Card narrow({590, 400});
  const ui::FrameOutput& out = narrow.draw(shown_report());
  ostrel::testing::write_frame_png(
      narrow.frames.render(out, narrow.size, ui::Color32::from_rgb(10, 12, 18)),
      "nattle_report_card_narrow.png");
  EXPECT_TRUE(narrow.shows("5.3 s"));
  EXPECT_TRUE(narrow.shows("Tuned to this track"));
  EXPECT_FALSE(narrow.shows("Tone at equal loudness"));
  EXPECT_TRUE(narrow.shows("Upper mids   \u2014") || narrow.shows("\u2014"));
  EXPECT_TRUE(narrow.shows("+4.7 dB") || narrow.shows("Bass   +4.7 dB"));

  Card wide({900, 420});
  wide.draw(shown_report());
  EXPECT_TRUE(wide.shows("Excerpt  00:10.0 \u2013 00:15.3"));
  EXPECT_TRUE(wide.shows("Tuned to this track   \u00B7   Song"));
  EXPECT_TRUE(wide.shows("Switch between versions. Fine-tune below."));
  EXPECT_TRUE(wide.shows("Tone at equal loudness"));
  // Without a finished preview, or with the report hidden, nothing is drawn.
  ReportFrame ended = shown_report();
  // The report_shown flag stays true, so the preview state alone empties the card.
  ended.frame.preview_state = kNoPreview;
  wide.draw(ended);
  EXPECT_TRUE(wide.texts().empty());
}

TEST(NattleReportCard, GermanCardShowsNoEnglishWordThatGermanTranslates) {
  Card card({900, 420});
  ReportFrame r = shown_report();
  r.frame.language = ostrel::Language::German;
  card.draw(r);
  // Checked first because a card without any text would pass the loop below.
  EXPECT_TRUE(card.shows("Klang bei gleicher Lautheit"));
  const std::vector<std::string_view> english = testing::english_with_german_texts();
  for (const std::string& text : card.texts())
    for (const std::string& piece : testing::text_pieces(text))
      EXPECT_TRUE(std::ranges::find(english, piece) == english.end())
          << "English \"" << piece << "\" in \"" << text << "\"";
}

TEST(NattleReportCard, BypassWhileHearingOwnVersionOffersResume) {
  Card card({900, 420});
  ReportFrame r = shown_report();
  r.frame.bypass = true;
  r.frame.preview_side = false;
  card.draw(r);
  EXPECT_FALSE(card.shows("Switch between versions. Fine-tune below."));
  card.click("Resume processing");
  card.draw(r);
  // The card gets the frame as const and cannot lift the bypass itself; it asks for the parameter
  // to be set to 0 through an action.
  ASSERT_EQ(card.actions.size(), 1u);
  EXPECT_EQ(card.actions[0].edit.kind, ProgramCommand::Kind::SetParameter);
  EXPECT_EQ(card.actions[0].edit.id, kBypassParameter);
  EXPECT_EQ(card.actions[0].edit.value, 0.0f);
}

TEST(NattleReportCard, ExcerptButtonHoldsThenToggles) {
  Card card({900, 420});
  ReportFrame r = shown_report();
  card.draw(r);
  card.click("Play excerpt");
  card.draw(r);
  ASSERT_EQ(card.actions.size(), 1u);
  EXPECT_EQ(card.actions[0].kind, EditorActionKind::LoopPassage);
  EXPECT_TRUE(same_passage(card.actions[0].passage, r.excerpt_range));
  // The test plays the program's part here and puts the requested passage into the frame. With the
  // excerpt already held, the same button now asks for play or pause.
  r.frame.passage = r.excerpt_range;
  card.draw(r);
  card.click("Play excerpt");
  card.draw(r);
  ASSERT_EQ(card.actions.size(), 2u);
  EXPECT_EQ(card.actions[1].kind, EditorActionKind::PlayPause);
  r.frame.playing = true;
  card.draw(r);
  EXPECT_NE(card.frames.h().access_node_by_label("Pause"), nullptr);
}

// Counts the pixels whose three channel differences from the colour add up to less than 60: (240,
// 100, 60) against (255, 116, 69) is 15 + 16 + 9 = 40 and counts. The right and bottom edges are
// excluded and cut to the image; the rectangle must not start below zero, as its corner is cast to
// unsigned.
int lit(const ostrel::testing::FramePixels& px, ui::Rect rect, ui::Color32 near) {
  int n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < rect.max.y && y < px.height; ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x); x < rect.max.x && x < px.width; ++x) {
      const auto p = px.at(x, y);
      if (std::abs(p[0] - near.r) + std::abs(p[1] - near.g) + std::abs(p[2] - near.b) < 60) ++n;
    }
  return n;
}

TEST(NattleReportCard, RasterizedCardShowsBothVersionColumns) {
  Card card({900, 420});
  const ui::FrameOutput& out = card.draw(shown_report());
  const auto px = card.frames.render(out, card.size, ui::Color32::from_rgb(10, 12, 18));
  ostrel::testing::write_frame_png(px, "nattle_report_card.png");
  // The user's version in grey on the left (not heard: dimmed), Warm's orange on the
  // right, each in its own half of the strip.
  const ui::Color32 grey = ui::Color32::from_rgb(120, 121, 131);
  const ui::Color32 warm = ui::Color32::from_rgb(255, 116, 69);
  // Two halves of equal width, 422 points, on either side of a 10-point gap around the middle of
  // the card, x = 450.
  const ui::Rect left{{23, 80}, {445, 330}}, right{{455, 80}, {877, 330}};
  EXPECT_GT(lit(px, left, grey), 200);
  EXPECT_GT(lit(px, right, warm), 200);
  // Some orange is tolerated on the left, but less than a tenth of what the right half has.
  EXPECT_LT(lit(px, left, warm), lit(px, right, warm) / 10);
}

}  // namespace
}  // namespace nattle::views
