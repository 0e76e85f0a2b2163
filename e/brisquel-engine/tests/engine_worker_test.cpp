// The job and drain threads: which results arrive, cancellation, capture
// finalising, the full result channel, dropping the engine mid-job and threads
// that fail to start.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/thread_name.h"
#include "engine_fixture.h"
#include "testing/allocation_counter.h"
#include "testing/thread_watch.h"

namespace brisquel {
namespace {

using testing::Block;
using testing::BodyControl;
using testing::parts_with;
using testing::wait_until;

// Gathers results over repeated drains, because they arrive from another thread at their own pace.
// If the wait gives up, EXPECT_TRUE records the failure but still returns what came in, so callers
// assert the size before indexing. One drain can hand over several messages, so the result may be
// longer than count.
std::vector<EngineMessage> drain_until(WorkerHandle& w, std::size_t count) {
  std::vector<EngineMessage> all;
  EXPECT_TRUE(wait_until([&] {
    for (EngineMessage& m : w.drain_messages()) all.push_back(std::move(m));
    return all.size() >= count;
  }));
  return all;
}

TEST(ThreadedMelodyWorker, OfTwoQuickSubmitsOnlyTheSecondAnswers) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::TranscribeAudioFile{"/songs/first.wav"});
  // The first job must be inside its body before the second submit. Otherwise it could be replaced
  // while still queued, which is a different case.
  ASSERT_TRUE(wait_until([&] { return c->started.load() == 1; }));
  e.apply_command(command::TranscribeAudioFile{"/songs/second.wav"});
  c->release = true;
  // A single take without a wait follows, so the test relies on the result being in the channel
  // before busy clears.
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
  e.take_messages();
  EXPECT_EQ(e.title(), "second");
  EXPECT_EQ(e.status(), "Imported second (3 notes)");
  // A late answer from the first job would turn up here.
  EXPECT_TRUE(e.worker().drain_messages().empty());
}

TEST(ThreadedMelodyWorker, CancellingMidJobIsSilentAndClearsBusyAtOnce) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::TranscribeAudioFile{"/songs/a.wav"});
  ASSERT_TRUE(wait_until([&] { return c->started.load() == 1; }));
  e.apply_command(command::CancelJob{});
  // Checked without a wait: the cancel itself must clear busy, whether or not the body has noticed
  // its token yet.
  EXPECT_FALSE(e.worker().busy());
  EXPECT_FALSE(e.job_text().has_value());
  // The body sees the token on its own thread, so this needs a wait.
  ASSERT_TRUE(wait_until([&] { return c->saw_cancel.load() == 1; }));
  // The job thread has moved on once it takes the next job.
  c->slow = false;
  // This job doubles as a barrier. Had the cancelled job left a message, the drain below would
  // show an extra entry or the wrong title.
  e.apply_command(command::TranscribeAudioFile{"/songs/b.wav"});
  std::vector<EngineMessage> got = drain_until(e.worker(), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(*std::get<ResultMessage>(got[0]).title, "b");
}

// No block runs between start and stop, so the take is empty: no body may start and no message may
// be left, yet busy must still clear.
TEST(ThreadedMelodyWorker, AnEmptyStopClearsBusyInOnePass) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  e.apply_command(command::StopCapture{});
  // The drain thread may clear busy before this thread looks, so only the end is checked.
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
  EXPECT_EQ(c->started.load(), 0);
  EXPECT_TRUE(e.worker().drain_messages().empty());
}

TEST(ThreadedMelodyWorker, CapturedMidiWinsOverCapturedAudio) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  Block b(480, 0.3f);
  b.midi_in = {vst3::make_note_on(0, 0, 62, 0.7f)};
  b.run(e);
  Block off(480, 0.3f);
  off.midi_in = {vst3::make_note_off(100, 0, 62)};
  off.run(e);
  // Both the on and the off must be counted before the stop, since the pair makes up the one note
  // named in the status.
  ASSERT_TRUE(wait_until([&] { return e.snapshot_full().captured_midi_events == 2; }));
  e.apply_command(command::StopCapture{});
  // Results enter the engine's record when take_messages runs, so the poll has to call it on each
  // try rather than watch score() alone.
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(e.status(), "Captured 1 MIDI notes");
  EXPECT_EQ(e.title(), "Captured Melody");
}

