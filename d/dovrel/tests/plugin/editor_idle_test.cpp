// An idle editor draws only on change: with its view attached to a host window and the
// host's stopped transport running blocks, a frame asks for no further one and the
// editor's state sees nothing to repaint.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dovrel_component_case.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"
#include "ui/harness.h"

namespace dovrel::plugin {
namespace {

TEST(EditorIdle, AnIdleEditorAsksForNoFrames) {
  auto processor = std::make_shared<LockedProcessor>(refusing_conversions());
  auto slot = std::make_shared<vst3::abi::ComponentHandlerSlot>();
  auto bridge = std::make_shared<EditorBridge>(processor, slot);
  bridge->attached(false);  // a host window holds the view, as in every host
  auto state = EditorState::create(bridge);
  ui::Harness h{{1100, 700}};
  ostrel::prepare_kit_context(h.ctx());
  int asked = 0;
  std::vector<float> in(256, 0.0f), out_l(256), out_r(256);
  for (int i = 0; i < 20; ++i) {
    vst3::TransportSnapshot t;
    t.position_valid = true;
    t.tempo = 100.0;
    (void)processor->lock.with_lock(
        [&] { (void)processor->processor.process_block(in, in, out_l, out_r, {}, t, {}); });
    const ui::FrameOutput out = h.step([&](ui::Ui& ui) { state->update(ui); });
    if (i >= 5) {
      if (std::isfinite(out.platform.repaint_after) || state->needs_repaint()) ++asked;
    }
  }
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace dovrel::plugin
