// The editor's word to the host that the saved state changed: one setDirty(true) per
// mark on a handler that offers IComponentHandler2, nothing for one that does not,
// and a mark that waits while the host has set no handler.

#include "vst3/abi/host_dirty_mark.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/plugin_fakes.h"
#include "vst3/abi/editor_edit_road.h"

namespace vst3::abi {
namespace {

using plugin_fakes::CountingHandler;
using plugin_fakes::DirtyRecordingHandler;

class DirtyMark : public ::testing::Test {
 protected:
  void TearDown() override {
    slot_.lock.with_lock_even_if_poisoned([&] { slot_.handler.reset(); });
    recorder_->release();
  }
  void install_recorder() {
    slot_.handler = ComPtr<IComponentHandler>::share(recorder_->handler());
  }

  ComponentHandlerSlot slot_;
  HostDirtyMark mark_;
  DirtyRecordingHandler* recorder_ = new DirtyRecordingHandler;
};

TEST_F(DirtyMark, EachMarkReachesTheHostOnceAsSetDirtyTrue) {
  install_recorder();
  mark_.deliver(slot_);
  EXPECT_TRUE(recorder_->dirty.empty()) << "nothing was marked";

  mark_.mark();
  mark_.mark();  // two changes before one delivery tell the host once
  EXPECT_TRUE(mark_.pending());
  mark_.deliver(slot_);
  EXPECT_EQ(recorder_->dirty, std::vector<bool>{true});
  EXPECT_FALSE(mark_.pending());

  mark_.deliver(slot_);
  EXPECT_EQ(recorder_->dirty.size(), 1u);
  mark_.mark();
  mark_.deliver(slot_);
  EXPECT_EQ(recorder_->dirty, (std::vector<bool>{true, true}));
  EXPECT_EQ(recorder_->reference_count(), 2) << "the extension's reference was given back";
}

TEST_F(DirtyMark, AMarkWaitsForTheHostsHandler) {
  mark_.mark();
  mark_.deliver(slot_);
  EXPECT_TRUE(mark_.pending());
  install_recorder();
  mark_.deliver(slot_);
  EXPECT_EQ(recorder_->dirty, std::vector<bool>{true});
}

TEST_F(DirtyMark, AHandlerWithoutTheExtensionHearsNothingAndSpendsTheMark) {
  auto* plain = new CountingHandler;
  EXPECT_EQ(tell_host_dirty(*plain->handler()), kNoInterface);
  slot_.handler = ComPtr<IComponentHandler>::share(plain->handler());
  mark_.mark();
  mark_.deliver(slot_);
  EXPECT_FALSE(mark_.pending());
  EXPECT_TRUE(plain->edits.empty());
  slot_.handler.reset();
  EXPECT_EQ(plain->reference_count(), 1);
  plain->release();
}

TEST_F(DirtyMark, TheRoadTellsTheHostOnceForAFramesCommands) {
  auto slot = std::make_shared<ComponentHandlerSlot>();
  slot->handler = ComPtr<IComponentHandler>::share(recorder_->handler());
  EditorEditRoad road(slot, {16, HostEditRules::Overflow::DropNewest, false, 16});
  road.saved_state_changed_in_frame();
  road.saved_state_changed_in_frame();  // one gesture carried out as two commands
  EXPECT_TRUE(recorder_->dirty.empty()) << "the word waits for the frame's end";
  road.commands_done();
  EXPECT_EQ(recorder_->dirty, std::vector<bool>{true});
  road.commands_done();
  EXPECT_EQ(recorder_->dirty.size(), 1u) << "a frame without a change says nothing";

  road.attached(true);  // a frame surface: the word waits for the host's flush
  road.saved_state_changed_in_frame();
  road.commands_done();
  EXPECT_EQ(recorder_->dirty.size(), 1u);
  road.flush();
  EXPECT_EQ(recorder_->dirty, (std::vector<bool>{true, true}));
  slot->lock.with_lock_even_if_poisoned([&] { slot->handler.reset(); });
}

}  // namespace
}  // namespace vst3::abi