TEST(ThreadedMelodyWorker, CapturedAudioIsTranscribed) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  Block b(4800, 0.3f);
  b.transport.playing = true;  // a take holds only what the host played
  b.run(e);
  ASSERT_TRUE(wait_until([&] { return e.snapshot_full().captured_seconds > 0.0; }));
  e.apply_command(command::StopCapture{});
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  // The wording tells the roads apart: a take without MIDI events ends as "Transcribed", one with
  // them as "Captured ... MIDI notes".
  EXPECT_EQ(e.status(), "Transcribed 2 notes");
}

TEST(ThreadedMelodyWorker, ACaptureArmedWhileStoppedStartsWhereTheHostPlays) {
  // Armed at beat 3 with the host stopped, then played from beat 8: the notes
  // belong at beat 8 on, and the wait before play is not part of the take.
  auto c = std::make_shared<BodyControl>();
  // Written by the body on the job thread and read here, hence an atomic. Shared ownership keeps
  // it alive for as long as the body's lambda exists.
  auto taken = std::make_shared<std::atomic<std::size_t>>(0);
  EngineParts parts = parts_with(c);
  // Replaces just the captured-audio body, to look at the take before handing on to the shared
  // control, which still supplies the notes.
  parts.bodies.captured_audio = [c, taken](const vst3::CapturedAudio& take,
                                           const pcm::CancelToken& t, vst3::JobProgress&) {
    taken->store(take.samples.size());
    return c->run(2, t);
  };
  MelodyEngine e(48000, std::move(parts));
  e.apply_command(command::StartCapture{});
  Block b(4800, 0.3f);
  b.transport.position = 3.0;
  b.transport.position_valid = true;
  // Three stopped blocks are 14400 frames. Had they been kept, the take would hold 19200 samples
  // instead of 4800.
  for (int i = 0; i < 3; ++i) b.run(e);
  EXPECT_EQ(e.snapshot_full().captured_seconds, 0.0);
  b.transport.playing = true;
  b.transport.position = 8.0;
  b.run(e);
  ASSERT_TRUE(wait_until([&] { return e.snapshot_full().captured_seconds > 0.0; }));
  e.apply_command(command::StopCapture{});
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  // The origin is the position of the first playing block, not beat 3, where the capture was
  // armed.
  EXPECT_EQ(e.origin_beats(), 8.0);
  EXPECT_EQ(taken->load(), 4800u);
}

TEST(ThreadedMelodyWorker, ACaptureFromTheSessionStartIsNotShiftedByPreRollBlocks) {
  // Armed at 0 while stopped; the host plays two blocks standing at position 0
  // (latency pre-roll) before rolling from 0. The take must begin at timeline
  // 0, so the frames played before the roll are not part of it.
  constexpr double kBeat = 1.0 / 24000.0;  // beats a frame at 120 BPM, 48 kHz
  auto c = std::make_shared<BodyControl>();
  // Stays -1 if the body never runs and becomes -2 if it finds no loud sample, so a failure shows
  // which of the two happened.
  auto first_loud = std::make_shared<std::atomic<std::ptrdiff_t>>(-1);
  auto origin = std::make_shared<std::atomic<double>>(-1.0);
  EngineParts parts = parts_with(c);
  parts.bodies.captured_audio = [c, first_loud, origin](const vst3::CapturedAudio& take,
                                                        const pcm::CancelToken& t,
                                                        vst3::JobProgress&) {
    const auto loud =
        std::find_if(take.samples.begin(), take.samples.end(), [](float v) { return v > 0.5f; });
    first_loud->store(loud == take.samples.end() ? -2 : loud - take.samples.begin());
    origin->store(take.origin);
    return c->run(2, t);
  };
  MelodyEngine e(48000, std::move(parts));
  e.apply_command(command::StartCapture{});
  Block b(1024, 0.0f);
  b.run(e);  // stopped
  b.transport.playing = true;
  b.transport.position_valid = true;
  b.transport.position = 0.0;
  b.run(e);
  b.run(e);  // pre-roll: two blocks at position 0
  // Rolling from 0: the sound starts at timeline frame 1500.
  for (int k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < 1024; ++i) {
      // Frame 1500 falls in the second rolling block (k = 1), at index 1500 - 1024 = 476.
      b.in_left[i] = b.in_right[i] = (k * 1024 + static_cast<int>(i)) >= 1500 ? 0.8f : 0.0f;
    }
    b.transport.position = k * 1024 * kBeat;
    b.run(e);
  }
  // The four rolling blocks alone are 4096 / 48000 = 0.085 s, so passing 0.1 s needs pre-roll
  // frames in the running count; all six blocks make 0.128 s. The pre-roll is therefore counted
  // while capturing and is gone by the time the body gets the take.
  ASSERT_TRUE(wait_until([&] { return e.snapshot_full().captured_seconds > 0.1; }));
  e.apply_command(command::StopCapture{});
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(origin->load(), 0.0);
  // With the two pre-roll blocks left in, the index would be 2048 + 1500 = 3548.
  EXPECT_EQ(first_loud->load(), 1500);
}

