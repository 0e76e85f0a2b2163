// The image display in headless frames and its pure parts: the listen choice's
// selection, width and action, the branch to the mono fold-down, the width handle's
// drags, the offline title and points, the band readouts and the fold-down's loss,
// lanes and narrow or short layouts.

#include "views/fold/fold_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/studio_frame.h"
#include "ui/context.h"
#include "views/controls/display_drag.h"

namespace nattle::views {
namespace {

using fx::mixbus::ListenMode;
using fx::mixbus::Patch;
using ostrel::studio::testing::StudioFrame;
using Kind = ProgramCommand::Kind;

// Every band at the same powers.
StereoBands all_bands(float left, float right, float cross) {
  // Each band holds the left power, the right power and their cross term. With equal powers of 1,
  // a cross term of 1 means identical channels, 0 unrelated ones and -1 inverted copies, which
  // cancel in mono.
  StereoBands b;
  b.fill({left, right, cross});
  return b;
}

// Owns everything the view model refers to, so a test changes a field and steps again. The
// defaults are a live stereo signal with identical channels.
struct Display {
  StudioFrame f{{1000.0f, 500.0f}};
  Patch patch = Patch::default_patch();
  ListenMode listen = ListenMode::Normal;
  bool match_level = true;
  StereoBands bands = all_bands(1e-3f, 1e-3f, 1e-3f);
  LevelQueue history;
  std::array<TracePoint, kTracePoints> ring{};
  std::optional<FileImageAnalysis> file;
  bool live = true;
  std::vector<EditorAction> actions;

