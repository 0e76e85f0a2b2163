// The editor's bridge over a real engine and the host fakes: the change counter,
// snapshots and commands through the engine lock, and gesture delivery.

#include "plugin/abi/editor_bridge.h"

#include <gtest/gtest.h>

#include "testing/plugin_fakes.h"

namespace brisquel::plugin {
namespace {

using vst3::abi::HostEdit;
using Kind = HostEdit::Kind;

// The bridge shares the engine and the handler slot with the tests, so a test can lock, poison or
// empty either one while the bridge is in use.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_ = new plugin_fakes::CountingHandler;
    // The slot takes its own reference beside the one from new, so TearDown has two to give back:
    // the slot's by reset and the test's by release.
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(handler_->handler());
  }
  void TearDown() override {
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    handler_->release();
  }
  // An exception leaving with_lock is what poisons the lock. It is caught here so that the test
  // can go on with the poisoned engine.
  void poison(base::PoisonMutex& lock) {
    try {
      lock.with_lock([] { throw 1; });
    } catch (int) {
    }
  }
  void gesture(EditorBridge& bridge) {
    bridge.begin_edit(1);
    bridge.perform_edit(1, 1.0f);
    bridge.end_edit(1);
  }

  std::shared_ptr<LockedEngine> engine_ = std::make_shared<LockedEngine>(EngineParts{});
  std::shared_ptr<HandlerSlot> slot_ = std::make_shared<HandlerSlot>();
  EditorBridge bridge_{engine_, slot_};
  plugin_fakes::CountingHandler* handler_ = nullptr;
  const std::vector<HostEdit> capture_on_{
      {Kind::Begin, 1, 0.0}, {Kind::Perform, 1, 1.0}, {Kind::End, 1, 0.0}};
};

// The editor uses the counter to see whether it must draw again. Reading it changes nothing, but
// each attach moves it, so a newly attached view draws even if the engine stood still.
TEST_F(Bridge, AnAttachMovesTheCounterOfAnIdleEngine) {
  bridge_.attached(false);
  const std::uint64_t before = bridge_.revision();
  EXPECT_EQ(bridge_.revision(), before);
  bridge_.attached(false);
  EXPECT_NE(bridge_.revision(), before);
  // An engine change moves it too.
  const std::uint64_t attached = bridge_.revision();
  bridge_.send(command::SetSynthLevel{0.5f});
  EXPECT_NE(bridge_.revision(), attached);
}

TEST_F(Bridge, GesturesReachTheHostAtOnceOrAtTheFlush) {
  gesture(bridge_);
  EXPECT_EQ(handler_->edits, capture_on_);

  handler_->edits.clear();
  // From here gestures are queued, in order, and reach the handler only through flush_edits.
  bridge_.attached(true);
  gesture(bridge_);
  EXPECT_TRUE(handler_->edits.empty());
  EXPECT_EQ(bridge_.queued_edits(), capture_on_);
  bridge_.flush_edits();
  EXPECT_EQ(handler_->edits, capture_on_);

  // The host took its handler back between two flushes: the batch is discarded.
  handler_->edits.clear();
  // Queued while the handler was still there. The flush finds none and drops the batch, so a
  // handler set later does not receive old edits.
  gesture(bridge_);
  slot_->lock.with_lock([&] { slot_->handler.reset(); });
  bridge_.flush_edits();
  EXPECT_TRUE(bridge_.queued_edits().empty());
  EXPECT_TRUE(handler_->edits.empty());
}

TEST_F(Bridge, TheGestureAfterTheLimitIsLost) {
  bridge_.attached(true);
  // The loop runs one past the capacity. The last value kept is 2047/4096, so the 2049th edit,
  // 2048/4096, is the one dropped: the newest goes and the queued ones stay.
  for (std::size_t i = 0; i <= EditorBridge::kEditCapacity; ++i)
    bridge_.perform_edit(5, static_cast<float>(i) / 4096.0f);
  bridge_.flush_edits();
  ASSERT_EQ(handler_->edits.size(), EditorBridge::kEditCapacity);
  EXPECT_EQ(handler_->edits.back().value, 2047.0 / 4096.0);
}

TEST_F(Bridge, SnapshotsCarryTheScoreOnlyWhenItsRevisionMoved) {
  SingleTrackScore score;
  score.sourceDurationS = 4.0;
  MidiNote note;
  note.id = 1;
  note.startS = 0.0;
  note.endS = 0.5;
  note.midiPitch = 60;
  note.velocity = 90;
  score.notes.push_back(note);
  bridge_.send(command::ReplaceScore{score});
  const EditorSnapshot full = bridge_.snapshot();
  ASSERT_TRUE(full.score.has_value());
  EXPECT_FALSE(bridge_.snapshot_since(full.score_revision).score.has_value());
  // Any revision other than the current one counts as moved, here the one just before it.
  EXPECT_TRUE(bridge_.snapshot_since(full.score_revision - 1).score.has_value());
}

TEST_F(Bridge, APoisonedEngineGivesTheDefaultSnapshotAndDropsCommands) {
  bridge_.send(command::SetSynthLevel{0.25f});
  poison(engine_->lock);
  bridge_.send(command::SetSynthLevel{0.5f});  // dropped, without a failure
  // The level was 0.25 before the failure, yet the snapshot shows 0.78: after poisoning, fixed
  // defaults are given and the engine's values are not read.
  const EditorSnapshot s = bridge_.snapshot_since(0);
  EXPECT_EQ(s.title, "Melody Session");
  EXPECT_EQ(s.status, "VST3 Ready");
  EXPECT_EQ(s.preset_id, "qvx-unison-lead");
  EXPECT_EQ(s.transport_tempo, 120.0);
  EXPECT_EQ(s.synth_level, 0.78f);
  EXPECT_EQ(s.sample_rate, 48000u);
  EXPECT_TRUE(s.midi_out_enabled && s.audio_thru_enabled && !s.synth_enabled);
  EXPECT_FALSE(s.score.has_value());
  // A bridge made after the failure still counts its attaches.
  EditorBridge late(engine_, slot_);
  late.attached(false);
  // The engine adds nothing to the count here, so one attach gives exactly 1.
  EXPECT_EQ(late.revision(), 1u);
}

}  // namespace
}  // namespace brisquel::plugin
