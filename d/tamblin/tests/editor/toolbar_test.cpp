// The toolbar's layout level from measured label widths, and the row drawn at the
// widths that pick its extremes.

#include "views/toolbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "i18n/catalog.h"
#include "ostrel/i18n/catalog.h"
#include "support/kit_harness.h"
#include "ui/ui.h"

namespace tamblin::views {
namespace {

using base::Language;

// Every character 6 points, a leading icon 20 more, 16 of padding.
float fixed_width(std::string_view label, bool with_icon) {
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so a character counts once however many bytes
  // it takes. "0.88×" is five characters, and with an icon gives 30 + 20 + 16 = 66.
  float chars = 0.0f;
  for (const char c : label) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return 6.0f * chars + (with_icon ? 20.0f : 0.0f) + 16.0f;
}

// Leaves plugin and zoomed at their defaults. The exact-width test relies on plugin being on by
// default, because level_zero_width counts the host group.
ToolbarLevelInputs inputs(float available) {
  ToolbarLevelInputs in;
  in.available = available;
  in.language = Language::English;
  in.chords = true;
  in.stem_lanes = true;
  return in;
}

// G + H + 21·J + 32 of the plug-in row with chords and stem lanes, unseparated.
float level_zero_width(Language language) {
  const auto t = [&](std::string_view key) { return std::string(tamblin_text(language, key)); };
  const auto icon = [](const std::string& s) { return fixed_width(s, true); };
  const auto plain = [](const std::string& s) { return fixed_width(s, false); };
  // Paired labels enter as the wider of the two, as the button keeps one width for both states:
  // "Play" measures 60 and "Pause" 66, so 66 counts. The bare numbers are fixed widths that do not
  // depend on a label.
  const float g = plain(t("loop.a")) + plain(t("loop.b")) + 28.0f +
                  std::max(icon(t("tb.play")), icon(t("tb.pause"))) + 56.0f + icon("0.88\u00D7") +
                  icon("+12 " + t("unit.semitone")) + 84.0f + plain("24.0\u00D7") + 28.0f +
                  std::max(icon(t("tb.absolute")), icon(t("tb.degree"))) + 26.0f + 8.0f +
                  icon(t("deck.input") + " " + ostrel::format_percent(language, 100));
  // The sync and bypass labels belong to the host group, which goes away when plugin is false.
  const float h = icon(t("tb.loop")) + icon(t("tb.stems")) + icon(t("menu.analyze_harmony")) +
                  icon(t("deck.daw_sync")) + icon(t("deck.bypass"));
  // J is 5 here, adding 105 + 32 = 137 to the groups. Every term is a whole number, so the float
  // sum is exact and the test can probe the boundary to the last bit.
  return g + h + 21.0f * 5.0f + 32.0f;
}

TEST(ToolbarLevel, ShrinkingRaisesTheLevelStepByStepFromTheExactLevelZeroWidth) {
  const float zero = level_zero_width(Language::English);
  EXPECT_EQ(toolbar_layout_level(inputs(zero), fixed_width), 0);
  // The next float below the exact width already fails to fit, so the limit itself is inclusive
  // and has no slack.
  EXPECT_GT(toolbar_layout_level(inputs(std::nextafter(zero, 0.0f)), fixed_width), 0);

  ToolbarLevel last = 0;
  std::array<bool, 7> seen{};
  // Starts 40 points above the limit so that level 0 is seen too, then narrows by one point at a
  // time.
  for (float w = zero + 40.0f; w > 0.0f; w -= 1.0f) {
    const ToolbarLevel level = toolbar_layout_level(inputs(w), fixed_width);
    ASSERT_GE(level, last) << w;
    // Must stay an ASSERT ahead of the write to seen, which has seven slots; a higher level would
    // index past its end.
    ASSERT_LE(level, 6);
    last = level;
    seen[level] = true;
  }
  // No level is skipped: each of 0 to 6 is chosen at one or more of the widths tried.
  EXPECT_EQ(seen, (std::array<bool, 7>{true, true, true, true, true, true, true}));
}

TEST(ToolbarLevel, ZoomLanguageAndBadWidthsRaiseTheLevel) {
  bool zoom_raised = false, german_raised = false;
  for (float w = 300.0f; w < 1600.0f; w += 1.0f) {
    ToolbarLevelInputs in = inputs(w);
    const ToolbarLevel level = toolbar_layout_level(in, fixed_width);
    in.zoomed = true;
    const ToolbarLevel zoomed = toolbar_layout_level(in, fixed_width);
    ASSERT_GE(zoomed, level) << w;
    // The level may stay the same at some widths, so the sweep demands that zoom never lowers it
    // and that it adds exactly one level at least once.
    zoom_raised |= zoomed == level + 1;
    // Zoom goes back off so that the German result differs from the base by language alone.
    in.zoomed = false;
    in.language = Language::German;
    const ToolbarLevel german = toolbar_layout_level(in, fixed_width);
    ASSERT_GE(german, level) << w;
    german_raised |= german > level;
  }
  EXPECT_TRUE(zoom_raised);
  EXPECT_TRUE(german_raised);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so a width that cannot be compared has to land on the tightest
  // level instead of passing as a fit.
  EXPECT_EQ(toolbar_layout_level(inputs(nan), fixed_width), 6);
  // The same holds when the measured labels are NaN, even with 5000 points available.
  EXPECT_EQ(toolbar_layout_level(inputs(5000.0f), [](std::string_view, bool) { return NAN; }), 6);
}

TEST(ToolbarLevel, WithoutTheHostGroupTheRowIsNarrower) {
  // One point short of what the plug-in row needs for level 0; without the host group the same
  // width is enough.
  ToolbarLevelInputs in = inputs(level_zero_width(Language::English) - 1.0f);
  EXPECT_GT(toolbar_layout_level(in, fixed_width), 0);
  in.plugin = false;
  EXPECT_EQ(toolbar_layout_level(in, fixed_width), 0);
}

TEST(ToolbarLevel, FlagsFollowTheLevel) {
  struct Case {
    ToolbarLevel level;
    ToolbarLevelFlags flags;
  };
  // The flags add up as the level rises: level 2 keeps compact and adds short_analysis, and by
  // level 5 all four are set.
  const Case cases[] = {{0, {false, false, false, false}},
                        {1, {true, false, false, false}},
                        {2, {true, true, false, false}},
                        {3, {true, true, true, false}},
                        {5, {true, true, true, true}}};
  for (const Case& c : cases) {
    const ToolbarLevelFlags f = toolbar_level_flags(c.level);
    EXPECT_EQ(f.compact, c.flags.compact) << int(c.level);
    EXPECT_EQ(f.short_analysis, c.flags.short_analysis) << int(c.level);
    EXPECT_EQ(f.compact_transport, c.flags.compact_transport) << int(c.level);
    EXPECT_EQ(f.compact_host, c.flags.compact_host) << int(c.level);
  }
}

TEST(Toolbar, AWideRowKeepsItsLabelsAndANarrowOneDropsThem) {
  editor::EditorSnapshot snapshot;
  snapshot.session.currentAudioPath = "/music/song.wav";
  editor::WorkspaceModel model;
  model.snapshot = &snapshot;
  model.language = Language::English;
  editor::WorkspaceState workspace;
  editor::CommandList commands;
  for (const auto& [width, labelled] : {std::pair{2400.0f, true}, std::pair{420.0f, false}}) {
    // A new harness for each width keeps the wide row's state out of the narrow one.
    ostrel::testing::KitHarness k({width, 200.0f});
    int practice_calls = 0;
    k.step([&](ui::Ui& ui) {
      show_toolbar(ui, model, workspace, commands,
                   [&](ui::Ui&, const ToolbarLevelFlags&) { ++practice_calls; });
    });
    EXPECT_EQ(k.texts_shown("Play"), labelled ? 1u : 0u) << width;
    // The practice callback runs once per pass at both widths, so narrowing the row does not drop
    // that section.
    EXPECT_EQ(practice_calls, 1);
  }
}

// Without a song the row's transport, loop and analysis groups are dimmed and inert.
TEST(Toolbar, TheGroupsActOnlyWithASong) {
  editor::EditorSnapshot snapshot;
  editor::WorkspaceModel model;
  model.snapshot = &snapshot;
  model.language = Language::English;
  editor::WorkspaceState workspace;
  editor::CommandList commands;
  ostrel::testing::KitHarness k({2400.0f, 200.0f});
  k.h.ctx().enable_accessibility(true);
  for (const bool song : {false, true}) {
    // The model holds a pointer to the snapshot, so setting the path here reaches the next pass
    // without rebuilding anything.
    if (song) snapshot.session.currentAudioPath = "/music/song.wav";
    k.step([&](ui::Ui& ui) { show_toolbar(ui, model, workspace, commands, {}); });
    // One control from each group: analysis, transport and loop. Each must be found in both
    // passes, so without a song it is disabled but still present.
    for (const char* label : {"Analyze chords & key", "Stop", "A"}) {
      const ui::AccessNode* node = k.h.access_node_by_label(label);
      ASSERT_TRUE(node) << label;
      EXPECT_EQ(node->enabled, song) << label;
    }
  }
}

TEST(Toolbar, PlayAndPauseTakeOneWidthSoNothingAfterThemMoves) {
  editor::EditorSnapshot snapshot;
  snapshot.session.currentAudioPath = "/music/song.wav";
  editor::WorkspaceModel model;
  model.snapshot = &snapshot;
  model.language = Language::English;
  editor::WorkspaceState workspace;
  editor::CommandList commands;
  ostrel::testing::KitHarness k({2400.0f, 200.0f});
  k.h.ctx().enable_accessibility(true);
  std::optional<float> loop_x;
  // Going back to paused at the end also catches a shift that appears only on the return.
  for (const bool playing : {false, true, false}) {
    snapshot.session.playerState.playing = playing;
    k.step([&](ui::Ui& ui) { show_toolbar(ui, model, workspace, commands, {}); });
    // Confirms that the label really changed; otherwise an unmoved loop button would prove
    // nothing.
    EXPECT_EQ(k.texts_shown(playing ? "Pause" : "Play"), 1u);
    const ui::AccessNode* loop = k.h.access_node_by_label("A");
    ASSERT_TRUE(loop);
    // The first, paused pass sets the reference that the later passes are compared with.
    if (!loop_x) loop_x = loop->bounds.min.x;
    EXPECT_FLOAT_EQ(loop->bounds.min.x, *loop_x) << (playing ? "playing" : "paused");
  }
}

}  // namespace
}  // namespace tamblin::views