  const ui::FrameOutput& step(ui::Rect area) {
    // Actions are those of the latest step alone. A test must look at them before stepping again.
    actions.clear();
    return f.step([&](ui::Ui& ui) {
      // The model is rebuilt in each frame and points into this object, so it need not outlive the
      // callback.
      const ImageViewModel m{.patch = patch,
                             .match_level = match_level,
                             .listen = listen,
                             .host_input = live,
                             .output_bands = &bands,
                             .history = &history,
                             .scope_ring = ring,
                             .file = file ? &*file : nullptr};
      draw_fold_view(ui, area, m, actions);
    });
  }
  // Matches a whole painted text, so "Mono" is not found inside "Mono fold-down".
  bool shows(const std::string& text) const {
    const auto s = f.strings();
    return std::find(s.begin(), s.end(), text) != s.end();
  }
  std::optional<ostrel::studio::testing::PaintedText> text(const std::string& s) const {
    for (const auto& t : f.texts())
      if (t.text == s) return t;
    return std::nullopt;
  }
};

// The dividing line of this area falls at 0.46 x 800 = 368, which places the pointer positions
// used below.
constexpr ui::Rect kArea{{0, 0}, {800, 400}};

TEST(NattleImageView, ListenChoiceSelectsStereoOrMonoAndNothingElse) {
  struct Case {
    ListenMode listen;
    bool bypass;
    std::size_t selected;
    bool fold_down;
  };
  // Selection 0 is stereo, 1 is mono and 2 means neither segment. Under bypass neither is
  // selected, and the stereo field is shown even while the listen mode is Mono.
  const Case cases[] = {
      {ListenMode::Normal, false, 0, false}, {ListenMode::Mono, false, 1, true},
      {ListenMode::Side, false, 2, false},   {ListenMode::Difference, false, 2, false},
      {ListenMode::Mono, true, 2, false},    {ListenMode::Normal, true, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listen_selection(c.listen, c.bypass), c.selected);
    Display d;
    d.listen = c.listen;
    d.patch.set_param(38, c.bypass ? 1.0f : 0.0f);
    d.step(kArea);
    EXPECT_EQ(d.shows("Stereo field"), !c.fold_down) << static_cast<int>(c.listen);
    EXPECT_EQ(d.shows("Mono fold-down"), c.fold_down) << static_cast<int>(c.listen);
  }
  struct Width {
    float room, width;
  };
  // The width follows the room between 100 and 192 points. Room that is not a number falls back to
  // the smaller width.
  for (const Width w : {Width{84.0f, 100.0f}, Width{99.9f, 100.0f}, Width{150.0f, 150.0f},
                        Width{192.0f, 192.0f}, Width{500.0f, 192.0f}, Width{NAN, 100.0f}})
    EXPECT_EQ(listen_choice_width(w.room), w.width) << w.room;
}

TEST(NattleImageView, PickingMonoSendsTheListenModeWithTheMatchFlag) {
  for (const bool bypass : {false, true}) {
    Display d;
    d.patch.set_param(38, bypass ? 1.0f : 0.0f);
    // A first frame lays the control out, so that the click has something to hit.
    d.step(kArea);
    // The Mono segment: the right half of the control centred over the right part.
    const float divider = 0.46f * kArea.width();
    // The right part runs from 368 to 800 with its centre at 584. The control is at most 192 wide,
    // so its right half spans 584 to 680, and x = 624 is inside it.
    const ui::Vec2 mono{0.5f * (divider + kArea.max.x) + 40.0f, 22.0f};
    d.f.h.click_at(mono);
    d.step(kArea);
    const auto set = std::find_if(d.actions.begin(), d.actions.end(), [](const EditorAction& a) {
      return a.kind == EditorActionKind::SetListening;
    });
    // Under bypass the click must have no effect, and the iterator is then at the end and must not
    // be read.
    ASSERT_EQ(set != d.actions.end(), !bypass);
    if (bypass) continue;
    EXPECT_EQ(set->listen_mode, ListenMode::Mono);
    // The action carries the level-match setting along with the mode, so switching to Mono does
    // not lose it.
    EXPECT_TRUE(set->flag);
  }
}

TEST(NattleImageView, ScopeDragsChangeWidthByOnePercentPerPoint) {
  struct Case {
    bool shift;
    float expected;
  };
  // The pointer travels 36 points, but the 6 that pass the threshold do not count. The remaining
  // 30 add 30 percent to the default 100, or 3 with Shift, which divides the movement by ten.
  for (const Case c : {Case{false, 130.0f}, Case{true, 103.0f}}) {
    Display d;
    d.step(kArea);
    const ui::Vec2 at{150.0f, 200.0f};
    d.f.h.set_modifiers({.shift = c.shift});
    d.f.h.move_to(at);
    d.f.h.press();
    // The press needs its own frame before the pointer moves, or the gesture would have no
    // starting point.
    d.step(kArea);
    d.f.h.move_to(at + ui::Vec2{6.0f, 0});  // past the drag threshold
    d.step(kArea);
    d.f.h.move_to(at + ui::Vec2{36.0f, 0});
    d.step(kArea);
    // Just the edit from the last move is left, because each step clears the earlier ones.
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0].edit.id, 23u);
    EXPECT_NEAR(d.actions[0].edit.value, c.expected, 1e-4f);
    d.f.h.release();
    d.step(kArea);
  }
  Display d;
  // Starts away from the default so that the reset by a double click shows as a change to 100.
  d.patch.set_param(23, 40.0f);
  d.step(kArea);
  d.f.h.click_at({150.0f, 200.0f});
  d.step(kArea);
  // The second click at the same place follows one frame later and completes the double click.
  d.f.h.click_at({150.0f, 200.0f});
  d.step(kArea);
  ASSERT_EQ(d.actions.size(), 1u);
  EXPECT_EQ(d.actions[0].edit.value, 100.0f);
}

