/*
 * Runs the complete Dovrel editor without a host window, so that tests can act on it as a user
 * would and read back what it shows. The constructor joins a real processor, a bridge and the
 * editor state, then draws until there is an accessibility tree to search. Clicks and label
 * lookups work on the tree of the last frame, so a change made directly through the bridge or
 * processor shows only after another frame. Pictures are rendered from that last frame with the
 * textures gathered since the first.
 */
#pragma once
// Dovrel's whole editor frame over the real bridge and processor, in a test harness
// window: frames, clicks by accessible label and pictures of the last frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovrel_component_case.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "views/workspace/frame.h"
#include "views/workspace/theme.h"

namespace dovrel::plugin {

struct WorkspaceRig {
  explicit WorkspaceRig(std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot,
                        ui::Vec2 window = {1200, 700})
      : h(window),
        size(window),
        bridge(std::make_shared<EditorBridge>(processor, std::move(slot))) {
    ostrel::prepare_kit_context(h.ctx());
    ostrel::register_fonts(h.ctx());
    // Must be on before the first frame, because click and shows find their targets in the
    // accessibility tree.
    h.ctx().enable_accessibility(true);
    state = EditorState::create(bridge);
    for (int i = 0; i < 2; ++i) frame();
  }
  void frame() {
    const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      state->update(ui, [](ui::Ui& u, const WorkspaceFrameInput& f, EditorState& s) {
        return draw_workspace(u, f, s);
      });
    });
    // A frame's output lists only the textures set in that frame, so they are collected in order
    // for picture() to replay.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  bool click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    if (n == nullptr) return false;
    // The node belongs to the last frame's output, so its bounds are read before new frames are
    // drawn.
    h.click_at(n->bounds.center());
    for (int i = 0; i < 3; ++i) frame();
    return true;
  }
  bool shows(std::string_view label) const { return h.access_node_by_label(label) != nullptr; }
  // The last frame, written to `name` in the test pictures.
  void picture(const std::string& name) {
    // Works on a copy, so the harness's own output keeps its texture list.
    ui::FrameOutput o = h.output();
    o.textures.set = textures;
    const auto px =
        ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                             static_cast<std::uint32_t>(size.y), theme.background);
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, name)) << name;
  }

  ui::Harness h;
  ui::Vec2 size;
  // Must stay declared above bridge: members are initialized in declaration order, and the bridge
  // is built from this pointer.
  std::shared_ptr<LockedProcessor> processor =
      std::make_shared<LockedProcessor>(refusing_conversions());
  std::shared_ptr<EditorBridge> bridge;
  std::unique_ptr<EditorState> state;
  ostrel::Theme theme;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
};

}  // namespace dovrel::plugin
