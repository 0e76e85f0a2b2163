// The meters panel: its loudness source, readouts and colours, the level adjustment
// rule and menu, the trace's hover times, the reset button and the stereo block's stage
// switch, on headless frames with the fixed-advance face.

#include "views/meters/meters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "support/studio_frame.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;

// Tall enough for the level meters and the stereo block; at 260 by 250 points the small-panel test
// finds the meters' Input label gone. The reset test also derives its click position from this
// width.
constexpr ui::Vec2 kPanel{260.0f, 680.0f};

// A source loaded and analysed, stopped, nothing metered: the analysis stands in.
FrameModel loaded_model() {
  // Host input must be off: with it on, the live loudness would be chosen over this analysis and
  // level adjustment would be refused.
  FrameModel m;
  m.host_input = false;
  SourceAnalysis a;
  a.integrated = -11.5f;
  a.true_peak = -0.4f;
  a.correlation = 0.62f;
  // 300 entries, unlike the 600 of a live trace, so the length alone tells which trace a source
  // picked.
  a.trace.assign(300, LoudnessEntry{-12.0f, -11.0f});
  // Spacing first, then offset. The two differ so that a swap shows: entry 4 lies at 4 x 0.5 +
  // 0.25 = 2.25 s, while swapped values would give 1.5 s.
  a.time_base = {0.5f, 0.25f};
  a.scope.assign(64, StereoFrame{0.3f, 0.2f});
  m.analysis = a;
  return m;
}

// One meters panel with the state a caller would keep between frames. Tests change model and flags
// directly, then run a frame to see the effect.
struct Panel {
  StudioFrame f{kPanel, true, base::Language::English, {"barlow"}};
  FrameModel model;
  UiFlags flags;
  EditorActions actions;

  Panel() = default;
  explicit Panel(FrameModel m) : model(std::move(m)) {}

  void step() {
    // The returned actions replace those of the previous frame, so a test must look at them before
    // it steps again.
    f.step([&](ui::Ui& ui) { actions = show_meters(ui, model, flags); });
  }
  // Compares whole strings, so counting "LUFS" does not take in "-14 LUFS".
  std::size_t count(std::string_view s) const {
    const auto strings = f.strings();
    return static_cast<std::size_t>(std::count(strings.begin(), strings.end(), s));
  }
  // Gives the middle of the first painted text that equals s, or nullopt when the last frame
  // painted none.
  std::optional<ui::Vec2> centre_of(std::string_view s) const {
    for (const auto& t : f.texts())
      if (t.text == s) return t.pos + t.size * 0.5f;
    return std::nullopt;
  }
  // The pointer move gets a frame of its own, so the panel has seen the pointer at that place
  // before the press arrives. Afterwards actions holds what the second frame returned.
  void click(ui::Vec2 at) {
    f.h.move_to(at);
    step();
    f.h.click_at(at);
    step();
  }
};

TEST(NattleMeters, SilenceWithNothingLoaded) {
  Panel p;
  p.step();
  EXPECT_EQ(p.count("Integrated"), 1u);
  // Loudness, true peak and correlation read "—".
  EXPECT_EQ(p.count("\u2014"), 3u);
  EXPECT_EQ(p.count("Output"), 1u);  // the level meters' group
  const LoudnessSource source = loudness_source(p.model);
  // Even without history the trace has its full length, filled with the -120 floor, so the drawing
  // code need not handle an empty one.
  ASSERT_EQ(source.trace.size(), kLiveTracePoints);
  for (const LoudnessEntry& e : source.trace) {
    EXPECT_EQ(e.momentary, -120.0f);
    EXPECT_EQ(e.short_term, -120.0f);
  }
  EXPECT_FALSE(stereo_source(p.model).original);
  // No dot on the loudness scale, no true-peak marker.
  for (const auto& c : p.f.shapes_of<ui::CircleShape>()) EXPECT_NE(c.radius, 4.6f);
  // The marker is recognised by its exact size, so a change to the drawn size has to be made here
  // as well.
  for (const auto& r : p.f.shapes_of<ui::RectShape>())
    EXPECT_FALSE(r.rect.width() == 1.35f && r.rect.height() == 9.0f);
  EXPECT_TRUE(p.actions.empty());
}