TEST(NattleImageView, OfflineShowsTheFileTitleAndTealPoints) {
  Display d;
  d.live = false;
  d.file = FileImageAnalysis{};
  d.file->scope.assign(64, {0.3f, 0.1f});
  // The live ring is filled as well, so drawing from the wrong source would show up as a grey dot.
  d.ring.fill({0.2f, -0.2f});
  d.step(kArea);
  EXPECT_TRUE(d.shows("Stereo field   \u00B7   Original"));
  // The scope's centre dot takes the points' colour.
  const DisplayColours c = display_colours(true);
  // The centre dot is recognised by its exact radius, and its colour tells which source was drawn.
  const auto dots_in = [&](ui::Color32 colour) {
    const std::vector<ui::CircleShape> circles = d.f.shapes_of<ui::CircleShape>();
    return std::count_if(circles.begin(), circles.end(), [&](const ui::CircleShape& s) {
      return s.radius == 1.7f && s.fill == colour;
    });
  };
  EXPECT_EQ(dots_in(c.teal), 1);
  EXPECT_EQ(dots_in(c.grey.multiply(0.68f)), 0);
  // Live again: the ring's points in grey.
  d.live = true;
  d.step(kArea);
  EXPECT_TRUE(d.shows("Stereo field"));
  EXPECT_EQ(dots_in(c.grey.multiply(0.68f)), 1);
}

TEST(NattleImageView, BandReadoutsOfSilentAndCancelledBands) {
  const ostrel::Language en = ostrel::Language::English;
  // Zero power has no finite level, so the readout gives minus infinity, while side energy and
  // mono change fall back to 0.
  EXPECT_EQ(field_band_readout(en, 0, stereo_band_reading({0, 0, 0})),
            "21 Hz   \u2212\u221e dB\nSide energy    0%\nMono change    0.0 dB");
  // Inverted copies: nothing is left in mono.
  const MonoFold cancelled = mono_fold_analysis(all_bands(1.0f, 1.0f, -1.0f));
  ASSERT_TRUE(cancelled.valid);
  EXPECT_LT(cancelled.loss_db, -60.0f);
  const LossText loss = loss_text(en, cancelled);
  EXPECT_EQ(loss.text, "Cancelled out");
  EXPECT_TRUE(loss.warn);
  EXPECT_TRUE(fold_band_readout(en, 47, cancelled.bands[47]).starts_with("18.61 kHz    "));
  EXPECT_NE(fold_band_readout(en, 47, cancelled.bands[47]).find("    Cancelled out\n"),
            std::string::npos);
  // A silent mix has no analysis; one band of a stereo signal reads its loss.
  EXPECT_EQ(loss_text(en, mono_fold_analysis({})).text, "\u2014");
  EXPECT_FALSE(loss_text(en, mono_fold_analysis({})).warn);
  // The loss is the mono level less the stereo level: -23 - (-20) = -3.0 dB.
  EXPECT_EQ(fold_band_readout(en, 0, {-20.0f, -23.0f}),
            "21 Hz    -3.0 dB\nStereo   -20.0 dB\nMono   -23.0 dB");
  // Levels of -120 dB are read as silence, so a dash replaces a meaningless difference of 0.
  EXPECT_TRUE(fold_band_readout(en, 0, {-120.0f, -120.0f}).starts_with("21 Hz    \u2014\n"));
}

TEST(NattleImageView, LossTextRoundsSmallLossesAndWarnsBelowSixDecibels) {
  struct Case {
    float loss;
    const char* text;
    bool warn;
  };
  // A loss that rounds to zero is written without a minus sign, so -0.03 gives "0.0 dB" and -0.06
  // gives "-0.1 dB". Exactly -6.0 does not warn yet, and -59.9 is still a number rather than
  // "Cancelled out".
  const Case cases[] = {{-0.03f, "0.0 dB", false},
                        {-0.06f, "-0.1 dB", false},
                        {-6.0f, "-6.0 dB", false},
                        {-6.5f, "-6.5 dB", true},
                        {-59.9f, "-59.9 dB", true}};
  for (const Case& c : cases) {
    MonoFold fold;
    fold.valid = true;
    fold.loss_db = c.loss;
    const LossText t = loss_text(ostrel::Language::English, fold);
    EXPECT_EQ(t.text, c.text) << c.loss;
    EXPECT_EQ(t.warn, c.warn) << c.loss;
  }
}

