// The editor host link: the queue of host edits and its delivery, the generation,
// snapshots and requests against a real engine record, and a poisoned engine lock.

#include "shell/editor/embedded/editor_host_link.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "editor_fakes.h"
#include "tamblin/host_parameters.h"

namespace tamblin::editor {
namespace {

using testing::RecordingHandler;
using Kind = HostEdit::Kind;

// Builds an engine with no worker thread, so no background job can change its state while a test
// looks at it. A request that needs the worker ends in a notice instead.
SharedPluginEngine quiet_engine() {
  PluginEngineServices services;
  services.start_worker = false;
  return make_plugin_engine(kPluginStartRate, std::move(services));
}

// The link is built from the engine and the slot, so both must stay declared before it. The slot
// starts empty: a test that expects recorded calls has to run install_handler first.
struct LinkFixture : ::testing::Test {
  SharedPluginEngine engine = quiet_engine();
  std::shared_ptr<plugin::HandlerSlot> slot = std::make_shared<plugin::HandlerSlot>();
  EditorHostLink link{engine, slot};
  RecordingHandler* handler = new RecordingHandler;  // count 1, ours

  void install_handler() {
    slot->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(handler->handler());
  }
  ~LinkFixture() override {
    // The link outlives this body and still shares the slot, so the slot lets go of the handler
    // before the fixture gives up its own reference.
    slot->handler = {};
    handler->release();
  }
};

// Four edits go in and three calls come out: the second perform takes the place of the first, so
// the host sees only the latest value, between the begin and the end.
TEST_F(LinkFixture, FrameSurfaceModeDeliversOneCoalescedGestureAtTheNextFlush) {
  install_handler();
  link.attached(/*frame_surface=*/true);
  link.begin_edit(5);
  link.perform_edit(5, 0.1f);
  link.perform_edit(5, 0.2f);
  link.end_edit(5);
  EXPECT_TRUE(handler->calls.empty()) << "nothing before the timer";
  link.flush_edits();
  // The handler receives a double, and 0.2f widened to double prints differently from 0.2, so the
  // expected text is formatted from the same widened value.
  EXPECT_EQ(handler->calls, (std::vector<std::string>{
                                "begin 5", fmt::format("perform 5 {}", double{0.2f}), "end 5"}));
  EXPECT_TRUE(link.queued_edits().empty());
}

// A link that was never attached delivers without a flush. Detaching from a frame surface returns
// it to that mode, which is why the end arrives as the second call.
TEST_F(LinkFixture, WindowModeDeliversEveryEditAtOnce) {
  install_handler();
  link.begin_edit(3);
  EXPECT_EQ(handler->calls, std::vector<std::string>{"begin 3"});
  link.attached(true);
  link.detached();
  link.end_edit(3);
  EXPECT_EQ(handler->calls.size(), 2u);
}

TEST_F(LinkFixture, OnlyConsecutivePerformsOfOneParameterCoalesce) {
  link.attached(true);
  link.perform_edit(5, 0.1f);
  link.perform_edit(6, 0.3f);
  // The queue ends with parameter 6 here, so this value becomes a third entry rather than
  // replacing the earlier 0.1 for parameter 5.
  link.perform_edit(5, 0.2f);
  EXPECT_EQ(link.queued_edits().size(), 3u);
}

// The perform sits behind three begins, so evicting simply from the front would lose a begin and
// fail here.
TEST_F(LinkFixture, AFullQueueEvictsItsOldestPerform) {
  link.attached(true);
  link.begin_edit(1);
  link.begin_edit(2);
  link.begin_edit(3);
  link.perform_edit(4, 0.5f);  // position 3
  // Each pass adds one entry, so i is also the position it lands on: a begin at 4, an end at 5,
  // and so on up to the threshold.
  for (std::size_t i = link.queued_edits().size(); i < EditorHostLink::kEvictionThreshold; ++i)
    i % 2 == 0 ? link.begin_edit(7) : link.end_edit(7);
  ASSERT_EQ(link.queued_edits().size(), EditorHostLink::kEvictionThreshold);
  link.begin_edit(9);
  const std::vector<HostEdit> queue = link.queued_edits();
  EXPECT_EQ(queue.size(), EditorHostLink::kEvictionThreshold);
  // With the perform gone from position 3, the begin of parameter 7 has moved there from position
  // 4.
  EXPECT_EQ(queue[3], (HostEdit{Kind::Begin, 7, 0.0}));
  EXPECT_EQ(queue.back(), (HostEdit{Kind::Begin, 9, 0.0}));
  EXPECT_TRUE(std::none_of(queue.begin(), queue.end(),
                           [](const HostEdit& e) { return e.kind == Kind::Perform; }));
}

// With no perform to evict, the bound has to come from dropping whole gestures; one entry above
// the threshold is tolerated.
TEST_F(LinkFixture, EmptyGesturesCannotGrowTheQueueWithoutBound) {
  link.attached(true);
  // Two edits per pass make six times the threshold. The last pass, 12287, uses parameter 12287 %
  // 26 = 15, and the literal 4096 in the final check stands for the threshold.
  for (int i = 0; i < 3 * static_cast<int>(EditorHostLink::kEvictionThreshold); ++i) {
    link.begin_edit(static_cast<std::uint16_t>(i % 26));
    link.end_edit(static_cast<std::uint16_t>(i % 26));
  }
  const std::vector<HostEdit> queue = link.queued_edits();
  EXPECT_LE(queue.size(), EditorHostLink::kEvictionThreshold + 1);
  // The newest gestures are the ones kept, each still a begin followed by its end.
  EXPECT_EQ(queue.back(), (HostEdit{Kind::End, (3 * 4096 - 1) % 26, 0.0}));
}

TEST_F(LinkFixture, WithoutAHandlerTheQueueIsEmptiedAndNothingIsCalled) {
  link.attached(true);
  link.begin_edit(2);
  link.perform_edit(2, 0.4f);
  link.flush_edits();
  EXPECT_TRUE(link.queued_edits().empty());
  // A handler that arrives late must not receive the edits of the earlier flush, so the second
  // flush has nothing to deliver.
  install_handler();
  link.flush_edits();
  EXPECT_TRUE(handler->calls.empty());
}

TEST_F(LinkFixture, APoisonedHandlerSlotDropsTheRest) {
  install_handler();
  link.attached(true);
  link.begin_edit(2);
  // An exception leaving with_lock poisons the slot's lock. The begin queued before it is then
  // discarded by the flush, although a handler is installed.
  EXPECT_THROW(slot->lock.with_lock([] { throw std::runtime_error("host failed"); }),
               std::runtime_error);
  link.flush_edits();
  EXPECT_TRUE(handler->calls.empty());
  EXPECT_TRUE(link.queued_edits().empty());
}

TEST_F(LinkFixture, TheGenerationMovesWithEveryAttachAndEveryEngineChange) {
  const std::uint64_t start = link.revision();
  link.attached(false);
  EXPECT_EQ(link.revision(), start + 1);
  link.attached(true);
  EXPECT_EQ(link.revision(), start + 2);
  link.perform_edit(0, 0.25f);  // master volume: an engine change
  // An attach counts exactly one step in either mode, but an engine change is only required to
  // move the generation forward, hence the looser comparison.
  EXPECT_GT(link.revision(), start + 2);
  EXPECT_EQ(link.snapshot().revision, link.revision());
}

TEST_F(LinkFixture, PerformsReachTheEngineAtOnce) {
  link.perform_edit(0, 0.25f);
  // The edit carries the host's normalised value: 0.25 becomes a master volume of 0.5. No flush is
  // needed, as only the word to the host is ever queued.
  EXPECT_FLOAT_EQ(link.snapshot().session.masterVolume, 0.5f);
}

TEST_F(LinkFixture, RequestsAreCarriedOutUnderTheEngineLock) {
  PracticeSession session;
  session.audioMetadata = AudioMetadata{};
  session.audioMetadata->durationMs = 60'000;
  // The seek below needs a song length to be limited by: 90,000 ms comes back as 60,000.
  engine->lock.with_lock([&] { engine->state.install_session(session); });

  link.send(request::Seek{90'000});
  EXPECT_EQ(link.snapshot().session.playerState.positionMs, 60'000u) << "limited to the song";
  link.send(request::SetLoop{{1'000, 5'000, true}});
  EXPECT_EQ(link.snapshot().session.loopRegion, (LoopRegion{1'000, 5'000, true}));
  link.send(request::ClearLoop{});
  EXPECT_FALSE(link.snapshot().session.loopRegion);
  link.send(request::ApplyMixPreset{7});
  EXPECT_TRUE(link.snapshot().session.stem_state(StemKind::Vocals).soloed);
  link.send(request::OpenAudio{"song.mp3"});
  EXPECT_EQ(link.snapshot().notice.kind, EngineNotice::Kind::WorkerOffline)
      << "no worker in this engine";
  link.send(request::DismissNotice{});
  EXPECT_EQ(link.snapshot().notice.kind, EngineNotice::Kind::None);
}

TEST_F(LinkFixture, ASnapshotCopiesWhatTheEditorShows) {
  const EditorSnapshot snapshot = link.snapshot();
  EXPECT_EQ(snapshot.sample_rate, kPluginStartRate);
  EXPECT_TRUE(snapshot.job_idle());
  EXPECT_FALSE(snapshot.progress);
  EXPECT_EQ(snapshot.phase, EnginePhase::Ready);
  // The rate is changed on the engine itself, past the link, to show that the next snapshot reads
  // the engine afresh.
  engine->lock.with_lock([&] { engine->state.set_host_sample_rate(44'100); });
  EXPECT_EQ(link.snapshot().sample_rate, 44'100u);
}

TEST_F(LinkFixture, APoisonedEngineGivesTheDefaultSnapshotAndDropsRequests) {
  // Moves the volume to 0.5 first, so that the 1.0 read after the poisoning can only be the
  // default and not the engine's last state.
  link.perform_edit(0, 0.25f);
  EXPECT_THROW(engine->lock.with_lock([] { throw std::runtime_error("engine failed"); }),
               std::runtime_error);
  const EditorSnapshot snapshot = link.snapshot();
  EXPECT_FLOAT_EQ(snapshot.session.masterVolume, 1.0f);
  EXPECT_EQ(snapshot.sample_rate, kPluginStartRate);
  EXPECT_EQ(snapshot.notice.kind, EngineNotice::Kind::None);
  EXPECT_EQ(snapshot.revision, link.revision()) << "an idle editor stays idle";
  link.send(request::Stop{});  // dropped, no failure
  // Frame-surface mode keeps the next edit in the queue, where it can be counted without a
  // handler.
  link.attached(true);
  link.perform_edit(1, 0.5f);  // the host still hears of it
  EXPECT_EQ(link.queued_edits().size(), 1u);

  // A link made after the poisoning starts from a counter of its own.
  EditorHostLink late(engine, slot);
  EXPECT_EQ(late.revision(), 0u);
}

}  // namespace
}  // namespace tamblin::editor