TEST(ThreadedMelodyWorker, ASeventeenthUnreadResultWaits) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  WorkerHandle& w = e.worker();
  for (int i = 0; i < 16; ++i) {
    w.submit_job(TranscriptionJob{{}, MidiFileJob{"/m.mid"}});
    // Each job must finish before the next submit, because a new submit replaces a running job and
    // its result would not fill a place in the channel.
    ASSERT_TRUE(wait_until([&] { return !w.busy(); })) << i;
  }
  w.submit_job(TranscriptionJob{{}, MidiFileJob{"/m.mid"}});
  // This proves that the seventeenth body has begun, not that it has reached its send; the
  // blocked-thread wait below covers that.
  ASSERT_TRUE(wait_until([&] { return c->started.load() == 17; }));
  // The event: the worker thread, done with the body, blocks in its send.
  const auto worker =
      testing_support::wait_for_threads_named(base::os_thread_name("brq-plugin-worker"));
  // Exactly one match is needed, so no other engine's worker may be alive in the process at this
  // point.
  ASSERT_EQ(worker.size(), 1u);
  ASSERT_TRUE(testing_support::wait_until_blocked(worker[0]));
  EXPECT_TRUE(w.busy());  // waiting to send
  const std::size_t first = w.drain_messages().size();
  // Draining makes room, so the blocked send may complete while the drain is still going. The
  // seventeenth result then comes in the same call or in a later one, and both are accepted.
  EXPECT_GE(first, 16u);
  if (first == 16) {
    EXPECT_EQ(drain_until(w, 1).size(), 1u);
  }
  EXPECT_TRUE(wait_until([&] { return !w.busy(); }));
}

// The inner scope ends while the body is still running, so the engine's destructor has to cancel
// the job and wait for it.
TEST(ThreadedMelodyWorker, DroppingMidJobReturnsOnceTheTokenIsSeen) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  {
    MelodyEngine e(48000, parts_with(c));
    e.apply_command(command::TranscribeAudioFile{"/songs/long.wav"});
    ASSERT_TRUE(wait_until([&] { return c->started.load() == 1; }));
  }
  // Read without a wait: the body must have seen the token before the destructor returned.
  EXPECT_EQ(c->saw_cancel.load(), 1);
}

TEST(ThreadedMelodyWorker, DroppingWhileTheJobThreadWaitsOnAFullChannelReturns) {
  auto c = std::make_shared<BodyControl>();
  {
    MelodyEngine e(48000, parts_with(c));
    WorkerHandle& w = e.worker();
    for (int i = 0; i < 17; ++i) {
      w.submit_job(TranscriptionJob{{}, MidiFileJob{"/m.mid"}});
      // For the seventeenth job busy cannot clear, as its result finds the channel full. The
      // second condition lets the loop end there.
      ASSERT_TRUE(wait_until([&] { return !w.busy() || c->started.load() == 17; }));
    }
    ASSERT_TRUE(wait_until([&] { return c->started.load() == 17; }));
  }
  // Reaching this line is the check, because a destructor stuck on the blocked send would never
  // get here.
  SUCCEED();
}

// An exception that escaped a thread's function would terminate the process, so the worker has to
// catch it and pass its text on as a message.
TEST(ThreadedMelodyWorker, AThrowingBodyBecomesANotice) {
  auto c = std::make_shared<BodyControl>();
  c->raise = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::ImportMidiFile{"/x.mid"});
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.notice().has_value();
  }));
  EXPECT_EQ(*e.notice(), "decoder exploded");
  EXPECT_FALSE(e.score().has_value());
  EXPECT_FALSE(e.job_text().has_value());
}