TEST(NattleImageView, LiveLanesBeginWithSilence) {
  LevelQueue history;
  for (int i = 1; i <= 3; ++i) {
    LevelRecord r;
    r.output_left_peak = 0.1f * static_cast<float>(i);
    r.output_right_peak = 0.2f;
    r.output_mid_peak = 0.15f;
    history.push(r);
  }
  const std::vector<BandFrame> lanes = live_fold_lanes(&history);
  ASSERT_EQ(lanes.size(), 250u);
  // Three records fill the last three of 250 places, 247 to 249, oldest first. The newest is thus
  // at the end, and the places before them read as silence.
  for (std::size_t i = 0; i < 247; ++i) EXPECT_EQ(lanes[i], (BandFrame{0, 0, 0})) << i;
  EXPECT_FLOAT_EQ(lanes[247][0], 0.1f);
  EXPECT_FLOAT_EQ(lanes[249][0], 0.3f);
  // Without a history the lanes keep their full length, so drawing needs no special case.
  EXPECT_EQ(live_fold_lanes(nullptr), std::vector<BandFrame>(250));
}

TEST(NattleImageView, HoveredLaneEntryReadsEveryLaneInDecibels) {
  Display d;
  d.listen = ListenMode::Mono;
  LevelRecord r;
  r.output_left_peak = 0.5f;
  r.output_right_peak = 0.25f;
  r.output_mid_peak = 0.0f;
  // All 250 places hold the same record, so the expected label does not depend on which entry the
  // pointer hits.
  for (int i = 0; i < 250; ++i) d.history.push(r);
  // The values are read from the accessibility tree, where the lanes' label begins with their
  // title and gains one line per lane while hovered.
  const auto lanes_label = [&](const ui::FrameOutput& out) -> std::string {
    for (const ui::AccessNode& n : out.accessibility->nodes)
      if (n.label && n.label->starts_with("Mono fold-down")) return *n.label;
    return "";
  };
  EXPECT_EQ(lanes_label(d.step(kArea)), "Mono fold-down");
  d.f.h.move_to({200.0f, 200.0f});  // inside the lanes, left of the divider
  // The frame that first sees the pointer is dropped and the label is read from the next one.
  d.step(kArea);
  // Peaks become decibels by 20 x log10: 0.5 gives -6.0, 0.25 gives -12.0, and 0 gives minus
  // infinity.
  EXPECT_EQ(lanes_label(d.step(kArea)),
            "Mono fold-down\nL    -6.0 dB\nR    -12.0 dB\nMono    \u2212\u221e dB");
}

TEST(NattleImageView, FoldDownNarrowAndShortLayouts) {
  struct Case {
    ui::Rect area;
    bool narrow;
    bool spectrum;
  };
  // x_d − x0 = 0.46 width: 284.9 points at 619.3 wide, 285.2 at 620.
  const Case cases[] = {{{{0, 0}, {619.3f, 400}}, true, true},
                        {{{0, 0}, {620.0f, 400}}, false, true},
                        {{{0, 0}, {800.0f, 101.0f}}, false, false},
                        {{{0, 0}, {800.0f, 102.0f}}, false, true}};
  for (const Case& c : cases) {
    Display d;
    d.listen = ListenMode::Mono;
    d.bands = all_bands(1.0f, 1.0f, 0.0f);  // uncorrelated: 3 dB lost in mono
    d.step(c.area);
    // The narrow layout shortens the lane's name to a single letter.
    EXPECT_EQ(d.shows("M"), c.narrow) << c.area.width();
    EXPECT_EQ(d.shows("Mono"), !c.narrow || c.spectrum) << c.area.width();
    const auto loss = d.text("-3.0 dB");
    // The loss must be shown in every layout, and its size is read next, so a missing text ends
    // the test here.
    ASSERT_TRUE(loss.has_value());
    // The text has 7 characters in a fixed-width face, so its width reveals the font size: 17 when
    // narrow, 21 otherwise.
    EXPECT_FLOAT_EQ(loss->size.x,
                    7 * ostrel::studio::testing::mono_advance(c.narrow ? 17.0f : 21.0f));
    EXPECT_EQ(d.shows("Lost in mono"), c.spectrum) << c.area.height();
    // A scale label belonging to the spectrum, which has to disappear together with it.
    EXPECT_EQ(d.shows("-36"), c.spectrum);
  }
}

}  // namespace
}  // namespace nattle::views