// A measured result wins while playback is stopped, even with a signal present. Without one, the
// analysis stands in as long as there is no signal, no host input and no live loudness; otherwise
// the live integrated value is used.
TEST(NattleMeters, LoudnessSourceByCase) {
  struct Case {
    const char* name;
    bool measured, playing, signal, host_input;
    // -120 counts as no live loudness, while -99.9 is already enough to turn the source away from
    // the analysis.
    float live_integrated;
    LoudnessSourceKind kind;
  };
  const Case cases[] = {
      {"measured while stopped", true, false, true, false, -14.0f, LoudnessSourceKind::Measured},
      {"measured while playing", true, true, true, false, -14.0f, LoudnessSourceKind::Integrated},
      {"analysis, quiet", false, false, false, false, -120.0f, LoudnessSourceKind::Original},
      {"analysis, signal", false, false, true, false, -120.0f, LoudnessSourceKind::Integrated},
      {"analysis, live loudness", false, false, false, false, -99.9f,
       LoudnessSourceKind::Integrated},
      {"analysis, host input", false, false, false, true, -120.0f, LoudnessSourceKind::Integrated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The analysis is present in each case, so the measured rows also show that a measurement
    // takes precedence over it.
    FrameModel m = loaded_model();
    m.playing = c.playing;
    m.meters.has_signal = c.signal;
    m.host_input = c.host_input;
    m.meters.integrated = c.live_integrated;
    if (c.measured) m.measured = MeasuredResult{-0.8f, -9.0f, {{-9.0f, -9.0f}}};
    const LoudnessSource s = loudness_source(m);
    EXPECT_EQ(s.kind, c.kind);
    // The three kinds have traces of different lengths: the one measured entry set above, the 300
    // of the analysis, or the fixed live length.
    const std::size_t points = c.kind == LoudnessSourceKind::Measured   ? 1u
                               : c.kind == LoudnessSourceKind::Original ? 300u
                                                                        : kLiveTracePoints;
    EXPECT_EQ(s.trace.size(), points);
  }
  // The same choice seen through the panel: stopped and quiet, it names the source Original and
  // prints the analysed -11.5.
  Panel p{loaded_model()};
  p.step();
  EXPECT_EQ(p.count("Original"), 1u);
  EXPECT_EQ(p.count("-11.5"), 1u);
}

TEST(NattleMeters, LiveTraceKeepsTheNewest600Entries) {
  std::vector<LoudnessEntry> history;
  // Entry i has a momentary value of -i, so a value names its own position in the history. Of 700
  // entries the first 100 drop out, which makes -100 the oldest one kept.
  for (int i = 0; i < 700; ++i) history.push_back({static_cast<float>(-i), 0.0f});
  const auto trace = live_trace(history);
  ASSERT_EQ(trace.size(), kLiveTracePoints);
  EXPECT_EQ(trace.front().momentary, -100.0f);
  EXPECT_EQ(trace.back().momentary, -699.0f);
  // A short history is aligned to the end: two entries land at 598 and 599, and the 598 places
  // before them hold the floor.
  const auto short_trace = live_trace(std::span(history).first(2));
  EXPECT_EQ(short_trace[597].momentary, -120.0f);
  EXPECT_EQ(short_trace[598].momentary, 0.0f);
  EXPECT_EQ(short_trace[599].momentary, -1.0f);
}

// Both colour limits belong to the calmer side: exactly -1 still has the lowest colour and exactly
// 0 the middle one. Anything above 0 gets the third.
TEST(NattleMeters, TruePeakColoursAndTexts) {
  const auto& palette = meter_palette();
  EXPECT_EQ(true_peak_colour(0.0f), palette[11]);
  EXPECT_EQ(true_peak_colour(0.01f), palette[7]);
  EXPECT_EQ(true_peak_colour(-1.0f), palette[5]);
  EXPECT_EQ(true_peak_colour(-0.99f), palette[11]);
  // NaN compares false with both limits, yet it must end in a defined colour, the one for low
  // peaks.
  EXPECT_EQ(true_peak_colour(std::numeric_limits<float>::quiet_NaN()), palette[5]);
  // -100 itself already reads as a dash; -99.9 is the first value here that is printed as a
  // number.
  EXPECT_EQ(meter_value_text(ostrel::Language::English, -100.0f), "\u2014");
  EXPECT_EQ(meter_value_text(ostrel::Language::English, -std::numeric_limits<float>::infinity()),
            "\u2014");
  EXPECT_EQ(meter_value_text(ostrel::Language::English, std::numeric_limits<float>::quiet_NaN()),
            "\u2014");
  EXPECT_EQ(meter_value_text(ostrel::Language::English, -99.9f), "-99.9");
}

TEST(NattleMeters, TraceHoverTimes) {
  // A default model has the live trace, whose times count back from the newest point. Point 599 is
  // at zero and point 0 is 599 steps of 10 ms earlier, at 5.99 s.
  FrameModel live;
  const LoudnessSource source = loudness_source(live);
  // For text without a line break rfind gives npos, and npos + 1 wraps to 0, so the whole text
  // comes back.
  const auto last_line = [](const std::string& s) { return s.substr(s.rfind('\n') + 1); };
  EXPECT_EQ(last_line(trace_hover_text(live, source, 0)), "-5.99 s");
  EXPECT_EQ(last_line(trace_hover_text(live, source, 599)), "0.00 s");
  // With no point under the pointer the time line is left out. The floor reads as minus infinity
  // here, not as the dash used in the panel.
  EXPECT_EQ(trace_hover_text(live, source, std::nullopt),
            "Momentary    \u2212\u221E LUFS\nShort term    \u2212\u221E LUFS");
  // The stored trace has its own time base and values; adjustment is offered.
  const FrameModel loaded = loaded_model();
  const std::string text = trace_hover_text(loaded, loudness_source(loaded), 4);
  EXPECT_EQ(text, "Momentary    -12.0 LUFS\nShort term    -11.0 LUFS\n2.25 s\nAdjust level");
}

// Each row changes one thing in a model that qualifies, so a refusal has a single cause. The
// Amount limit is inclusive: 10 is enough, 9.9 is not.
TEST(NattleMeters, LevelAdjustmentNeedsAnIdleLoadedSource) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(FrameModel&);
    bool available;
  };
  const Case cases[] = {
      {"loaded", [](FrameModel&) {}, true},
      {"Amount 10 %", [](FrameModel& m) { m.patch.set_param(0, 10.0f); }, true},
      {"Amount 9.9 %", [](FrameModel& m) { m.patch.set_param(0, 9.9f); }, false},
      {"Bypass", [](FrameModel& m) { m.patch.set_param(38, 1.0f); }, false},
      {"job running", [](FrameModel& m) { m.busy = 1; }, false},
      {"preview", [](FrameModel& m) { m.preview_state = 1; }, false},
      {"host input", [](FrameModel& m) { m.host_input = true; }, false},
      {"live input", [](FrameModel& m) { m.live_input = true; }, false},
      {"no analysis", [](FrameModel& m) { m.analysis.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameModel m = loaded_model();
    c.change(m);
    EXPECT_EQ(adjust_level_available(m), c.available);
  }
}

TEST(NattleMeters, TargetMenuRowAppendsMeasureLevel) {
  Panel p{loaded_model()};
  p.step();
  const auto lufs = p.centre_of("LUFS");
  ASSERT_TRUE(lufs);
  // The clickable row reaches left of its unit label, so the click goes 120 points to the left at
  // the same height.
  p.click({lufs->x - 120.0f, lufs->y});
  // One more frame lets the opened menu paint its rows before they are looked up.
  p.step();
  const auto row = p.centre_of("-14 LUFS");
  ASSERT_TRUE(row) << "the menu did not open";
  EXPECT_EQ(p.count("-18 LUFS") + p.count("-12 LUFS") + p.count("-9 LUFS"), 3u);
  p.click(*row);
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].kind, EditorActionKind::MeasureLevel);
  // The chosen target travels as the action's value, in LUFS.
  EXPECT_EQ(p.actions[0].value, -14.0f);

  // With Amount at 9.9 % the row is a plain label: a click opens nothing.
  Panel q{loaded_model()};
  q.model.patch.set_param(0, 9.9f);
  q.step();
  // The position found in the first panel still holds, since both panels have the same size and
  // differ in Amount alone.
  q.click({lufs->x - 120.0f, lufs->y});
  q.step();
  EXPECT_FALSE(q.centre_of("-14 LUFS"));
}

