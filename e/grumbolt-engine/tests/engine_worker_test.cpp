/*
 * Runs an EngineWorker on its real threads with fake job steps and checks which outcomes reach
 * drain_outcomes. Jobs enter through submit or through a capture that is armed, fed and stopped; a
 * newer job, cancel_job or a new arming ends the one that runs. The cells are shared with the
 * worker: it reads the tempo there and raises the change counter. Since the work is asynchronous,
 * the tests first wait for a counter of the fake or for the busy flag and only then compare.
 */
#include "grumbolt/service/plugin/engine_worker.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/thread_name.h"
#include "fake_job_steps.h"

namespace grumbolt {
namespace {

using testing::eventually;
using testing::FakeSteps;

// Member order matters: the worker is built from cells and fake, so it is declared after them, and
// it is destroyed before them.
struct WorkerFixture : ::testing::Test {
  WorkerCells cells{std::make_shared<std::atomic<float>>(120.0f),
                    std::make_shared<std::atomic<std::uint8_t>>(0),
                    std::make_shared<std::atomic<std::uint64_t>>(0),
                    std::make_shared<std::atomic<std::uint64_t>>(0)};
  FakeSteps fake;
  EngineWorker worker{kWorkerThreadName, cells, fake.steps()};

  std::vector<JobOutcome> drain() {
    std::vector<JobOutcome> out;
    worker.drain_outcomes(out);
    return out;
  }
  // Every outcome delivered until the worker is idle.
  std::vector<JobOutcome> settle() {
    // Draining does not wait, so this relies on an outcome being queued by the time the busy flag
    // clears.
    EXPECT_TRUE(eventually([&] { return !worker.is_busy(); }));
    return drain();
  }
  static std::string title(const JobOutcome& o) {
    const auto* ok = std::get_if<JobSuccess>(&o);
    // The prefix lets one string comparison tell a failure from a success with the same text.
    return ok ? ok->title : "failure: " + std::get<JobFailure>(o).error;
  }
  // One host block of the audio thread: audio and note events into the rings.
  void feed_block(bool with_audio, std::span<const vst3::HostMidiEvent> events) {
    vst3::TransportSnapshot t;
    t.playing = true;
    t.position_valid = true;
    std::array<float, 256> samples{};
    samples.fill(0.25f);
    if (with_audio) worker.audio_capture().write_block(samples, samples, 256, t);
    // The transport is set before the events are recorded, and the 256 frames are counted only
    // after them, so the offsets belong to this block.
    worker.midi_capture().update_transport(t);
    for (const auto& e : events) {
      worker.midi_capture().record_event(e.note_on, e.channel, e.pitch, e.velocity_7bit(), e.offset,
                                         t);
    }
    worker.midi_capture().advance(256, t);
  }
};

TEST_F(WorkerFixture, NewerSubmissionCancelsTheRunningJobAndOnlyItDelivers) {
  worker.submit(BassJob{BassJob::AudioFile{"hold-first.wav"}});
  // Without this wait the second submission could arrive before the first job had started, and no
  // running job would be cancelled.
  ASSERT_TRUE(eventually([&] { return fake.held_running == 1; }));
  worker.submit(BassJob{BassJob::AudioFile{"second.wav"}});
  EXPECT_TRUE(eventually([&] { return fake.held_finished == 1; }));  // its token fired
  const auto outcomes = settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(title(outcomes[0]), "second.wav");
  EXPECT_EQ(std::get<JobSuccess>(outcomes[0]).status, "Imported second.wav (1 notes)");
}

TEST_F(WorkerFixture, CancelWhileRunningClearsBusyAtOnceAndDeliversNothing) {
  worker.submit(BassJob{BassJob::AudioFile{"hold.wav"}});
  ASSERT_TRUE(eventually([&] { return fake.held_running == 1; }));
  const auto before = cells.changes->load();
  worker.cancel_job();
  // There is no wait here on purpose: busy must be false when cancel_job returns, even if the step
  // is still winding down. The wait for held_finished comes afterwards.
  EXPECT_FALSE(worker.is_busy());
  EXPECT_GT(cells.changes->load(), before);
  ASSERT_TRUE(eventually([&] { return fake.held_finished == 1; }));
  // A later job shows the cancelled one sent nothing before it.
  worker.submit(BassJob{BassJob::MidiFile{"after.mid"}});
  const auto outcomes = settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(title(outcomes[0]), "after.mid");
}

TEST_F(WorkerFixture, StoppingACaptureThatReceivedNothingSubmitsNoJob) {
  worker.arm_capture(48000, 120.0, 4, 4);
  EXPECT_TRUE(worker.capture_armed());
  const auto before = cells.changes->load();
  worker.stop_capture();
  EXPECT_FALSE(worker.capture_armed());
  EXPECT_TRUE(settle().empty());
  // Stopping an empty take must still raise the counter although no job follows; only the increase
  // is checked, not its size.
  EXPECT_GT(cells.changes->load(), before);
  EXPECT_EQ(fake.audio_calls + fake.midi_calls, 0);
}

TEST_F(WorkerFixture, CapturedTakeGoesToTheMidiStepOnlyWithoutAudio) {
  // Both events lie inside the first 256-frame block, at offsets 0 and 200.
  const std::array events{vst3::make_note_on(0, 0, 40, 0.7f), vst3::make_note_off(200, 0, 40)};
  struct Case {
    bool audio;
    int audio_calls;
    int midi_calls;
    const char* title;
  };
  // The call counts add up over both cases because the fake is shared. The second case expects
  // midi_calls to stay at 1, which shows that a take with audio added one audio call and no MIDI
  // call.
  for (const Case c :
       {Case{false, 0, 1, "Captured MIDI Bass"}, Case{true, 1, 1, "Captured Bass Take"}}) {
    SCOPED_TRACE(c.title);
    worker.arm_capture(48000, 120.0, 4, 4);
    for (int i = 0; i < 8; ++i)
      feed_block(c.audio, i == 0 ? std::span(events) : std::span(events).first(0));
    worker.stop_capture();
    const auto outcomes = settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(title(outcomes[0]), c.title);
    EXPECT_EQ(fake.audio_calls, c.audio_calls);
    EXPECT_EQ(fake.midi_calls, c.midi_calls);
  }
}

TEST_F(WorkerFixture, DiscardSubmitsNothingAndTheNextArmStartsEmpty) {
  worker.arm_capture(48000, 120.0, 4, 4);
  const std::array events{vst3::make_note_on(0, 0, 40, 0.7f), vst3::make_note_off(100, 0, 40)};
  feed_block(true, events);
  worker.discard_capture();
  EXPECT_FALSE(worker.capture_armed());
  EXPECT_FALSE(worker.is_busy());
  // Nothing is fed after this arming, so material left over from the discarded take would show up
  // as a job when the capture stops.
  worker.arm_capture(48000, 120.0, 4, 4);
  worker.stop_capture();
  EXPECT_TRUE(settle().empty());
  EXPECT_EQ(fake.audio_calls + fake.midi_calls, 0);
}

TEST_F(WorkerFixture, ArmingCancelsTheRunningJob) {
  worker.submit(BassJob{BassJob::AudioFile{"hold.wav"}});
  ASSERT_TRUE(eventually([&] { return fake.held_running == 1; }));
  worker.arm_capture(48000, 120.0, 4, 4);
  EXPECT_FALSE(worker.is_busy());
  ASSERT_TRUE(eventually([&] { return fake.held_finished == 1; }));
  worker.discard_capture();
  worker.submit(BassJob{BassJob::MidiFile{"after.mid"}});
  const auto outcomes = settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(title(outcomes[0]), "after.mid");
}

TEST_F(WorkerFixture, FailingStepDeliversItsText) {
  worker.submit(BassJob{BassJob::AudioFile{"fail.wav"}});
  const auto outcomes = settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(title(outcomes[0]), "failure: Failed to decode 'fail.wav'");
}

TEST_F(WorkerFixture, FullTrackUsesItsOwnTempoClampedElseTheEditorTempo) {
  cells.tempo->store(90.0f);
  struct Case {
    std::optional<float> tempo;
    double used;
  };
  // A track tempo is held within 40..240: 300 becomes 240 and 20 becomes 40. Without one, the 90
  // stored in the tempo cell is used.
  for (const Case c : {Case{300.0f, 240.0}, Case{std::nullopt, 90.0}, Case{20.0f, 40.0}}) {
    worker.submit(BassJob{BassJob::FullTrack{"track.wav", c.tempo}});
    // Only the wait matters here: the step has to run before last_tempo is read.
    settle();
    EXPECT_EQ(fake.last_tempo.load(), c.used);
  }
}

TEST_F(WorkerFixture, ShutdownReturnsWithSeventeenOutcomesUndrained) {
  for (int i = 0; i < 16; ++i) {
    worker.submit(BassJob{BassJob::MidiFile{"take.mid"}});
    // Each job must finish before the next is submitted, because a newer submission would cancel
    // it and fewer than 16 outcomes would pile up.
    ASSERT_TRUE(eventually([&] { return !worker.is_busy(); }));
  }
  worker.submit(BassJob{BassJob::MidiFile{"seventeenth.mid"}});
  // Waits for the step's call count and not for idle: with 16 outcomes undrained, the seventeenth
  // cannot be delivered and the worker stays busy.
  ASSERT_TRUE(eventually([&] { return fake.midi_file_calls == 17; }));
  worker.shutdown();  // must not wait for a drain that never comes
  EXPECT_TRUE(worker.is_busy());
  std::vector<JobOutcome> outcomes;
  worker.drain_outcomes(outcomes);
  EXPECT_EQ(outcomes.size(), 16u);
}

TEST(WorkerThreadNames, LongNamesStayDistinctForTheSystem) {
  const std::string drain = EngineWorker::drain_thread_name(kWorkerThreadName);
  EXPECT_EQ(drain, "grb-plugin-worker-drain");
  const std::string a = base::os_thread_name(kWorkerThreadName);
  const std::string b = base::os_thread_name(drain);
  // Linux allows 15 characters in a thread name. The drain name cut at 15 would be
  // "grb-plugin-work", without the ending that sets it apart, so plain cutting is not enough.
  EXPECT_LE(a.size(), 15u);
  EXPECT_LE(b.size(), 15u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace grumbolt
