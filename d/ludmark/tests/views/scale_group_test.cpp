// The scale group: what the tonic and scale picks post, the lock toggle and the scale
// memory, the selector lists, and the group and its popover as drawn.

#include <gtest/gtest.h>

#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"
#include "views/workspace/scale.h"
#include "views/workspace/scale_lock.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

// A view state whose memory holds the given tonic and kind. The mask is 0, as only a custom scale
// carries one in these tests.
WorkspaceViewState remembering(std::uint8_t tonic, std::uint16_t kind) {
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  v.scale_tonic = tonic;
  v.scale_kind = kind;
  v.scale_mask = 0;
  return v;
}

TEST(ScaleGroup, PicksPostACompleteScaleAndUpdateTheMemory) {
  {  // unlocked, D Dorian remembered: picking F locks F Dorian
    WorkspaceViewState v = remembering(2, 5);
    // Unlocked, the kind comes from the remembered scale, so picking a tonic alone still posts a
    // complete scale. SetScale lists kind, mask and tonic: the first 5 is Dorian and the last is
    // F.
    const auto c = tonic_picked(5, false, remembered_scale(v), v);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (command::SetScale{5, 0, 5}));
    EXPECT_EQ(v.scale_tonic, 5);
  }
  {  // a locked custom scale keeps its kind and mask
    WorkspaceViewState v = remembering(0, 1);
    const ScaleValue custom{kCustomScale, 0x0891, 4};
    // Locked, the kind and mask come from the scale shown and not from the memory, which holds
    // kind 1 here. Only the tonic changes, to 9.
    EXPECT_EQ(*tonic_picked(9, true, custom, v), (command::SetScale{13, 0x0891, 9}));
    // The Custom entry (index 12) posts nothing and leaves the memory alone.
    EXPECT_FALSE(scale_picked(12, custom, v));
    EXPECT_EQ(v.scale_kind, 1);
  }
  {  // Blues is index 9: kind 12, mask 0, the shown tonic
    WorkspaceViewState v = remembering(7, 2);
    // A place in the list is not the kind: entry 9 stands for kind 12. The tonic 7 comes from the
    // scale shown, and the memory takes over the whole result.
    EXPECT_EQ(*scale_picked(9, ScaleValue{1, 0, 7}, v), (command::SetScale{12, 0, 7}));
    EXPECT_EQ(remembered_scale(v), (ScaleValue{12, 0, 7}));
  }
}

// Tonic and kind are remembered separately. A custom scale updates the tonic but not the kind,
// because locking again posts a mask of 0 and could not bring a custom scale back.
TEST(ScaleGroup, TheLockToggleRestoresTheLastNonCustomKindWithTheLatestTonic) {
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  const command::SetScale first = lock_toggle_command(false, v);
  EXPECT_EQ(first.kind, 1);  // never filled: C Major
  EXPECT_EQ(first.tonic, 0);
  refresh_scale_memory(v, ScaleValue{5, 0, 2});                  // D Dorian locked
  refresh_scale_memory(v, ScaleValue{kCustomScale, 0x0891, 4});  // then a custom scale on E
  // Dorian comes from the first refresh and E, tonic 4, from the second.
  EXPECT_EQ(lock_toggle_command(false, v), (command::SetScale{5, 0, 4}));
  // Unlocking ignores the memory and posts kind 0 with tonic 12, one past the twelve tonics 0 to
  // 11.
  EXPECT_EQ(lock_toggle_command(true, v), (command::SetScale{0, 0, 12}));
  refresh_scale_memory(v, ScaleValue{kNoScale, 0, 9});  // unlocked scales never refresh it
  EXPECT_EQ(v.scale_tonic, 4);
}

