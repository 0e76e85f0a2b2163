// The accessibility tree's view of the editor's own controls.

#include "views/frame/descriptions.h"

#include <gtest/gtest.h>

#include "nattle/components/copy.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using base::Language;

// One frame with the tree on, a control at a fixed id described by `describe`; answers
// its node.
struct TreeScene {
  ui::Harness h;
  // The tree is switched on before the first frame, so that even the first lookup can find a node.
  TreeScene() { h.ctx().enable_accessibility(true); }
  const ui::AccessNode* frame(const std::function<void(const ui::Response&)>& describe) {
    // The id is the same in every frame, so a later frame describes the same control again, and
    // the lookup after the step reads the latest description.
    const ui::Id id = ui::Id::from("control");
    h.step([&](ui::Ui& ui) {
      describe(ui.interact({{10, 10}, {60, 30}}, id, ui::Sense::click_only()));
    });
    return h.access_node(id);
  }
};

TEST(EditorDescriptions, RolesStatesAndLabels) {
  TreeScene s;
  // The false is the enabled state: a disabled button keeps its role and its label.
  const ui::AccessNode* node = s.frame(
      [](const ui::Response& r) { EXPECT_TRUE(describe_labelled_button(r, false, "Apply")); });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, ui::Role::button);
  EXPECT_FALSE(node->enabled);
  EXPECT_EQ(node->label, "Apply");

  // The same text is a label with the flag off and a button with it on, so the role alone carries
  // the difference.
  node = s.frame([](const ui::Response& r) { describe_list_item(r, "Warm Glue", false); });
  EXPECT_EQ(node->role, ui::Role::label);
  node = s.frame([](const ui::Response& r) { describe_list_item(r, "Warm Glue", true); });
  EXPECT_EQ(node->role, ui::Role::button);

  node = s.frame([](const ui::Response& r) { describe_option(r, "Mono", true); });
  EXPECT_EQ(node->selected, std::optional<bool>(true));

  const ostrel::Catalog english = components::nattle_catalog(Language::English);
  node = s.frame(
      [&](const ui::Response& r) { describe_playback_position(r, english, "00:03.2", "12:34.0"); });
  EXPECT_EQ(node->role, ui::Role::label);
  EXPECT_EQ(node->label, "Playback position  00:03.2 / 12:34.0");

  // The tree has no image role: a picture reads as its caption.
  node = s.frame([](const ui::Response& r) { describe_picture(r, "Side   -12.0 dB"); });
  EXPECT_EQ(node->role, ui::Role::label);
  EXPECT_EQ(node->label, "Side   -12.0 dB");
}

TEST(EditorDescriptions, SwitchControlsReportOneOrZero) {
  TreeScene s;
  constexpr unsigned kContourEnabled = 33;
  for (const bool on : {true, false}) {
    fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
    // The switches are numbered from 32, so parameter 33 is element 1 of the array.
    patch.switches[kContourEnabled - 32] = on;
    const ui::AccessNode* node = s.frame([&](const ui::Response& r) {
      describe_patch_control(r, "Contour", patch, kContourEnabled);
    });
    ASSERT_NE(node, nullptr);
    // A switch is reported as a slider with a number. Both states are run, so a constant value
    // could not pass.
    EXPECT_EQ(node->role, ui::Role::slider);
    EXPECT_EQ(node->numeric_value, std::optional<double>(on ? 1.0 : 0.0));
  }
}

TEST(EditorDescriptions, WidthLabelFollowsTheLanguageOnTheNextFrame) {
  TreeScene s;
  Language language = Language::English;
  const auto frame = [&] {
    // The language is captured by reference and the catalog is built anew in each frame, so
    // changing the variable between two calls is enough to switch the label.
    return s.frame([&](const ui::Response& r) {
      describe_width_slider(r, components::nattle_catalog(language), 100.0);
    });
  };
  const ui::AccessNode* node = frame();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->label, "Width");
  language = Language::German;
  node = frame();
  EXPECT_EQ(node->label, std::string(components::localized_param_name(
                             components::nattle_catalog(Language::German), 23)));
  // Without this, the check above would also pass if the German catalog fell back to the English
  // name.
  EXPECT_NE(node->label, "Width");
  EXPECT_EQ(node->numeric_value, std::optional<double>(100.0));
}

}  // namespace
}  // namespace nattle::views
