// The drum editor's bridge over a real processor and the host fakes: the change
// count, snapshots and commands through the engine lock, and gesture delivery.

#include "plugin/abi/editor_bridge.h"

#include <gtest/gtest.h>

#include "plugin/zephyne_component_case.h"
#include "testing/plugin/component_checks.h"
#include "testing/plugin/handler_fixture.h"
#include "testing/plugin_fakes.h"

namespace zephyne::plugin {
namespace {

using vst3::abi::HostEdit;
using Kind = HostEdit::Kind;

class Bridge : public ::testing::Test {
 protected:
  void capture_gesture() {
    bridge_.begin_edit(1);
    bridge_.perform_edit(1, 1.0);
    bridge_.end_edit(1);
  }

  // Members are built in declaration order: slot_ refers into host_, and bridge_ takes processor_
  // and slot_, so all three must stay above bridge_.
  std::shared_ptr<LockedProcessor> processor_ = std::make_shared<LockedProcessor>(refusing_jobs());
  plugin_testing::CountingHandlerSlot host_;
  const std::shared_ptr<vst3::abi::ComponentHandlerSlot>& slot_ = host_.slot;
  EditorBridge bridge_{processor_, slot_};
  plugin_fakes::CountingHandler* const handler_ = host_.handler;
  // What capture_gesture leaves at the host: begin and end take no value and are recorded with
  // 0.0.
  const std::vector<HostEdit> capture_on_{
      {Kind::Begin, 1, 0.0}, {Kind::Perform, 1, 1.0}, {Kind::End, 1, 0.0}};
};

TEST_F(Bridge, AttachesAndEngineChangesMoveTheChangeCount) {
  const std::uint64_t idle = bridge_.change_count();
  EXPECT_EQ(bridge_.change_count(), idle);
  bridge_.attached(false);
  EXPECT_EQ(bridge_.change_count(), idle + 1);
  bridge_.send(command::SetSynthLevel{0.5f});
  // Attaching adds exactly one, but for a command only growth is checked, so the number of steps
  // an engine change takes stays open.
  EXPECT_GT(bridge_.change_count(), idle + 1);
  EXPECT_EQ(bridge_.snapshot().synth_level, 0.5f);
  EXPECT_EQ(bridge_.host_kind(), "VST3");
}

TEST_F(Bridge, GesturesReachTheHostAtOnceOrAtTheFlush) {
  capture_gesture();
  EXPECT_EQ(handler_->edits, capture_on_);

  // After attached(true) the same calls wait in the queue, in order, until flush_edits hands them
  // over. The clear keeps the direct gesture above out of the comparison.
  handler_->edits.clear();
  bridge_.attached(true);
  capture_gesture();
  EXPECT_TRUE(handler_->edits.empty());
  EXPECT_EQ(bridge_.queued_edits(), capture_on_);
  bridge_.flush_edits();
  EXPECT_EQ(handler_->edits, capture_on_);

  // No handler at the flush: the batch is dropped.
  handler_->edits.clear();
  capture_gesture();
  slot_->lock.with_lock([&] { slot_->handler.reset(); });
  bridge_.flush_edits();
  EXPECT_TRUE(bridge_.queued_edits().empty());
  EXPECT_TRUE(handler_->edits.empty());
}

TEST_F(Bridge, DeferredGesturesBeyond2048AreLost) {
  bridge_.attached(true);
  // Runs one past the capacity, i = 0 to 2048. The queue keeps the oldest edits and refuses the
  // newest, so 2048 / 4096 is lost and 2047 / 4096 comes out last. Dividing by a power of two
  // keeps the values exact for EXPECT_EQ.
  for (std::size_t i = 0; i <= EditorBridge::kEditCapacity; ++i) {
    bridge_.perform_edit(5, static_cast<double>(i) / 4096.0);
  }
  bridge_.flush_edits();
  ASSERT_EQ(handler_->edits.size(), EditorBridge::kEditCapacity);
  EXPECT_EQ(handler_->edits.back().value, 2047.0 / 4096.0);
}

TEST_F(Bridge, APoisonedEngineGivesTheDefaultSnapshotAndDropsCommands) {
  // Sent before the poisoning so that the engine holds 0.25: the 0.78 read below can then come
  // only from the default snapshot.
  bridge_.send(command::SetSynthLevel{0.25f});
  plugin_testing::poison(processor_->lock);
  bridge_.send(command::SetSynthLevel{0.5f});  // dropped, without a failure
  const EngineSnapshot s = bridge_.snapshot();
  EXPECT_EQ(s.status, "VST3 Ready");
  EXPECT_EQ(s.tempo, 120.0);
  EXPECT_EQ(s.synth_level, 0.78f);
  EXPECT_EQ(s.sample_rate, 48000u);
  EXPECT_EQ(s.time_signature, onset::TimeSignature{});
  EXPECT_TRUE(s.midi_out && s.audio_thru && !s.synth_on);
  EXPECT_FALSE(s.score || s.busy_text || s.error_text || s.progress);
  EXPECT_EQ(s.options, AnalysisOptions{});
}

}  // namespace
}  // namespace zephyne::plugin
