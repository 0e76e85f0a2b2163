// The harmony panel: recipes with and without voices, the voice rows' labels and
// switches, and the recipe buttons' width in a narrow pane.

#include "views/workspace/harmony_panel.h"

#include <gtest/gtest.h>

#include <memory>

#include "ludmark/domain/project.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using base::Language;

// Makes a voice that differs from a default one only in its id, mode and the two mix flags. The
// flags are adjacent bools, mute first, so a soloed voice has to be written as false, true.
pitch::VoiceSpec voice(std::uint64_t id, pitch::VoiceMode mode, bool mute = false,
                       bool solo = false) {
  pitch::VoiceSpec v;
  v.id = id;
  v.mode = std::move(mode);
  v.settings.mix.mute = mute;
  v.settings.mix.solo = solo;
  return v;
}

// Wraps the voices in a project of one track with one clip and hands both ids to the display, so
// the panel has a clip to take them from. The clip is copied into the track and the track into the
// project, so each must be complete before its push_back.
EditorSnapshot with_voices(std::vector<pitch::VoiceSpec> voices) {
  Project project;
  Track track;
  track.id = TrackId::generate();
  Clip clip;
  clip.id = ClipId::generate();
  clip.voices = std::move(voices);
  track.clips.push_back(clip);
  project.tracks.push_back(track);
  EditorSnapshot s;
  s.project = ProjectDisplay{std::make_shared<const Project>(project), 440.0, track.id, clip.id};
  return s;
}

// Keeps the snapshot, view state and pending commands alive between frames, as the panel writes to
// the latter two while it is built. Commands pile up until a test clears them.
struct PanelRun {
  PanelRun(float width, EditorSnapshot s) : f({width + 20, 400}), snapshot(std::move(s)) {}
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) {
        // The pane sits 10 units in from the left, and the window is 20 wider than the pane. A run
        // of width 150 has a window of 170 and a pane from x 10 to 160, the span the ink check
        // below the recipes uses.
        ui::Ui pane =
            ui.child(ui::Rect::from_min_size({10, 10}, {width(), 380}), ui::Layout::top_down());
        harmony_panel(pane, snapshot, view, commands);
      });
  }
  float width() const { return f.size.x - 20; }
  testing::ViewFrame f;
  EditorSnapshot snapshot;
  WorkspaceViewState view = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
};

TEST(HarmonyPanel, ModeLabelsAndVoiceHeaders) {
  const Language en = Language::English;
  // The index passed in counts from zero while the header counts from one, so 2 reads "Voice 3".
  // Semitones carry a sign even at zero, giving "+0".
  EXPECT_EQ(voice_header(en, 2, {pitch::VoiceMode::Fixed{-5}}), "Voice 3 \u00B7 Fixed -5 st");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::Fixed{3}}), "Fixed +3 st");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::Fixed{0}}), "Fixed +0 st");
  pitch::VoiceMode::Diatonic diatonic;
  diatonic.degrees = 2;
  EXPECT_EQ(voice_header(en, 1, {diatonic}), "Voice 2 \u00B7 Diatonic +2");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::Chord{}}), "Chord");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::Midi{}}), "MIDI Guide");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::Contrary{}}), "Contrary");
  EXPECT_EQ(voice_mode_label(en, {pitch::VoiceMode::DoubleTrack{}}), "Double Track");
  // 88 is also the width expected of the drawn "Wide Choir" button in a pane of 150.
  EXPECT_FLOAT_EQ(recipe_button_width(150.0f), 88.0f);
  EXPECT_FLOAT_EQ(recipe_button_width(306.0f), 150.0f);
}

