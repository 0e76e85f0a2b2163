// The stage view's tab strip, its width sharing and the section header, on headless
// frames with the fixed-advance face.

#include "views/controls/stage_tabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;

struct Strip {
  StudioFrame f;
  FrameModel model;
  UiFlags flags;
  EditorActions actions;
  ui::Id tab_base;

  explicit Strip(float width = 1080.0f) : f({width, 300.0f}) {}
  void step() {
    f.step([&](ui::Ui& ui) {
      tab_base = ui.make_id("tab");
      actions.clear();
      show_stage_tabs(ui, model, flags, actions);
    });
  }
  ui::Rect tab(std::size_t i) const { return f.h.widget(tab_base.with_index(i))->rect; }
  void click(std::size_t i, ui::PointerButton button = ui::PointerButton::primary) {
    f.h.click_at(tab(i).center(), button);
    step();
  }
};

TEST(NattleStageTabs, ClicksOpenAndCloseStages) {
  Strip s;
  s.flags.report_shown = true;
  s.step();
  s.click(3);  // Dynamics
  EXPECT_EQ(s.flags.open_stage, 2);
  EXPECT_FALSE(s.flags.report_shown);
  s.click(3);  // the open tab again
  EXPECT_EQ(s.flags.open_stage, UiFlags::kOverview);
  s.click(0);  // the open Overview stays open
  EXPECT_EQ(s.flags.open_stage, UiFlags::kOverview);
  EXPECT_TRUE(s.actions.empty());
}

TEST(NattleStageTabs, SecondaryClickTogglesASectionsPower) {
  Strip s;
  s.step();
  s.click(0, ui::PointerButton::secondary);
  EXPECT_TRUE(s.actions.empty());
  s.click(5, ui::PointerButton::secondary);  // Image, on
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::EditProgram);
  EXPECT_EQ(s.actions[0].edit.kind, ProgramCommand::Kind::SetParameter);
  EXPECT_EQ(s.actions[0].edit.id, 36u);
  EXPECT_EQ(s.actions[0].edit.value, 0.0f);
  EXPECT_EQ(s.flags.open_stage, UiFlags::kOverview);
  s.model.patch.set_param(36, 0.0f);
  s.click(5, ui::PointerButton::secondary);
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].edit.value, 1.0f);
}

TEST(NattleStageTabs, NarrowStripsCompactTheTabs) {
  // Wide: icon and label share the tab (the label sits right of the tab's centre).
  Strip wide;
  wide.step();
  const auto centre_of = [](const Strip& s, std::string_view label) {
    for (const auto& t : s.f.texts())
      if (t.text == label) return t.pos.x + t.size.x * 0.5f;
    return -1.0f;
  };
  EXPECT_NEAR(centre_of(wide, "Tone") - wide.tab(1).center().x, 10.0f, 0.01f);

  // Narrow: every tab keeps 44 points, labels stand alone and a label wider than its
  // tab gives way to the icon.
  Strip narrow(300.0f);
  narrow.step();
  for (std::size_t i = 0; i < kStageTabs; ++i) EXPECT_GE(narrow.tab(i).width(), 44.0f - 1e-3f);
  EXPECT_NEAR(centre_of(narrow, "Tone"), narrow.tab(1).center().x, 0.01f);
  EXPECT_EQ(centre_of(narrow, "Overview"), -1.0f);
}

TEST(NattleStageTabs, WidthSharing) {
  struct Case {
    float total;
    std::vector<float> wanted;
    std::vector<float> widths;
  };
  const Case cases[] = {
      {300.0f, {100.0f, 50.0f}, {200.0f, 100.0f}},              // room to spare
      {140.0f, {100.0f, 60.0f, 40.0f}, {52.0f, 44.0f, 44.0f}},  // short: the small ones at 44
      {100.0f, {90.0f, 90.0f, 90.0f}, {44.0f, 44.0f, 44.0f}},   // below the minimum
  };
  for (const Case& c : cases) {
    const auto widths = fit_widths(c.total, 44.0f, c.wanted);
    ASSERT_EQ(widths.size(), c.widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 0.01f);
  }
}

struct Header {
  StudioFrame f{{300.0f, 300.0f}};
  FrameModel model;
  EditorActions actions;
  const ui::Rect cell{{50, 50}, {150, 250}};

  void step(bool enabled = true) {
    f.step([&](ui::Ui& ui) {
      actions.clear();
      show_section_header(ui, model, actions, cell, 2, enabled);
    });
  }
};

TEST(NattleSectionHeader, PowerAndResetAppendEdits) {
  Header h;
  h.step();
  h.f.h.click_at({100.0f, 135.0f});  // the power switch, 15 points above the centre
  h.step();
  ASSERT_EQ(h.actions.size(), 1u);
  EXPECT_EQ(h.actions[0].edit.kind, ProgramCommand::Kind::SetParameter);
  EXPECT_EQ(h.actions[0].edit.id, 34u);
  EXPECT_EQ(h.actions[0].edit.value, 0.0f);
  h.f.h.click_at({100.0f, 184.0f});  // Reset, 34 points below the centre
  h.step();
  h.step();
  h.f.h.click_at({100.0f, 184.0f});
  h.step();
  bool reset = false;
  for (const auto& a : h.actions)
    reset |= a.edit.kind == ProgramCommand::Kind::ResetSection && a.edit.section == 2;
  EXPECT_TRUE(reset);

  // While a preview plays the suggestion the header ignores clicks.
  h.model.preview_state = 1;
  h.model.preview_side = true;
  h.step();
  h.f.h.click_at({100.0f, 135.0f});
  h.step();
  EXPECT_TRUE(h.actions.empty());
}

TEST(NattleSectionHeader, BypassDimsThePowerSwitchOnly) {
  Header h;
  h.step();
  const auto bright = h.f.shapes().size();
  std::vector<ui::Color32> before;
  for (const auto& s : h.f.shapes_of<ui::CircleShape>()) before.push_back(s.fill);
  h.model.patch.set_param(38, 1.0f);
  h.step();
  std::vector<ui::Color32> after;
  for (const auto& s : h.f.shapes_of<ui::CircleShape>()) after.push_back(s.fill);
  EXPECT_EQ(h.f.shapes().size(), bright);
  EXPECT_NE(before, after);
  EXPECT_TRUE(h.actions.empty());
  EXPECT_EQ(h.model.patch.param(34), 1.0f);
}

}  // namespace
}  // namespace nattle::views
