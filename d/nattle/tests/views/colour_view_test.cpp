// The colour display in headless frames: the narrow and wide layouts around a 265-point
// left panel, the hovered harmonic at the panel's last column and edge, the Drive and
// Saturation mix drags, the trace cache's engine calls and a view too small to draw.

#include "views/colour/colour_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "support/studio_frame.h"
#include "ui/context.h"

namespace nattle::views {
namespace {

using fx::mixbus::Patch;
using ostrel::studio::testing::StudioFrame;
using Kind = ProgramCommand::Kind;

// The harness and the inputs outlive a frame, so hover, drags and the trace cache carry on from
// one step to the next. Tests that need a clean start build a new Display for each case. Edits
// that the view asks for do not reach `patch` unless a test calls apply().
struct Display {
  StudioFrame f{{1000.0f, 400.0f}};
  Patch patch = Patch::default_patch();
  std::uint32_t rate = 48000;
  std::uint64_t counter = 0;
  int analyses = 0;
  std::vector<EditorAction> actions;

  // Draws one frame. The list is cleared first, so afterwards `actions` holds what this frame
  // alone asked for, and a drag's edits must be read before the next step.
  const ui::FrameOutput& step(ui::Rect rect) {
    actions.clear();
    return f.step([&](ui::Ui& ui) {
      ColourViewModel m{.patch = patch,
                        .sample_rate = rate,
                        .level_counter = counter,
                        .analyse = [&](const Patch& p, std::uint32_t r) {
                          // Counts real calls by the view. A frame served from its cache leaves
                          // the number as it was.
                          ++analyses;
                          return std::vector{fx::mixbus::colour_harmonics(p, static_cast<float>(r),
                                                                          kDefaultCurveLevelDb)};
                        }};
      colour_view(ui, m, rect, actions);
    });
  }
  // Finds a painted text by exact match, so "0%" does not find "Saturation mix   0%". The pointer
  // leads into a static vector that the next call refills, on whichever Display, so use it before
  // calling again.
  const ostrel::studio::testing::PaintedText* text(const std::string& s) const {
    static std::vector<ostrel::studio::testing::PaintedText> texts;
    texts = f.texts();
    const auto it =
        std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
    return it == texts.end() ? nullptr : &*it;
  }
  // Only SetParameter edits change the patch; the actions that begin or end a gesture carry no
  // value to store.
  void apply() {
    for (const EditorAction& a : actions)
      if (a.edit.kind == Kind::SetParameter) patch.set_param(a.edit.id, a.edit.value);
  }
};

// The left panel is 0.47182 of the view's width while the margin lies inside 10..24.
constexpr float kNarrowView = 560.5f;  // left panel 264.45
constexpr float kWideView = 563.0f;    // left panel 265.6

TEST(NattleColourView, NarrowAndWideLayoutsMeetAt265Points) {
  struct Case {
    float width;
    float title_size, number_size;
    bool named_value;
  };
  const Case cases[] = {{kNarrowView, 10.5f, 9.5f, false}, {kWideView, 12.0f, 11.0f, true}};
  for (const Case& c : cases) {
    Display d;
    d.step({{0, 0}, {c.width, 300}});
    const auto texts = d.f.texts();
    const auto title = std::find_if(texts.begin(), texts.end(), [](const auto& t) {
      return t.text.starts_with("Test tone    ");
    });
    ASSERT_NE(title, texts.end());
    EXPECT_EQ(title->text, "Test tone    750 Hz    -9.0 dB");
    const auto* twelve = d.text("12");
    ASSERT_NE(twelve, nullptr);
    // The fixed-advance face: width = characters x advance.
    EXPECT_FLOAT_EQ(title->size.x,
                    title->text.size() * ostrel::studio::testing::mono_advance(c.title_size));
    EXPECT_FLOAT_EQ(twelve->size.x, 2 * ostrel::studio::testing::mono_advance(c.number_size));
    // The wide layout paints name and value as one text, the narrow one the bare value. Testing
    // both strings against the flag also proves that the other form is absent.
    EXPECT_EQ(d.text("Saturation mix   0%") != nullptr, c.named_value) << c.width;
    EXPECT_EQ(d.text("0%") != nullptr, !c.named_value) << c.width;
    EXPECT_NE(d.text("Drive    6.0 dB"), nullptr);
  }
}

TEST(NattleColourView, HoveredHarmonicStopsAtTwelve) {
  // The panel is 240 points wide, so each of the 12 harmonics has a 20-point column: x = 120 gives
  // (120 - 100) / 20 = index 1. The right edge at 340 would give 12 and is held at 11, while 340.1
  // is outside.
  const ui::Rect panel{{100, 50}, {340, 250}};
  struct Case {
    float x;
    std::optional<std::size_t> harmonic;
  };
  const Case cases[] = {{100.0f, 0},           {339.9f, 11},           {340.0f, 11},
                        {99.9f, std::nullopt}, {340.1f, std::nullopt}, {120.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(hovered_harmonic(panel, {c.x, 100.0f}), c.harmonic) << c.x;
  // Here x is inside the panel, but y = 260 is below its bottom at 250.
  EXPECT_EQ(hovered_harmonic(panel, {200.0f, 260.0f}), std::nullopt);

  Display d;
  const ui::Rect view{{0, 0}, {kWideView, 300}};
  d.step(view);
  d.f.h.move_to({view.max.x - 20.0f, 150.0f});  // the right panel's last column
  d.step(view);
  d.step(view);
  // Index 11 is the twelfth harmonic of the 750 Hz tone: 12 x 750 Hz = 9.00 kHz.
  EXPECT_NE(d.text("9.00 kHz   " +
                   components::format_db_value(
                       ostrel::Language::English,
                       fx::mixbus::colour_harmonics(d.patch, 48000.0f, -9.0f).harmonics_db[11]) +
                   " dB"),
            nullptr);
}

TEST(NattleColourView, VerticalDragsMoveDriveAndMixUnclamped) {
  struct Case {
    float drive;
    bool shift;
    float expected;
  };
  // The last move covers 40 points and adds 4.8 dB, which is 0.12 dB a point. Shift makes that a
  // tenth, 0.48 dB. From 23 dB the view asks for the plain sum, 27.8 dB.
  const Case cases[] = {{6.0f, false, 10.8f}, {6.0f, true, 6.48f}, {23.0f, false, 27.8f}};
  const ui::Rect view{{0, 0}, {kWideView, 300}};
  for (const Case& c : cases) {
    Display d;
    d.patch.set_param(20, c.drive);
    d.step(view);
    const ui::Vec2 at{100.0f, 200.0f};
    d.f.h.set_modifiers({.shift = c.shift});
    d.f.h.move_to(at);
    d.f.h.press();
    d.step(view);
    d.f.h.move_to(at + ui::Vec2{0, -6.0f});  // past the drag threshold
    d.step(view);
    // The model keeps Drive (the dispatcher is not run): each action holds one frame.
    d.f.h.move_to(at + ui::Vec2{0, -46.0f});
    d.step(view);
    // The gesture's start belongs to an earlier frame, whose actions step() has cleared, so the
    // value edit stands alone here.
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0].edit.id, 20u);
    EXPECT_NEAR(d.actions[0].edit.value, c.expected, 1e-4f);
    d.f.h.release();
    d.step(view);
    ASSERT_FALSE(d.actions.empty());
    EXPECT_EQ(d.actions.back().edit.kind, Kind::EndGesture);
  }
  Display d;
  d.patch.set_param(22, 40.0f);
  d.step(view);
  const ui::Vec2 right{view.max.x - 60.0f, 150.0f};
  // Two clicks at one spot on successive frames make a double click, which asks for 0 in place of
  // the 40 set above.
  d.f.h.click_at(right);
  d.step(view);
  d.f.h.click_at(right);
  d.step(view);
  ASSERT_EQ(d.actions.size(), 1u);
  EXPECT_EQ(d.actions[0].edit.id, 22u);
  EXPECT_EQ(d.actions[0].edit.value, 0.0f);
}

TEST(NattleColourView, EngineRunsOncePerChangeOfItsInputs) {
  Display d;
  const ui::Rect view{{0, 0}, {kWideView, 300}};
  d.step(view);
  EXPECT_EQ(d.analyses, 1);
  d.step(view);
  d.step(view);
  EXPECT_EQ(d.analyses, 1);
  const std::function<void(Display&)> changes[] = {
      [](Display& x) { x.rate = 44100; },
      [](Display& x) { x.patch.set_param(21, 30.0f); },
      [](Display& x) { x.patch.set_param(35, 0.0f); },  // the Colour switch
      [](Display& x) { ++x.counter; },
  };
  int expected = 1;
  // The changes pile up on one Display. Each is followed by two frames: the first must analyse
  // again and the second must reuse the result, so the count goes from 1 to 5.
  for (const auto& change : changes) {
    change(d);
    d.step(view);
    d.step(view);
    EXPECT_EQ(d.analyses, ++expected);
  }
}

TEST(NattleColourView, PanelsWithoutAreaDrawNoTextAndNoZone) {
  for (const ui::Rect view : {ui::Rect{{0, 0}, {600, 68}}, ui::Rect{{0, 0}, {18, 300}}}) {
    Display d;
    d.step(view);
    EXPECT_TRUE(d.f.strings().empty());
    d.f.h.move_to(view.center());
    d.f.h.press();
    d.step(view);
    // A 30-point drag is well past the threshold, so a zone left active in an empty panel would
    // show up as an action.
    d.f.h.move_to(view.center() + ui::Vec2{0, -30});
    d.step(view);
    EXPECT_TRUE(d.actions.empty());
    d.f.h.release();
    d.step(view);
  }
}

}  // namespace
}  // namespace nattle::views