TEST(NattleMeters, ResetButtonAppendsResetMeters) {
  Panel p;
  p.step();
  // The button's hit area starts 24 points inside the trace's right edge
  // (panel less 15 + 3 points) and 3 points above its top (the 38-point header).
  p.click({kPanel.x - 15.0f - 3.0f - 10.0f, 38.0f + 11.0f});
  // The click lands at x 232, y 49. The trace ends at x 242, so the hit area begins at 218 and the
  // point lies inside it.
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].kind, EditorActionKind::ResetMeters);
}

TEST(NattleMeters, StereoBlockTogglesTheImageStage) {
  Panel p;
  // Starts on another stage with the report showing, so the first click has to change both.
  p.flags.open_stage = 2;
  p.flags.report_shown = true;
  p.step();
  const auto label = p.centre_of("Correlation");
  ASSERT_TRUE(label);
  p.click(*label);
  EXPECT_EQ(p.flags.open_stage, 4);
  EXPECT_FALSE(p.flags.report_shown);
  p.click(*label);
  // Clicking while stage 4 is open returns to the overview, not to stage 2, which was open at the
  // start.
  EXPECT_EQ(p.flags.open_stage, UiFlags::kOverview);
  p.click(*label);
  EXPECT_EQ(p.flags.open_stage, 4);
  // The switch writes to the flags directly and asks nothing of the editor.
  EXPECT_TRUE(p.actions.empty());
}

