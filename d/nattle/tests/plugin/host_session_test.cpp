// The component's side of the editors' host edits: what a terminate takes away (the
// handler, every queued gesture, new views) and an initialize gives back, and the
// calls that hand the queued gestures to the host before answering.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "component_fixture.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "testing/plugin_fakes.h"

namespace nattle::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::CountingHandler;
using plugin_fakes::MemoryStream;

// getState into a fresh stream.
tresult save_state(PluginComponent& c) {
  auto* stream = new MemoryStream;
  const tresult result = c.getState(stream->stream());
  stream->release();
  return result;
}

// A component with a host handler and one editor bridge whose gestures wait for a
// flush, as while an editor draws into a frame surface.
struct Session : ::testing::Test {
  Component component;
  CountingHandler* handler = new CountingHandler;
  std::shared_ptr<EditorBridge> bridge = std::make_shared<EditorBridge>(
      component->engine(), component->handler_slot(), component->host_bridges());

  Session() {
    component->host_bridges()->add(bridge);
    bridge->attached(true);
    EXPECT_EQ(component->setComponentHandler(handler->handler()), kResultOk);
  }
  ~Session() override {
    bridge->detached();
    component->setComponentHandler(nullptr);
    handler->release();
  }
  void gesture(std::uint32_t id) {
    bridge->begin_edit(id);
    bridge->perform_edit(id, 0.25f);
    bridge->end_edit(id);
  }
  bool handler_kept() {
    bool kept = false;
    component->handler_slot()->lock.with_lock(
        [&] { kept = bool(component->handler_slot()->handler); });
    return kept;
  }
};

TEST_F(Session, TerminateDropsTheHandlerAndTheQueuedGesturesUnsent) {
  gesture(3);
  ASSERT_EQ(bridge->queued_edits().size(), 3u);
  ASSERT_EQ(component->terminate(), kResultOk);
  EXPECT_FALSE(handler_kept());
  EXPECT_EQ(handler->reference_count(), 1);  // only the test's own
  EXPECT_TRUE(bridge->queued_edits().empty());

  // While terminated: a new handler is not kept, gestures are not queued, and
  // nothing that could send reaches the host.
  ASSERT_EQ(component->setComponentHandler(handler->handler()), kResultOk);
  EXPECT_FALSE(handler_kept());
  EXPECT_EQ(handler->reference_count(), 1);
  gesture(4);
  EXPECT_TRUE(bridge->queued_edits().empty());
  bridge->flush_edits();
  EXPECT_EQ(save_state(*component.c), kResultOk);
  (void)component->getParamNormalized(4);
  EXPECT_TRUE(handler->edits.empty());
}

TEST_F(Session, TerminatedGesturesStayUnsentAfterTheNextInitialize) {
  gesture(5);
  ASSERT_EQ(component->terminate(), kResultOk);
  gesture(6);
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ASSERT_EQ(component->setComponentHandler(handler->handler()), kResultOk);
  bridge->flush_edits();
  EXPECT_TRUE(handler->edits.empty());
}

TEST_F(Session, InitializeAfterTerminateKeepsHandlersAndSendsGesturesAgain) {
  ASSERT_EQ(component->terminate(), kResultOk);
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ASSERT_EQ(component->setComponentHandler(handler->handler()), kResultOk);
  EXPECT_TRUE(handler_kept());
  gesture(7);
  bridge->flush_edits();
  const std::vector<HostEdit> sent = {{HostEdit::Kind::Begin, 7, 0.0},
                                      {HostEdit::Kind::Perform, 7, 0.25},
                                      {HostEdit::Kind::End, 7, 0.0}};
  EXPECT_EQ(handler->edits, sent);
}

TEST_F(Session, NoViewWhileTerminated) {
  editor_constructor().install(&editor::make_runner_app);
  ASSERT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(component->createView("editor"), nullptr);
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  IPlugView* view = component->createView("editor");
  ASSERT_NE(view, nullptr);
  view->release();
}

// The host reads what the editors did, so the queued gestures reach it first.
TEST_F(Session, ReadsDeliverTheQueuedGesturesFirst) {
  struct Case {
    const char* call;
    std::function<void(PluginComponent&)> read;
    bool delivers;
  };
  const Case cases[] = {
      {"getState", [](PluginComponent& c) { EXPECT_EQ(save_state(c), kResultOk); }, true},
      {"getParamNormalized(0)", [](PluginComponent& c) { (void)c.getParamNormalized(0); }, true},
      {"getParamNormalized(39)", [](PluginComponent& c) { (void)c.getParamNormalized(39); }, true},
      {"getParamNormalized(40)", [](PluginComponent& c) { (void)c.getParamNormalized(40); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    handler->edits.clear();
    bridge->flush_edits();
    gesture(2);
    c.read(*component.c);
    EXPECT_EQ(handler->edits.size(), c.delivers ? 3u : 0u);
    EXPECT_EQ(bridge->queued_edits().empty(), c.delivers);
  }
}

// Views the host let go are forgotten; the live ones still deliver.
TEST_F(Session, AGoneBridgeIsSkipped) {
  auto gone = std::make_shared<EditorBridge>(component->engine(), component->handler_slot(),
                                             component->host_bridges());
  component->host_bridges()->add(gone);
  gone.reset();
  gesture(1);
  ASSERT_EQ(save_state(*component.c), kResultOk);
  EXPECT_EQ(handler->edits.size(), 3u);
}

}  // namespace
}  // namespace nattle::plugin
