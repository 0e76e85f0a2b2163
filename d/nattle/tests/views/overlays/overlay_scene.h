#pragma once
// A frame runner for the overlay layer: the studio kit's headless frame at the
// editor's size, the layer's inputs, and the actions of the last frame's final pass
// (a discarded pass's actions are never carried out, so they are dropped here too).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/studio_frame.h"
#include "views/overlays/overlay_layer.h"

namespace nattle::views::testing {

// Frames enough for a sheet's entrance to settle (1/60 s each).
inline constexpr int kSettleFrames = 40;

struct OverlayScene {
  ostrel::studio::testing::StudioFrame f{{1080.0f, 680.0f}};
  OverlayModel model;
  UiFlags flags;
  std::vector<std::string> recent;
  std::vector<EditorAction> actions;
  OverlaySurface shown = OverlaySurface::None;

  void frame() {
    model.recent_projects = recent;
    f.step([&](ui::Ui& ui) {
      actions.clear();
      shown = draw_overlay_layer(ui, model, flags, actions);
    });
  }
  void settle() {
    for (int i = 0; i < kSettleFrames; ++i) frame();
  }
  const ui::AccessNode* node(std::string_view label) { return f.h.access_node_by_label(label); }
  // Clicks the first widget named `label` and runs the frame that sees the click.
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    f.h.click_at(n->bounds.center());
    frame();
  }
  bool painted(std::string_view text) {
    for (const std::string& s : f.strings())
      if (s == text) return true;
    return false;
  }
  std::vector<EditorActionKind> kinds() const {
    std::vector<EditorActionKind> out;
    for (const EditorAction& a : actions) out.push_back(a.kind);
    return out;
  }
};

}  // namespace nattle::views::testing