// Covers either thread missing, for a file job and for a stopped capture. Each case must leave one
// notice and no stuck busy flag.
TEST(ThreadedMelodyWorker, AJobThreadThatFailedToStartLeavesBusyClearAndSaysSoOnce) {
  const struct {
    const char* missing;
    bool capture;  // a stopped capture instead of a file job
  } cases[] = {
      {"brq-plugin-worker", false}, {"brq-plugin-worker", true}, {"brq-plugin-worker-drain", true}};
  for (const auto& k : cases) {
    auto c = std::make_shared<BodyControl>();
    EngineParts parts = parts_with(c);
    const ThreadStarter real = default_thread_starter();
    const std::string missing = k.missing;
    // An empty optional stands for a thread that could not be created. Other names go to the real
    // starter, so one thread is missing at a time.
    parts.thread_starter = [real, missing](std::string name, std::function<void()> body) {
      if (name == missing) return std::optional<std::thread>{};
      return real(std::move(name), std::move(body));
    };
    MelodyEngine e(48000, std::move(parts));
    if (k.capture) {
      e.apply_command(command::StartCapture{});
      Block b(480, 0.3f);
      b.run(e);
      e.apply_command(command::StopCapture{});
    } else {
      e.apply_command(command::TranscribeAudioFile{"/a.wav"});
    }
    // No wait here: with a thread missing, busy must be clear as soon as the command returns.
    EXPECT_FALSE(e.worker().busy()) << k.missing;
    std::vector<EngineMessage> got = drain_until(e.worker(), 1);
    ASSERT_EQ(got.size(), 1u) << k.missing;
    EXPECT_EQ(std::get<NoticeMessage>(got[0]).text, "The background worker could not be started.");
    EXPECT_TRUE(e.worker().drain_messages().empty());
    EXPECT_FALSE(e.worker().busy());
  }
}

TEST(ThreadedMelodyWorker, ThreadsAreNamedApart) {
  std::set<std::string> names;
  std::mutex m;
  EngineParts parts;
  const ThreadStarter real = default_thread_starter();
  // Captures names and m by reference, which holds because the engine below is destroyed in its
  // own block before either goes away.
  parts.thread_starter = [&, real](std::string name, std::function<void()> body) {
    {
      std::lock_guard lock(m);
      names.insert(name);
    }
    return real(std::move(name), std::move(body));
  };
  { MelodyEngine e(48000, std::move(parts)); }
  EXPECT_EQ(names, (std::set<std::string>{"brq-plugin-worker", "brq-plugin-worker-drain"}));
  // The two names share their first 17 characters. On Linux a thread name keeps 15, so plain
  // cutting would make them equal; os_thread_name has to keep them apart.
  EXPECT_NE(base::os_thread_name("brq-plugin-worker"),
            base::os_thread_name("brq-plugin-worker-drain"));
}

TEST(ThreadedMelodyWorker, ACaptureArmedFromTheBlockCancelsTheRunningJobOnTheDrainThread) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::TranscribeAudioFile{"/songs/a.wav"});
  ASSERT_TRUE(wait_until([&] { return c->started.load() == 1; }));
  // Puts a notice straight into the result channel, so that the arming below has an old one to
  // clear.
  ASSERT_TRUE(e.worker().shared().results.send(NoticeMessage{"an old failure"}));
  e.take_messages();
  ASSERT_TRUE(e.notice().has_value());
  {
    // On the audio thread: no new token, no waiting lock, nothing freed.
    testing_support::AllocationCounter counter;
    e.set_parameter_from_block(1, 1.0f);
    // Both counters are read before the EXPECT lines, so that nothing the test macros allocate is
    // counted.
    const std::size_t allocations = counter.allocations();
    const std::size_t frees = counter.frees();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
  }
  EXPECT_EQ(e.get_parameter(1), 1.0f);
  // The notice must be gone at once, while the cancel of the running job follows on the other
  // thread and is waited for.
  EXPECT_FALSE(e.snapshot_full().notice.has_value());
  ASSERT_TRUE(wait_until([&] { return c->saw_cancel.load() == 1; }));
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
  c->slow = false;
  Block b(4800, 0.2f);
  b.transport.playing = true;  // a take holds only what the host played
  // Blocks are repeated until some sound is counted, so the test does not depend on which block
  // first enters the take.
  ASSERT_TRUE(wait_until([&] {
    b.run(e);
    return e.snapshot_full().captured_seconds > 0.0;
  }));
  e.set_parameter_from_block(1, 0.0f);
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(e.status(), "Transcribed 2 notes");
}

// The three commands follow each other without a wait, so the drain thread may see them all in one
// wake. The cancel must then end the first capture without wiping the second.
TEST(ThreadedMelodyWorker, CancelThenStartBeforeTheDrainWakesStillAccumulates) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  e.apply_command(command::CancelCapture{});
  e.apply_command(command::StartCapture{});
  Block b(4800, 0.2f);
  b.transport.playing = true;  // a take holds only what the host played
  b.run(e);
  // The stop comes straight after the block with no wait for captured_seconds, so finalising has
  // to include the frames that block left behind.
  e.apply_command(command::StopCapture{});
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(e.status(), "Transcribed 2 notes");
}

}  // namespace
}  // namespace brisquel
