// The transcription editor's bridge over a real processor and the host fakes: gesture
// delivery in both modes, the queue's limit, a missing handler, the revision after a
// restore and an attach, and a dead processor.

#include "plugin/abi/editor_bridge.h"

#include <gtest/gtest.h>

#include "dovrel_component_case.h"
#include "testing/plugin/handler_fixture.h"
#include "testing/plugin_fakes.h"

namespace dovrel::plugin {
namespace {

using vst3::abi::HostEdit;
using Kind = HostEdit::Kind;

// Checks how EditorBridge carries gestures to the host and projects to the editor, using a real
// LockedProcessor and a handler that records edits. Gestures go straight to the handler or wait in
// a queue for flush_edits, depending on the last attached or detached call. Snapshots carry a
// generation, and snapshot_since leaves the project out when the caller already knows it. The
// project made here has a title and one note, so a restored or replaced one is easily recognised.
Project project_with_note(std::string title) {
  Project project(std::move(title));
  project.push_note({.id = 1, .start = 0, .end = 960, .pitch = 64, .velocity = 90});
  project.normalize();
  return project;
}

class Bridge : public ::testing::Test {
 protected:
  void capture_gesture() {
    bridge_.begin_edit(1);
    bridge_.perform_edit(1, 1.0f);
    bridge_.end_edit(1);
  }

  std::shared_ptr<LockedProcessor> processor_ =
      std::make_shared<LockedProcessor>(refusing_conversions());
  plugin_testing::CountingHandlerSlot host_;
  const std::shared_ptr<vst3::abi::ComponentHandlerSlot>& slot_ = host_.slot;
  // Built from processor_ and slot_, and slot_ refers into host_, so these members must stay
  // declared in this order.
  EditorBridge bridge_{processor_, slot_};
  plugin_fakes::CountingHandler* const handler_ = host_.handler;
  // What capture_gesture should deliver: only the Perform edit carries a value, Begin and End
  // report 0.0.
  const std::vector<HostEdit> capture_on_{
      {Kind::Begin, 1, 0.0}, {Kind::Perform, 1, 1.0}, {Kind::End, 1, 0.0}};
};

TEST_F(Bridge, WindowModeDeliversAtOnceAndFrameSurfaceModeAtTheFlush) {
  bridge_.attached(false);
  capture_gesture();
  EXPECT_EQ(handler_->edits, capture_on_);

  handler_->edits.clear();
  bridge_.attached(true);
  capture_gesture();
  EXPECT_TRUE(handler_->edits.empty());
  bridge_.flush_edits();
  EXPECT_EQ(handler_->edits, capture_on_);

  // Back in a window after the view's final flush: at once again.
  handler_->edits.clear();
  bridge_.detached();
  bridge_.perform_edit(5, 0.25f);
  EXPECT_EQ(handler_->edits, (std::vector<HostEdit>{{Kind::Perform, 5, 0.25}}));
}

TEST_F(Bridge, OfMoreEditsThanTheQueueHoldsTheFirstArriveInOrder) {
  bridge_.attached(true);
  // The <= sends one edit more than fits. Dividing by 4096, a power of two, keeps each value exact
  // and distinct, so the comparison below proves both the order and that the last edit was the one
  // dropped.
  for (std::size_t i = 0; i <= EditorBridge::kEditCapacity; ++i)
    bridge_.perform_edit(5, static_cast<float>(i) / 4096.0f);
  bridge_.flush_edits();
  ASSERT_EQ(handler_->edits.size(), EditorBridge::kEditCapacity);
  for (std::size_t i = 0; i < handler_->edits.size(); ++i)
    ASSERT_EQ(handler_->edits[i].value, static_cast<double>(static_cast<float>(i) / 4096.0f));
}

TEST_F(Bridge, EditsFlushedWithoutAHandlerAreDroppedAndLaterOnesArrive) {
  bridge_.attached(true);
  slot_->lock.with_lock([&] { slot_->handler.reset(); });
  capture_gesture();
  bridge_.flush_edits();
  EXPECT_TRUE(bridge_.queued_edits().empty());

  // The flush above emptied the queue, so only the second gesture's three edits may arrive, not
  // six.
  host_.install();
  capture_gesture();
  bridge_.flush_edits();
  EXPECT_EQ(handler_->edits, capture_on_);
}

TEST_F(Bridge, ARestoreAndAnAttachMoveTheRevision) {
  const EditorSnapshot first = bridge_.snapshot();
  EXPECT_TRUE(first.has_project);
  EXPECT_EQ(bridge_.snapshot_since(first.generation).has_project, false);

  // A state saved by another instance whose project has a note.
  LockedProcessor other(refusing_conversions());
  other.processor.handle_command(command::ReplaceProject{project_with_note("Restored")});
  const std::vector<std::uint8_t> state = other.processor.serialize_state();
  std::uint64_t before = bridge_.revision();
  // The inner ASSERT leaves only the lambda; the outer one judges with_lock's own result.
  ASSERT_TRUE(processor_->lock.with_lock(
      [&] { ASSERT_TRUE(processor_->processor.restore_state(state).has_value()); }));
  EXPECT_NE(bridge_.revision(), before);
  const EditorSnapshot restored = bridge_.snapshot_since(first.generation);
  ASSERT_TRUE(restored.has_project);
  EXPECT_EQ(restored.project.title, "Restored");
  EXPECT_EQ(restored.project.notes.size(), 1u);

  // Attaching alone must move the revision, although no project changed.
  before = bridge_.revision();
  bridge_.attached(false);
  EXPECT_NE(bridge_.revision(), before);
}

TEST_F(Bridge, AReplacedProjectAnswersTheGenerationItProduced) {
  const std::uint64_t known = bridge_.snapshot().generation;
  const std::optional<std::uint64_t> produced =
      bridge_.post_command(command::ReplaceProject{project_with_note("Mine")});
  ASSERT_TRUE(produced.has_value());
  EXPECT_NE(*produced, known);
  // Asking with the generation the command returned brings no project back, so an editor isn't
  // sent its own replacement.
  const EditorSnapshot next = bridge_.snapshot_since(*produced);
  EXPECT_EQ(next.generation, *produced);
  EXPECT_FALSE(next.has_project);
}

TEST_F(Bridge, ADeadProcessorGivesTheFallbackSnapshotAndDropsCommands) {
  plugin_testing::poison(processor_->lock);
  // The known generation, here 7, makes no difference: the fallback always includes a project.
  for (const EditorSnapshot& s : {bridge_.snapshot(), bridge_.snapshot_since(7)}) {
    EXPECT_TRUE(s.has_project);
    EXPECT_EQ(s.project.title, "Dovrel Session");
    EXPECT_TRUE(s.project.notes.empty());
    EXPECT_EQ(s.status_text, "VST3 Ready");
    EXPECT_EQ(s.tempo, 120.0);
    EXPECT_EQ(s.numerator, 4);
    EXPECT_EQ(s.denominator, 4);
    EXPECT_EQ(s.sample_rate, 48000u);
    EXPECT_EQ(s.synth_level, 0.78f);
  }
  EXPECT_FALSE(bridge_.post_command(command::TogglePlayback{}).has_value());
  // A bridge made after the failure has a counter of its own; gestures still go.
  EditorBridge late(processor_, slot_);
  // Never attached, this bridge delivers at once, without a flush.
  EXPECT_EQ(late.revision(), 0u);
  late.begin_edit(1);
  EXPECT_EQ(handler_->edits, (std::vector<HostEdit>{{Kind::Begin, 1, 0.0}}));
}

}  // namespace
}  // namespace dovrel::plugin
