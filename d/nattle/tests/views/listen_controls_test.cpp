// The listening controls: the level readout's figures, when it applies, the listen
// rows and toggles' actions, the A/B comparison marks through the real program editor,
// and the selector keeping its width across modes.

#include "views/commands/listen_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nattle/api/program_editor.h"
#include "support/rendered_frames.h"
#include "ui/accessibility.h"
#include "ui/ui.h"
#include "views/commands/commands.h"

namespace nattle::views {
namespace {

using fx::mixbus::ListenMode;

TEST(NattleListen, ReadoutFiguresInSinglePrecision) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    // The gains are floats because the rounding is judged on them: 0.05f is stored as about
    // 0.0500000007, just over the half, and reads 0.1, while 0.0499f reads 0.0.
    float gain;
    ostrel::Language language;
    // A negative gain that rounds to zero loses its minus, a gain that is not finite gives an
    // empty text, and 0.05 reads "0.1 dB" with no plus although 1.26 gets one.
    const char* want;
  } cases[] = {
      {1.26f, ostrel::Language::English, "+1.3 dB"},
      {0.05f, ostrel::Language::English, "0.1 dB"},
      {0.0499f, ostrel::Language::English, "0.0 dB"},
      {-0.04f, ostrel::Language::English, "0.0 dB"},
      {-2.0f, ostrel::Language::English, "-2.0 dB"},
      {-0.0f, ostrel::Language::English, "0.0 dB"},
      {1.26f, ostrel::Language::German, "+1,3 dB"},
      {std::nanf(""), ostrel::Language::English, ""},
      {inf, ostrel::Language::English, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(level_readout_text(c.language, c.gain), c.want) << c.gain;
  }
}

TEST(NattleListen, ReadoutOnlyWhileMatchingProcessedSound) {
  // From the passing row {false, true, 0}, each condition is broken once on its own: bypass on,
  // mode 3, match off. Mode 2 still passes.
  const struct {
    bool bypass, match;
    std::uint8_t mode;
    bool want;
  } cases[] = {{false, true, 0, true},
               {false, true, 2, true},
               {true, true, 0, false},
               {false, true, 3, false},
               {false, false, 0, false}};
  for (const auto& c : cases) {
    CommandFrame f;
    f.bypass = c.bypass;
    f.match_level = c.match;
    f.listen_mode = c.mode;
    // The mode is printed through int because a uint8_t would go to the stream as a character.
    EXPECT_EQ(level_readout_applies(f), c.want) << c.bypass << c.match << int(c.mode);
  }
}

TEST(NattleListen, TogglesKeepTheOtherHalfOfTheMonitor) {
  CommandFrame f;
  f.listen_mode = 2;
  f.match_level = true;
  // M keeps the listen mode.
  const EditorAction match = match_level_action(f);
  // SetListening carries both halves of the monitor, the match switch in flag and the listen mode,
  // so toggling one has to send the other's present value along or that would be overwritten.
  EXPECT_EQ(match.kind, EditorActionKind::SetListening);
  EXPECT_FALSE(match.flag);
  EXPECT_EQ(match.listen_mode, ListenMode::Side);
  // An unknown mode is sent as Stereo and shown as Stereo.
  EXPECT_EQ(set_monitor_action(true, 9).listen_mode, ListenMode::Normal);
  // The fallback has to agree on both sides: if 9 were sent as Stereo but shown otherwise, the
  // selector would name a mode that is not the one heard.
  EXPECT_EQ(listen_mode_entry(9).label, "listen.stereo");
  EXPECT_EQ(listen_mode_entry(9).icon, ostrel::Icon::Headphones);
  // Bypass flips parameter 38 each way.
  for (bool on : {false, true}) {
    f.bypass = on;
    const EditorAction bypass = bypass_action(f);
    EXPECT_EQ(bypass.edit.kind, ProgramCommand::Kind::SetParameter);
    EXPECT_EQ(bypass.edit.id, kBypassParameter);
    // The action carries a target value worked out from the frame, 0 when bypass is on and 1 when
    // it is off, so the frame has to be current when the action is built.
    EXPECT_EQ(bypass.edit.value, on ? 0.0f : 1.0f);
  }
}

TEST(NattleListen, CompareMarksFollowBlendThenPreviewSide) {
  ProgramEditor editor(initial_program());
  ASSERT_TRUE(editor.apply(ProgramCommand::set_morph(0.5f)));
  CommandFrame f;
  // The frame holds a copy of the morph, so it is refreshed by hand after each edit. At 0.5 the
  // blend sits at neither end and no mark is set.
  f.blend = editor.program().morph;
  EXPECT_FALSE(compare_checked(f, false));
  EXPECT_FALSE(compare_checked(f, true));
  const EditorAction b = compare_action(f, true);
  ASSERT_EQ(b.kind, EditorActionKind::EditProgram);
  ASSERT_TRUE(editor.apply(b.edit));
  f.blend = editor.program().morph;
  EXPECT_EQ(f.blend, 1.0f);
  EXPECT_TRUE(compare_checked(f, true));
  EXPECT_FALSE(compare_checked(f, false));

  // During a preview A hears the user's version and the marks follow the side heard.
  f.preview_state = kPreviewShown;
  // The blend is still 1, which marked B just above; in a preview the side decides instead, so
  // false marks A.
  f.preview_side = false;
  const EditorAction a = compare_action(f, false);
  EXPECT_EQ(a.kind, EditorActionKind::ListenOwnVersion);
  EXPECT_TRUE(a.flag);
  EXPECT_FALSE(compare_action(f, true).flag);
  EXPECT_TRUE(compare_checked(f, false));
  EXPECT_FALSE(compare_checked(f, true));
}

TEST(NattleListen, SelectorKeepsItsWidthAcrossModes) {
  ostrel::testing::RenderedFrames frames({600.0f, 100.0f}, 1.0f);
  float widths[kListenModeCount] = {};
  float mono_alone = 0.0f;
  frames.step([&](ui::Ui& ui) {
    CommandFrame f;
    for (std::uint8_t mode = 0; mode < kListenModeCount; ++mode) {
      f.listen_mode = mode;
      widths[mode] = listen_selector_button(ui, f).width(ui);
    }
    // The yardstick is a plain button with the "Mono" label, an icon and a 12-point font, as wide
    // as that label alone needs.
    mono_alone = ostrel::Button::ghost("Mono")
                     .leading_icon(ostrel::Icon::Speaker)
                     .with_font(ui::FontId{12.0f, "proportional"})
                     .width(ui);
  });
  EXPECT_GT(widths[1], mono_alone);  // the widest label sets the width, not "Mono"
  // Exact equality is meant: a width that shifted even slightly with the mode would move whatever
  // is laid out beside the selector.
  for (float w : widths) EXPECT_EQ(w, widths[0]);
}

TEST(NattleListen, ChoosingARowKeepsTheMatchSwitch) {
  ostrel::testing::RenderedFrames frames({400.0f, 300.0f}, 1.0f);
  CommandFrame f;
  f.match_level = true;
  ActionList actions;
  const auto build = [&](ui::Ui& ui) {
    ui::Ui menu = ui.child(ui::Rect::from_min_size({0, 0}, {240, 200}), ui::Layout::top_down());
    draw_listen_menu_rows(menu, f, actions);
  };
  frames.step(build);
  // The second 28-point row.
  frames.h().click_at({60.0f, 28.0f + 14.0f});
  // The first frame lays the rows out so that the click has something to hit; this one handles it
  // and appends the action. The list is not cleared between them, so a size of 1 also shows that
  // drawing alone appends nothing.
  frames.step(build);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::SetListening);
  EXPECT_TRUE(actions[0].flag);
  EXPECT_EQ(actions[0].listen_mode, ListenMode::Mono);
}