// As space shrinks the level meters go first and the stereo block later: at a height of 250 points
// the block is still there.
TEST(NattleMeters, SmallPanelsLeaveOutTheLevelMetersAndTheStereoBlock) {
  struct Case {
    ui::Vec2 size;
    bool meters, stereo;
  };
  const Case cases[] = {{{260.0f, 680.0f}, true, true},
                        {{260.0f, 250.0f}, false, true},
                        {{70.0f, 150.0f}, false, false}};
  for (const Case& c : cases) {
    // Built by hand because Panel has a fixed size.
    StudioFrame f{c.size, true, base::Language::English, {"barlow"}};
    FrameModel model;
    UiFlags flags;
    f.step([&](ui::Ui& ui) { show_meters(ui, model, flags); });
    const auto strings = f.strings();
    const auto has = [&](std::string_view s) {
      return std::find(strings.begin(), strings.end(), s) != strings.end();
    };
    EXPECT_EQ(has("Input"), c.meters) << c.size.y;
    EXPECT_EQ(has("Correlation"), c.stereo) << c.size.y;
  }
}

TEST(NattleMeters, PhaseStateFollowsTheSampleCount) {
  StudioFrame f;
  MeterFrame meters;
  meters.sample_rate = 48000;
  // Equal left and right samples are a mono signal, which raises the value at index 48. That makes
  // this index the one to watch.
  meters.scope_output.fill({0.5f, 0.5f});
  ostrel::studio::StereoAngleState state;
  const auto run = [&] { f.step([&](ui::Ui& ui) { state = phase_accumulator(ui, meters); }); };
  run();
  EXPECT_EQ(state.values[48], 0.0f);  // count 0: nothing fed
  meters.processed_samples = 640;
  run();
  const float mono = state.values[48];
  EXPECT_GT(mono, 0.0f);
  // Opposite signs add nothing at index 48, so the value would move if these frames were taken.
  meters.scope_output.fill({0.5f, -0.5f});
  run();  // the count did not move: the new frames are not taken
  EXPECT_EQ(state.values[48], mono);
  meters.processed_samples = 320;  // backwards: a fresh state takes the new frames at once
  run();
  // Exactly zero, so nothing of the earlier mono reading is carried over into the fresh state.
  EXPECT_EQ(state.values[48], 0.0f);
}

}  // namespace
}  // namespace nattle::views
