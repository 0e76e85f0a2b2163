/*
 * Checks how widget state is turned into accessibility data, first in the pure builders and then
 * in a live tree. The builders return a WidgetInfo that is compared field by field without running
 * a frame. The fixture tests run harness frames, let describe or describe_field_text write to a
 * node, and read that node back by label or id. The text field test depends on order: the inner
 * editor's node has to exist in the same frame before its description is written.
 */
#include "ostrel/accessibility/descriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Role;

// Percentages round to the nearest whole number, but 100 is held back until the fraction reaches
// 1: 0.996 would round to 100 and reads 99, while 0.005 rounds up to 1. Values outside 0 to 1
// clamp, and NaN reads 0.
TEST(Descriptions, ProgressReadsCompleteOnlyWhenDone) {
  struct Case {
    float fraction;
    std::uint32_t percent;
  } cases[] = {{0.996f, 99}, {1.0f, 100}, {1.7f, 100}, {0.994f, 99},      {0.5f, 50},
               {0.005f, 1},  {0.004f, 0}, {-0.3f, 0},  {std::nanf(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(progress_percent(c.fraction), c.percent) << c.fraction;

  // Without a fraction the value stays unset, which keeps a job of unknown length distinct from
  // one at 0 percent. The title serves as the label until a status text replaces it.
  const ui::WidgetInfo busy = progress_info("Export", std::nullopt, std::nullopt);
  EXPECT_EQ(busy.kind, Role::progress_indicator);
  EXPECT_FALSE(busy.value.has_value());
  EXPECT_TRUE(busy.enabled);
  EXPECT_EQ(busy.label, "Export");
  const ui::WidgetInfo named = progress_info("Export", "Writing stems", 0.42f);
  EXPECT_EQ(named.label, "Writing stems");
  EXPECT_EQ(named.value, 42.0);
}

// A segment is enabled only if both its control and the segment itself are, so the two segment
// rows each switch off one of the flags.
TEST(Descriptions, EachControlReportsItsKindLabelAndState) {
  const std::vector<std::string_view> keys{"Ctrl", "Shift", "K"};
  struct Case {
    const char* name;
    ui::WidgetInfo info;
    Role kind;
    bool enabled;
    std::string label;
    // Three states: nullopt means the control has no selection to report, false means it has one
    // and it is off. A plain button passed false gives nullopt, while button_info_with_state
    // passed false gives false.
    std::optional<bool> selected;
  } cases[] = {
      {"button", button_info(true, "Open", false), Role::button, true, "Open", std::nullopt},
      {"selected button", button_info(false, "Solo", true), Role::button, false, "Solo", true},
      {"button with state", button_info_with_state(true, "Mute", false), Role::button, true, "Mute",
       false},
      {"toggle", toggle_info(true, "Loop", false), Role::check_box, true, "Loop", false},
      {"segment of a disabled control", segment_info(false, true, "Bars", 1, 1), Role::radio_button,
       false, "Bars", true},
      {"disabled segment", segment_info(true, false, "Beats", 0, 1), Role::radio_button, false,
       "Beats", false},
      {"select", select_info(true, "Format"), Role::combo_box, true, "Format", std::nullopt},
      {"select row", select_row_info(false, "MP3", true), Role::selectable_item, false, "MP3",
       true},
      {"badge", badge_info(true, "Beta"), Role::label, true, "Beta", std::nullopt},
      {"swatch", swatch_info(true, std::nullopt, false, false), Role::label, true, "Color swatch",
       std::nullopt},
      {"empty-named swatch", swatch_info(true, "", true, true), Role::radio_button, true,
       "Color swatch", true},
      {"named swatch", swatch_info(true, "Amber", true, false), Role::radio_button, true, "Amber",
       false},
      {"key caps", key_caps_info(true, keys), Role::label, true, "Ctrl + Shift + K", std::nullopt},
      {"link", link_info(true, "Licences"), Role::link, true, "Licences", std::nullopt},
      {"status bar", status_bar_info("Ready"), Role::label, true, "Ready", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.info.kind, c.kind) << c.name;
    EXPECT_EQ(c.info.enabled, c.enabled) << c.name;
    EXPECT_EQ(c.info.label, c.label) << c.name;
    EXPECT_EQ(c.info.selected, c.selected) << c.name;
    EXPECT_FALSE(c.info.value.has_value()) << c.name;
  }
  // Key caps accept owned strings as well as the views in the table, and join both with " + ".
  const std::vector<std::string> owned{"Alt", "F4"};
  EXPECT_EQ(key_caps_info(true, owned).label, "Alt + F4");
}

// The current text comes before the previous one in the arguments. Equal texts leave the previous
// value unset, so an unchanged field does not look like an edit.
TEST(Descriptions, SearchFieldReportsItsPreviousTextOnlyWhenItChanged) {
  const ui::WidgetInfo same = search_field_info(true, "Search", "bass", "bass", "Find a stem");
  EXPECT_EQ(same.kind, Role::text_field);
  EXPECT_EQ(same.current_text_value, "bass");
  EXPECT_FALSE(same.prev_text_value.has_value());
  EXPECT_EQ(same.hint_text, "Find a stem");
  EXPECT_EQ(search_field_info(true, "Search", "bass", "bas", "").prev_text_value, "bas");
}

class DescribeTest : public ::testing::Test {
 protected:
  DescribeTest() { h.ctx().enable_accessibility(true); }
  ui::Harness h;
};

TEST_F(DescribeTest, FillsTheNodeOnlyWhileTheTreeIsBuilt) {
  // The two flags are separate facts: filled is what describe returns, built records whether the
  // callback ran at all.
  bool filled = false, built = false;
  h.step([&](ui::Ui& ui) {
    const ui::Response r = ui.allocate_response({40, 20}, ui::Sense::click_only());
    filled = describe(r, [&] {
      built = true;
      return toggle_info(r.enabled, "Loop", true);
    });
  });
  EXPECT_TRUE(filled);
  EXPECT_TRUE(built);
  const ui::AccessNode* node = h.access_node_by_label("Loop");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::check_box);
  EXPECT_EQ(node->selected, true);

  h.ctx().enable_accessibility(false);
  // Reset, because a true left over from the first frame would look like the callback running
  // again.
  built = false;
  h.step([&](ui::Ui& ui) {
    const ui::Response r = ui.allocate_response({40, 20}, ui::Sense::click_only());
    filled = describe(r, [&] {
      built = true;
      return toggle_info(true, "Loop", true);
    });
  });
  EXPECT_FALSE(filled);
  EXPECT_FALSE(built);
}

// Only an error marks the editor invalid. A warning still supplies its text as the description,
// while success and no message supply none.
TEST_F(DescribeTest, TextFieldMessagesMarkTheInnerEditor) {
  const ui::Id field = ui::Id::from("password");
  struct Case {
    FieldMessage kind;
    bool invalid;
    std::optional<std::string> description;
  } cases[] = {{FieldMessage::Error, true, "Too short"},
               {FieldMessage::Warning, false, "Caps Lock is on"},
               {FieldMessage::Success, false, std::nullopt},
               {FieldMessage::None, false, std::nullopt}};
  for (const auto& c : cases) {
    bool filled = false;
    // Kinds that expect no description still get a non-empty text, so its absence comes from the
    // kind and not from an empty argument.
    const std::string text = c.description.value_or("ignored");
    h.step([&](ui::Ui& ui) {
      // Stands in for the inner editor by registering a widget under the field's salted id, the id
      // the description is looked up by.
      ui.interact({{0, 0}, {100, 24}}, field.with(kFieldTextSalt), ui::Sense::click_only());
      // A mark left by an earlier description of the same node is cleared first.
      ui::AccessNode* node = ui.ctx().access_node(field.with(kFieldTextSalt));
      node->invalid = true;
      node->description = "stale";
      filled = describe_field_text(ui.ctx(), field, "Password", c.kind, text);
    });
    ASSERT_TRUE(filled);
    const ui::AccessNode* node = h.access_node(field.with(kFieldTextSalt));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label, "Password");
    EXPECT_EQ(node->invalid, c.invalid) << int(c.kind);
    EXPECT_EQ(node->description, c.description) << int(c.kind);
  }
  // Starts as true so that the false below can only come from the call. The node of the earlier
  // frames does not count, since this frame registers no widget.
  bool filled = true;
  h.step([&](ui::Ui& ui) {
    filled = describe_field_text(ui.ctx(), field, "Password", FieldMessage::Error, "x");
  });
  EXPECT_FALSE(filled);  // no inner editor drawn this frame
}

}  // namespace
}  // namespace ostrel
