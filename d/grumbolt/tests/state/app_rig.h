#pragma once
// Grumbolt's whole editor app over the recording bridge, in a test harness window,
// stepped frame by frame at 20 frames a second.

#include <memory>
#include <optional>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor/editor_app.h"
#include "state/recording_bridge.h"
#include "ui/accessibility.h"
#include "ui/harness.h"

namespace grumbolt::testing {

struct AppRig {
  AppRig() {
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  void frame() {
    app.begin_frame(h.ctx());
    out = h.step([&](ui::Ui& ui) { app.update(ui); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h.advance(0.05);
      frame();
    }
  }

  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  EditorApp app{bridge, editor_preferences(std::nullopt)};
  ui::Harness h{{1100.0f, 700.0f}};
  ui::FrameOutput out;
};

}  // namespace grumbolt::testing
