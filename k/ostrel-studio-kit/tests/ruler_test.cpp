// The time ruler: its step table, its labels in two languages and their spacing.

#include "ostrel/studio/waveform_preview/ruler.h"

#include <gtest/gtest.h>

#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

// The step and label functions are checked first as plain tables, then the ruler is painted and
// its texts and lines are read back. Span and axis width together choose a step in milliseconds,
// and that step decides both where the ticks fall and whether the labels carry hundredths.
// Painting takes the axis edges in points and the time range in milliseconds, so a label's place
// follows from both.
TEST(RulerStep, TakesTheFirstTableEntryAboveOneTickPer75PointsThenWholeHours) {
  // 750 points have room for 10 ticks, so a span of 65000 needs at least 6500 ms per tick and
  // takes the 10000 entry. A width below 75 or NaN counts as one tick: 900 then takes 1000. An
  // entry equal to the need is accepted, as 1000 for 1000 shows. Rounding the largest span up to
  // an hour would overflow, so that row expects whole hours rounded down.
  struct Case {
    std::uint64_t span;
    float width;
    std::uint64_t step;
  } cases[] = {
      {65000, 750.0f, 10000},         // 6.5 s per tick
      {900, 750.0f, 100},             // 90 ms per tick
      {1000, 20.0f, 1000},            // narrower than one tick: the whole span
      {10, 750.0f, 50},               // the smallest step
      {200000000, 750.0f, 21600000},  // 20,000 s per tick: rounded up to 6 h
      {900, std::numeric_limits<float>::quiet_NaN(), 1000},
      {std::numeric_limits<std::uint64_t>::max(), 1.0f,
       std::numeric_limits<std::uint64_t>::max() / 3600000 * 3600000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ruler_step_ms(c.span, c.width), c.step) << c.span << " " << c.width;
}

TEST(RulerLabels, MinutesSecondsHoursAndHundredthsInTheLanguagesSeparator) {
  // The step, not the time, decides whether hundredths are shown. 3723450 ms is 1 h + 2 min + 3.45
  // s, and minutes are padded to two digits only once there is an hour in front.
  struct Case {
    std::uint64_t t;
    std::uint64_t step;
    base::Language language;
    const char* text;
  } cases[] = {
      {0, 10000, base::Language::English, "0:00"},
      {65000, 10000, base::Language::English, "1:05"},
      {100, 100, base::Language::English, "0:00.10"},
      {100, 100, base::Language::German, "0:00,10"},
      {3723450, 200, base::Language::Japanese, "1:02:03.45"},
      {3723450, 200, base::Language::French, "1:02:03,45"},
      {36000000, 3600000, base::Language::English, "10:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_ruler_time(c.t, c.step, c.language), c.text);
}

std::vector<std::string> ruler_strings(StudioFrame& f, std::uint64_t start, std::uint64_t end,
                                       float left = 0.0f, float right = 750.0f) {
  f.step([&](ui::Ui& ui) { show_waveform_ruler(ui, left, right, start, end); });
  return f.strings();
}

TEST(WaveformRuler, LabelsEveryTenSecondsOverAMinuteAndHundredthsUnderASecond) {
  StudioFrame f({800.0f, 100.0f});
  EXPECT_EQ(ruler_strings(f, 0, 65000),
            (std::vector<std::string>{"0:00", "0:10", "0:20", "0:30", "0:40", "0:50", "1:00"}));
  const auto short_span = ruler_strings(f, 0, 900);
  // Guards the two indexed reads below.
  ASSERT_GE(short_span.size(), 2u);
  EXPECT_EQ(short_span[0], "0:00.00");
  EXPECT_EQ(short_span[1], "0:00.10");
  // The new language applies to the next frame painted, with the same span and step.
  f.set_language(base::Language::German);
  EXPECT_EQ(ruler_strings(f, 0, 900)[1], "0:00,10");
}

TEST(WaveformRuler, TicksFromTheFirstMultipleAndLabelsKeptInsideWithoutCrowding) {
  StudioFrame f({800.0f, 100.0f});
  f.step([&](ui::Ui& ui) { show_waveform_ruler(ui, 10.0f, 760.0f, 5000, 70000); });
  const auto texts = f.texts();
  ASSERT_FALSE(texts.empty());
  // The span of 65 s over 750 points gives the 10 s step again, and the start at 5 s has no tick
  // of its own.
  EXPECT_EQ(texts.front().text, "0:10");  // the first multiple of 10 s after 5 s
  // The 70 s tick falls exactly on the right edge, 760, where a label is most likely to run over.
  for (const auto& t : texts) {
    EXPECT_GE(t.pos.x, 10.0f);
    EXPECT_LE(t.pos.x + t.size.x, 760.0f + 0.01f);
    EXPECT_FLOAT_EQ(t.pos.y, 7.0f);
  }
  // Baseline plus one tick per multiple of 10 s in 5..70 s.
  EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 1u + 7u);

  // Labels 4 characters wide (26.5 points) on ticks 20 points apart: every other one.
  f.step([&](ui::Ui& ui) { show_waveform_ruler(ui, 0.0f, 200.0f, 0, 100000); });
  const auto crowded = f.texts();
  for (std::size_t i = 1; i < crowded.size(); ++i)
    EXPECT_GE(crowded[i].pos.x, crowded[i - 1].pos.x + crowded[i - 1].size.x + 8.0f);
}

TEST(WaveformRuler, DrawsNothingForAnEmptySpanOrAxisButStillTakesItsRow) {
  StudioFrame f({800.0f, 100.0f});
  for (auto [start, end, left, right] :
       {std::tuple{500ull, 500ull, 0.0f, 100.0f}, std::tuple{0ull, 500ull, 100.0f, 100.0f}}) {
    // Declared outside the closure because the used area can only be read from the ui while the
    // frame is being built.
    ui::Rect row;
    f.step([&](ui::Ui& ui) {
      show_waveform_ruler(ui, left, right, start, end);
      row = ui.min_rect();
    });
    EXPECT_TRUE(f.shapes().empty());
    // The row keeps its 22 points of height, so whatever is laid out below stays in place when the
    // ruler is blank.
    EXPECT_FLOAT_EQ(row.height(), 22.0f);
  }
}

}  // namespace
}  // namespace ostrel::studio