TEST(HarmonyPanel, WithoutVoicesShowsRecipesAndTheHintAndARecipeTurnsHarmoniesOn) {
  // There are two ways to have no voices: a snapshot without a project, and a clip whose voice
  // list is empty. The panel must look and act the same in both.
  for (const bool project : {false, true}) {
    PanelRun run(150, project ? with_voices({}) : EditorSnapshot{});
    // Switched off first, so that finding it on at the end proves the recipe click did it.
    run.view.show_harmonies = false;
    run.frames(2);
    EXPECT_EQ(run.f.node("Harmony Ghosts"), nullptr);
    const std::optional<ui::AccessNode> choir = run.f.node_copy("Wide Choir");
    ASSERT_TRUE(choir);
    EXPECT_NEAR(choir->bounds.width(), 88.0f, 0.5f);
    // Taken before the click, while the panel still shows its state without voices.
    const auto px = run.f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-harmony-narrow.png"));
    // The hint below the grid.
    EXPECT_GT(testing::inked(px, {{10, choir->bounds.max.y + 4}, {160, choir->bounds.max.y + 40}},
                             run.f.theme.background),
              30u);
    run.f.click("Wide Choir");
    // The view and the commands are written while the panel is built, so the click needs another
    // frame before its effects can be read.
    run.frames(1);
    EXPECT_TRUE(run.view.show_harmonies);
    ASSERT_EQ(run.commands.size(), 1u);
    EXPECT_EQ(run.commands[0].get<command::AddHarmonyRecipe>()->value, 3);
  }
}

TEST(HarmonyPanel, VoiceRowsPostRemoveSoloAndMuteWithTheVoiceId) {
  // The ids 11 to 13 cannot be mistaken for the rows 0 to 2, so a command that carried the row
  // index would fail. The second voice starts muted and the third soloed.
  PanelRun run(320, with_voices({voice(11, {pitch::VoiceMode::Fixed{4}}),
                                 voice(12, {pitch::VoiceMode::DoubleTrack{}}, true),
                                 voice(13, {pitch::VoiceMode::Fixed{-5}}, false, true)}));
  run.frames(2);
  EXPECT_TRUE(ostrel::testing::write_frame_png(run.f.pixels(), "ludmark-harmony-panel.png"));
  ASSERT_NE(run.f.node("Harmony Ghosts"), nullptr);
  EXPECT_GE(testing::texts_reading(run.f, "Voice 3 \u00B7 Fixed -5 st"), 1u);
  // Each row's switches, in row order, post their voice's id.
  const auto nodes = [&](std::string_view label) {
    // Reads the tree of the latest frame on each call, so the positions are current for each
    // click. Rows are told apart by the order of equal labels in that tree.
    std::vector<ui::Vec2> at;
    for (const ui::AccessNode& n : run.f.out.accessibility->nodes)
      if (n.label == label) at.push_back(n.bounds.center());
    return at;
  };
  // These counts have to be fatal: the loop below indexes the result by row without a bounds
  // check.
  ASSERT_EQ(nodes("Remove").size(), 3u);
  ASSERT_EQ(nodes("S").size(), 3u);
  ASSERT_EQ(nodes("M").size(), 3u);
  struct Click {
    const char* label;
    std::size_t row;
    CommandTag tag;
    std::uint64_t voice;
  };
  for (const Click& c : {Click{"Remove", 2, CommandTag::RemoveHarmonyVoice, 13},
                         Click{"S", 0, CommandTag::ToggleHarmonySolo, 11},
                         Click{"M", 1, CommandTag::ToggleHarmonyMute, 12}}) {
    // Without this the second click would find two commands. Nothing here applies the commands to
    // the snapshot, so the row of voice 13 is still there after its "Remove" was clicked.
    run.commands.clear();
    run.f.h.click_at(nodes(c.label)[c.row]);
    run.frames(1);
    ASSERT_EQ(run.commands.size(), 1u) << c.label;
    EXPECT_EQ(run.commands[0].tag(), static_cast<std::uint8_t>(c.tag));
    const EditorCommand& cmd = run.commands[0];
    // Each command is a type of its own, so the voice id has to be read through the type that
    // belongs to the expected tag.
    const std::uint64_t id =
        c.tag == CommandTag::RemoveHarmonyVoice  ? cmd.get<command::RemoveHarmonyVoice>()->voice
        : c.tag == CommandTag::ToggleHarmonySolo ? cmd.get<command::ToggleHarmonySolo>()->voice
                                                 : cmd.get<command::ToggleHarmonyMute>()->voice;
    EXPECT_EQ(id, c.voice);
  }
}

}  // namespace
}  // namespace ludmark::editor
