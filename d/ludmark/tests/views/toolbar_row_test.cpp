// The toolbar row: width classes, the transport's commands, the vocal-effect preset
// entries and the overview strip's geometry and seeking; pictures of the three widths.

#include "views/workspace/toolbar_row.h"

#include <gtest/gtest.h>

#include <memory>

#include "views/shell/title_bar.h"
#include "views/view_frame.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

// The limits belong to the wider class: 1180 is still wide, 1080 is not yet narrow and 820 is not
// yet narrowest. From 1080 up to 1180 neither flag is set, and narrowest comes on top of narrow
// instead of replacing it.
TEST(ToolbarRow, WidthClassesAndSpacing) {
  struct Case {
    float available;
    bool wide, narrow, narrowest;
    float spacing;
  };
  const Case cases[] = {
      {1180.0f, true, false, false, 6.0f},  {1179.0f, false, false, false, 6.0f},
      {1080.0f, false, false, false, 6.0f}, {1079.0f, false, true, false, 4.0f},
      {820.0f, false, true, false, 4.0f},   {819.0f, false, true, true, 3.0f},
      {100.0f, false, true, true, 3.0f},
  };
  for (const Case& c : cases) {
    const ToolbarWidth w = toolbar_width(c.available);
    EXPECT_EQ(w.wide, c.wide) << c.available;
    EXPECT_EQ(w.narrow, c.narrow) << c.available;
    EXPECT_EQ(w.narrowest, c.narrowest) << c.available;
    EXPECT_EQ(w.spacing, c.spacing) << c.available;
  }
  // The reported width has a floor: 100 points available are laid out as 240.
  EXPECT_EQ(toolbar_width(100.0f).width, 240.0f);
}

TEST(ToolbarRow, OverviewScaleFractionsAndLoopBand) {
  // Without an analysis the strip falls back to a scale of 8 seconds, so a playhead at 2 lies at 2
  // / 8 = 0.25, and without waveform data both outlines still get 64 points.
  EditorSnapshot empty;
  empty.playhead = 2.0;
  OverviewGeometry g = overview_geometry(empty);
  EXPECT_EQ(g.duration, 8.0);
  EXPECT_FLOAT_EQ(g.playhead, 0.25f);
  EXPECT_EQ(g.upper.size(), 64u);
  EXPECT_EQ(g.lower.size(), 64u);

  EditorSnapshot short_take;
  short_take.analysis_present = true;
  // A take of 0.1 s is stretched to the shortest scale of 0.25 s. The playhead would then lie at 3
  // / 0.25 = 12 and is held at 1.
  short_take.analysis.duration = 0.1;
  short_take.playhead = 3.0;  // past the end
  short_take.overview =
      std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, -0.25f});
  g = overview_geometry(short_take);
  EXPECT_EQ(g.duration, 0.25);
  EXPECT_EQ(g.playhead, 1.0f);
  // Each sample counts by its magnitude, so -0.25 gives 0.25 above the centre and its mirror image
  // below.
  EXPECT_EQ(g.upper, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(g.lower, (std::vector<float>{-0.5f, -0.25f}));

  EditorSnapshot looped = empty;
  looped.loop_enabled = true;
  looped.loop_region.start = 4.0;
  looped.loop_region.end = 2.0;  // before the start: an empty band at the start
  g = overview_geometry(looped);
  EXPECT_TRUE(g.loop_shown);
  // The start is 4 / 8 = 0.5. The end would be 2 / 8 = 0.25 and is raised to the start, so the
  // band never runs backwards.
  EXPECT_FLOAT_EQ(g.loop_start, 0.5f);
  EXPECT_FLOAT_EQ(g.loop_end, 0.5f);
  looped.loop_enabled = false;
  EXPECT_FALSE(overview_geometry(looped).loop_shown);
}

// Entries are shifted by one against the stored preset numbers because entry 0 means no preset:
// preset 16 is entry 17, and picking entry 5 sends preset 4. A stored number past the last preset
// falls back to entry 0.
TEST(ToolbarRow, VocalEffectEntriesAndPicks) {
  EXPECT_EQ(vocal_fx_entry(std::nullopt), 0u);
  EXPECT_EQ(vocal_fx_entry(std::uint64_t{0}), 1u);
  EXPECT_EQ(vocal_fx_entry(std::uint64_t{16}), 17u);
  EXPECT_EQ(vocal_fx_entry(std::uint64_t{17}), 0u);  // shows "No preset"
  EXPECT_EQ(vocal_fx_pick(0), command::SetVocalFxPreset{});
  EXPECT_EQ(vocal_fx_pick(5).preset, std::optional<std::uint8_t>{4});
}

// A toolbar with the state it reads and writes. Tests change `s` between frames, and `commands` is
// not emptied by frames(), so a count covers all frames drawn so far.
struct Toolbar {
  explicit Toolbar(float width) : f({width, 120}) {}
  testing::ViewFrame f;
  EditorSnapshot s = testing::snapshot_with_project();
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
  void frames(int n) {
    for (int i = 0; i < n; ++i) f.frame([&](ui::Ui& ui) { toolbar_row(ui, s, v, commands); });
  }
};