// A plain scale offers twelve kinds. Custom is added as a thirteenth at index 12, the entry for
// which scale_picked posts nothing, so the list can show such a scale without offering it as a
// choice.
TEST(ScaleGroup, TheScaleListGainsCustomOnlyForACustomScale) {
  const ScaleSelectorItems plain = scale_selector_items(Language::English, ScaleValue{3, 0, 10});
  ASSERT_EQ(plain.kinds.size(), 12u);
  EXPECT_EQ(plain.kinds[plain.kind_index].label, "Harmonic Minor");
  EXPECT_EQ(plain.tonics[plain.tonic_index].label, "B\u266D");
  const ScaleSelectorItems custom =
      scale_selector_items(Language::English, ScaleValue{kCustomScale, 0x0891, 0});
  ASSERT_EQ(custom.kinds.size(), 13u);
  EXPECT_EQ(custom.kind_index, 12u);
  EXPECT_EQ(custom.kinds.back().label, "Custom");
}

TEST(ScaleGroup, TheDetectedKeyReadsWithItsConfidence) {
  // The confidence is shown as a whole percentage: 0.874 reads 87%. A negative one is held at 0%
  // and the key is still named.
  EXPECT_EQ(detected_key_text(Language::English, DetectedKey{0.874f, 9, 1}), "A Minor (87%)");
  EXPECT_EQ(detected_key_text(Language::English, DetectedKey{-1.0f, 1, 0}), "C\u266F Major (0%)");
}

TEST(ScaleGroup, TheNarrowestToolbarDrawsBothBoxes72PointsWide) {
  testing::ViewFrame f({400, 80});
  WorkspaceViewState v = remembering(2, 5);
  PendingCommands commands;
  // The lists, the chosen entries and the scale all come from the same remembered value, D Dorian,
  // so the boxes found below must read "D" and "Dorian".
  const ScaleSelectorItems items = scale_selector_items(Language::English, remembered_scale(v));
  const ScaleSelectors selectors{false,
                                 true,
                                 true,
                                 items.tonics,
                                 items.tonic_index,
                                 items.kinds,
                                 items.kind_index,
                                 remembered_scale(v)};
  for (int i = 0; i < 3; ++i)
    f.frame(
        [&](ui::Ui& ui) { ui.horizontal([&](ui::Ui& row) { selectors.show(row, v, commands); }); });
  for (const char* label : {"D", "Dorian"}) {
    const ui::AccessNode* n = f.node(label);
    ASSERT_NE(n, nullptr) << label;
    EXPECT_FLOAT_EQ(n->bounds.width(), 72.0f) << label;
  }
  // Showing the boxes is not a pick, so no command may appear without a click.
  EXPECT_TRUE(commands.empty());
}

TEST(ScaleGroup, TheGroupTogglesTheLockAndSnapAndItsPopoverPostsRibbonClicks) {
  testing::ViewFrame f({900, 360});
  // The project is locked to D Dorian, so the group starts locked and its first toggle has to
  // unlock.
  EditorSnapshot s =
      testing::snapshot_with_project(harmony::Scale{2, harmony::ScaleKind::Dorian, 0});
  s.analysis.key = DetectedKey{0.87f, 9, 1};
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
  // Appends to one list over all frames. The snapshot stays the same, so the project remains
  // locked even after the unlock command has been posted.
  const auto frame = [&] {
    f.frame([&](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) { scale_lock_group(row, s, v, false, false, commands); });
    });
  };
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(v.scale_tonic, 2);  // refreshed from the locked project
  EXPECT_EQ(v.scale_kind, 5);
  f.click("Scale Lock");
  frame();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(*commands[0].get<command::SetScale>(), (command::SetScale{0, 0, 12}));
  f.click("Snap");
  frame();
  // Snap is part of the view state, so it is read there and not from a command.
  EXPECT_TRUE(v.snap);

  // Emptied so that the count after Apply Key does not include the earlier clicks.
  commands.clear();
  // The popover's button is found by its tooltip text, taken from the catalogue so that the test
  // follows its wording.
  f.click(editor_text(Language::English, "scale.custom_popover_tip"));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_NE(f.node("Apply Key"), nullptr);
  EXPECT_TRUE(ostrel::testing::write_frame_png(f.pixels(), "ludmark-scale-popover.png"));
  f.click("Apply Key");
  frame();
  ASSERT_EQ(commands.size(), 1u);
  // Apply Key does not post the detected A Minor as a SetScale; it posts AutoKey.
  EXPECT_NE(commands[0].get<command::AutoKey>(), nullptr);
}

}  // namespace
}  // namespace ludmark::editor