TEST(NattleListen, SelectorOpensTheListenRows) {
  ostrel::testing::RenderedFrames frames({600.0f, 300.0f}, 1.0f);
  frames.h().ctx().enable_accessibility(true);
  CommandFrame f;
  ActionList actions;
  const auto build = [&](ui::Ui& ui) {
    ui::Ui row = ui.child(ui::Rect::from_min_size({0, 0}, {600, 28}),
                          ui::Layout::left_to_right(ui::Align::center));
    draw_listen_bar(row, f, actions, {.full_selector = true});
  };
  // A failed ASSERT_NE leaves only this lambda, not the test, so the size check after the clicks
  // is what stops the test before actions[0] is read.
  const auto click = [&](std::string_view label) {
    const ui::AccessNode* node = frames.h().access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    frames.h().click_at(node->bounds.center());
    frames.step(build);
    frames.step(build);
  };
  frames.step(build);
  // With the menu closed the row has no node, so the "Sides" clicked later can only come from the
  // opened menu.
  EXPECT_EQ(frames.h().access_node_by_label("Sides"), nullptr);
  click("Stereo");
  click("Sides");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::SetListening);
  EXPECT_EQ(actions[0].listen_mode, ListenMode::Side);
  EXPECT_FALSE(actions[0].flag);
}

TEST(NattleListen, BadgeShowsTheReadoutOrNothing) {
  ui::ContextOptions options;
  // The texts are read back from the frame's shapes, which the context has to be told to keep.
  options.keep_shapes = true;
  ostrel::testing::RenderedFrames frames({600.0f, 60.0f}, 1.0f, options);
  const auto texts = [&](const CommandFrame& f) {
    ActionList actions;
    frames.step([&](ui::Ui& ui) {
      ui::Ui row = ui.child(ui::Rect::from_min_size({0, 0}, {600, 28}),
                            ui::Layout::left_to_right(ui::Align::center));
      draw_listen_bar(row, f, actions, {.badge = true});
    });
    std::vector<std::string> out;
    for (const ui::ClippedShape& c : frames.h().ctx().last_shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) out.push_back(t->galley->text);
    return out;
  };
  CommandFrame f;
  f.match_level = true;
  f.match_gain_db = 1.26f;
  const auto shown = texts(f);
  EXPECT_NE(std::ranges::find(shown, "+1.3 dB"), shown.end());
  // Matching is still on, so the readout still applies; it is the NaN gain that leaves it without
  // a figure.
  f.match_gain_db = std::nanf("");
  for (const std::string& t : texts(f)) EXPECT_EQ(t.find("dB"), std::string::npos) << t;
}

}  // namespace
}  // namespace nattle::views