TEST(ToolbarRow, TransportButtonsPostTheirCommands) {
  struct Case {
    const char* label;
    bool playing;
    std::uint32_t host_mode;
    CommandTag tag;
  };
  const Case cases[] = {
      {"Play", false, 0, CommandTag::Play},
      {"Pause", true, 0, CommandTag::Pause},
      {"Stop (Enter)", false, 0, CommandTag::Stop},
      {"Loop (L)", false, 0, CommandTag::ToggleLoop},
      {"Original", false, 0, CommandTag::ToggleOriginal},
      {"Record", false, 2, CommandTag::RecordMicrophone},
  };
  for (const Case& c : cases) {
    Toolbar t(1300.0f);
    t.s.playback_running = c.playing;
    t.s.host_mode = c.host_mode;
    // The toolbar measures itself and may need further frames before its buttons stay in place,
    // and the click aims at the last frame's bounds.
    t.frames(3);
    t.f.click(c.label);
    t.frames(1);
    // Exactly one command also proves that the layout frames before the click posted none.
    ASSERT_EQ(t.commands.size(), 1u) << c.label;
    EXPECT_EQ(t.commands[0].tag(), static_cast<std::uint8_t>(c.tag)) << c.label;
  }
}

TEST(ToolbarRow, WithoutAProjectTheTransportPostsNothing) {
  Toolbar t(1300.0f);
  t.s.project.reset();
  t.frames(3);
  // The button must still be there without a project, since click() fails when it finds no such
  // label.
  t.f.click("Play");
  t.frames(1);
  EXPECT_TRUE(t.commands.empty());
}

TEST(ToolbarRow, PickingNoPresetClearsTheVocalEffect) {
  testing::ViewFrame f({500, 700});
  EditorSnapshot s;
  s.vocal_fx_preset = 2;
  PendingCommands commands;
  const auto build = [&](ui::Ui& ui) {
    ui.horizontal([&](ui::Ui& row) { vocal_fx_group(row, s, Language::English, false, commands); });
  };
  for (int i = 0; i < 2; ++i) f.frame(build);
  // Preset 2 is entry 3, so this label is what the closed list shows, and clicking it opens the
  // list. The frames after it give the entries time to appear before one is clicked.
  f.click(vocal_effect_preset_option(Language::English, 3).label);
  for (int i = 0; i < 3; ++i) f.frame(build);
  f.click("No preset");
  f.frame(build);
  ASSERT_EQ(commands.size(), 1u);
  const auto* pick = commands[0].get<command::SetVocalFxPreset>();
  ASSERT_NE(pick, nullptr);
  // An empty preset is the request to clear the effect. Opening the list must not have posted a
  // command of its own.
  EXPECT_FALSE(pick->preset.has_value());
}

TEST(ToolbarRow, ThreeWidthsAsDrawn) {
  struct Case {
    float width;
    const char* picture;
  };
  // One frame width each for wide, narrow and narrowest. The class between narrow and wide has no
  // picture.
  const Case cases[] = {{1300.0f, "ludmark-toolbar-wide.png"},
                        {1000.0f, "ludmark-toolbar-narrow.png"},
                        {780.0f, "ludmark-toolbar-narrowest.png"}};
  for (const Case& c : cases) {
    Toolbar t(c.width);
    t.s.playhead = 12.5;
    t.s.analysis_present = true;
    t.s.analysis.duration = 95.0;
    t.s.output_left = 0.6f;
    t.s.output_right = 0.95f;
    t.s.vocal_fx_preset = 2;
    t.s.vocal_fx_enabled = true;
    t.frames(3);
    const auto px = t.f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, c.picture));
    // The time readout draws its text.
    EXPECT_GE(testing::texts_reading(t.f, "00:12.50"), 1u) << c.width;
  }
}

TEST(ToolbarRow, AClickOnTheOverviewSeeks) {
  testing::ViewFrame f({800, 100});
  EditorSnapshot s;
  s.analysis_present = true;
  s.analysis.duration = 20.0;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  // The zoom must not matter, as the strip spans the whole take: a quarter of 20 s is 5 s.
  // Measured over a zoomed view of 20 / 4 = 5 s, the same click would give 1.25 s.
  v.time_view.zoom = 4.0;
  PendingCommands commands;
  const auto build = [&](ui::Ui& ui) { overview_strip(ui, s, v, commands); };
  for (int i = 0; i < 2; ++i) f.frame(build);
  const ui::AccessNode* strip = f.node("Waveform preview");
  ASSERT_NE(strip, nullptr);
  f.h.click_at({strip->bounds.min.x + strip->bounds.width() * 0.25f, strip->bounds.center().y});
  f.frame(build);
  EXPECT_TRUE(ostrel::testing::write_frame_png(f.pixels(), "ludmark-overview.png"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NEAR(commands[0].get<command::Seek>()->seconds, 5.0, 0.05);
}

}  // namespace
}  // namespace ludmark::editor
