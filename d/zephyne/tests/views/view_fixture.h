#pragma once
// A toolkit harness with the kit's fonts and the accessibility tree over an editor
// state on a real engine (jobs refused), for the workspace views' frame tests: find a
// control by its accessible name, click it, and read the commands a frame pushed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "plugin/zephyne_component_case.h"
#include "state/editor/editor_state.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace zephyne::testing {

class ViewFrames : public ::testing::Test {
 protected:
  explicit ViewFrames(ui::Vec2 screen = {1400.0f, 900.0f}) : h_(screen) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h_.ctx());
    h_.ctx().enable_accessibility(true);
  }
  // One frame of `draw`; the commands it pushed replace the last frame's.
  void frame(const std::function<void(ui::Ui&)>& draw) {
    commands_.clear();
    h_.step(draw);
  }
  const ui::AccessNode* node(std::string_view label) const {
    return h_.access_node_by_label(label);
  }
  // Clicks the control named `label` (drawn by `draw`) and runs the frame that sees it.
  void click(std::string_view label, const std::function<void(ui::Ui&)>& draw) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h_.click_at(n->bounds.center());
    frame(draw);
  }
  void load(onset::DrumScore score) {
    bridge_.send(command::ReplaceScore{std::move(score)});
    state_.take_snapshot();
  }

  ui::Harness h_;
  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_jobs());
  plugin::EditorBridge bridge_{processor_, std::make_shared<vst3::abi::ComponentHandlerSlot>()};
  editor::EditorState state_{bridge_, editor::EditorSettings{}, {}};
  std::vector<editor::EditorCommand> commands_;
};

}  // namespace zephyne::testing
