#include "dovrel/service/engine_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "base/thread_name.h"
#include "testing/thread_watch.h"

namespace dovrel {
namespace {

using namespace std::chrono_literals;

// Conversions that count their runs and, when asked, hold until released (like a
// conversion between two polls of its token), so a test can act while a job runs.
struct SlowConversions {
  std::atomic<int> audio_runs{0}, midi_runs{0}, file_runs{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> empty{false};  // the transcription finds no note

  std::expected<Project, std::string> wait(const pcm::CancelToken* token) {
    entered = true;
    while (hold) std::this_thread::sleep_for(1ms);
    if (token && token->is_cancelled()) return std::unexpected(std::string("Operation cancelled."));
    Project p("Converted");
    if (!empty) p.push_note({0, 0, 480, 60, 90, Hand::Right, std::nullopt});
    return p;
  }
  WorkerConversions make() {
    WorkerConversions c;
    c.captured_audio = [this](const AudioTake&, std::uint8_t, float, const pcm::CancelToken& t,
                              vst3::JobProgress&) {
      ++audio_runs;
      return wait(&t);
    };
    c.captured_midi = [this](const MidiTake& take, std::uint8_t) {
      ++midi_runs;
      EXPECT_FALSE(take.notes.empty());
      return wait(nullptr);
    };
    c.audio_file = [this](const std::filesystem::path&, std::uint8_t, float, std::optional<float>,
                          const pcm::CancelToken& t, vst3::JobProgress&) {
      ++file_runs;
      return wait(&t);
    };
    c.midi_file = [this](const std::filesystem::path&) {
      ++file_runs;
      return wait(nullptr);
    };
    return c;
  }
};

struct Rig {
  std::atomic<std::uint64_t> changes{0};
  std::atomic<std::uint8_t> split{60};
  std::atomic<float> sensitivity{0.5f};
  std::atomic<std::uint64_t> revision{0};
  SlowConversions slow;
  std::unique_ptr<EngineWorker> worker;

  explicit Rig(EngineWorker::ThreadStarter start = {}) {
    worker = EngineWorker::spawn(changes, {&split, &sensitivity, &revision}, slow.make(),
                                 std::move(start));
  }
  // The event that the capture drain thread has gone round its wait twice since this
  // call, so one whole round began after it: it has seen the take started and collected
  // the blocks written before, whatever the machine's load.
  void drain_went_round() {
    const auto drain =
        testing_support::wait_for_threads_named(base::os_thread_name(kDrainThreadName));
    ASSERT_EQ(drain.size(), 1u);
    const std::optional<std::uint64_t> since = testing_support::sleeps_of(drain[0]);
    ASSERT_TRUE(since);
    ASSERT_TRUE(testing_support::wait_until_slept(drain[0], *since, 2));
  }
  // The event that the worker thread is blocked (in a wait for room to send).
  void worker_blocked() {
    const auto worker =
        testing_support::wait_for_threads_named(base::os_thread_name(kWorkerThreadName));
    ASSERT_EQ(worker.size(), 1u);
    ASSERT_TRUE(testing_support::wait_until_blocked(worker[0]));
  }
  // Every result once `done` holds of the worker's counts and it is no longer busy: the
  // worker clears its busy mark only after it sent its result, so a result of an
  // earlier job would be among them.
  std::vector<WorkerResult> results_once(const std::function<bool()>& done) {
    std::vector<WorkerResult> all;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!(done() && !worker->busy()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done() && !worker->busy());
    for (auto& r : worker->drain_results()) all.push_back(std::move(r));
    return all;
  }
  std::vector<WorkerResult> results_within(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<WorkerResult> all;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (all.size() < count && std::chrono::steady_clock::now() < end) {
      for (auto& r : worker->drain_results()) all.push_back(std::move(r));
      std::this_thread::sleep_for(1ms);
    }
    return all;
  }
};

WorkerJob file_job(const char* path) {
  WorkerJob job;
  job.kind = WorkerJob::Kind::AudioFile;
  job.path = path;
  return job;
}

TEST(EngineWorker, ASecondSubmitSupersedesAndCancelDropsTheRunningResult) {
  Rig rig;
  rig.slow.hold = true;
  rig.worker->submit(file_job("first.wav"));
  while (!rig.slow.entered) std::this_thread::sleep_for(1ms);
  // The first runs and is held; the second waits in the slot, then a third replaces it.
  rig.worker->submit(file_job("second.wav"));
  rig.worker->submit(file_job("third.wav"));
  rig.slow.hold = false;
  auto results = rig.results_within(1, 5s);
  ASSERT_EQ(results.size(), 1u);
  const auto* done = std::get_if<WorkerResult::Transcribed>(&results[0].value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->status, "Imported Converted (1 notes)");
  EXPECT_EQ(rig.slow.file_runs, 2);  // first (cancelled) and third; second never ran
  EXPECT_FALSE(rig.worker->busy());
  EXPECT_NE(rig.worker->shared().preview.take(), nullptr);

  rig.slow.entered = false;
  rig.slow.hold = true;
  rig.worker->submit(file_job("fourth.wav"));
  while (!rig.slow.entered) std::this_thread::sleep_for(1ms);
  rig.worker->cancel();
  EXPECT_FALSE(rig.worker->busy());
  rig.slow.hold = false;
  // A fence: the job after the cancelled one. Its result is the only one.
  rig.worker->submit(file_job("fifth.wav"));
  EXPECT_EQ(rig.results_once([&] { return rig.slow.file_runs == 4; }).size(), 1u);
}

TEST(EngineWorker, ATakeWithAudioAndMidiBecomesAMidiJob) {
  Rig rig;
  rig.worker->start_take(48000, 120.0, 4, 4);
  vst3::TransportSnapshot transport;
  std::vector<float> block(480, 0.2f);
  auto& s = rig.worker->shared();
  for (int b = 0; b < 20; ++b) {
    s.midi_capture.update_transport(transport);
    if (b == 1) s.midi_capture.record_event(true, 0, 60, 100, 0, transport);
    if (b == 15) s.midi_capture.record_event(false, 0, 60, 0, 0, transport);
    s.audio_capture.write_block(block, block, 480, transport);
    s.midi_capture.advance(480, transport);
  }
  ASSERT_NO_FATAL_FAILURE(rig.drain_went_round());
  rig.worker->finish_take();
  auto results = rig.results_within(1, 5s);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(rig.slow.midi_runs, 1);
  EXPECT_EQ(rig.slow.audio_runs, 0);
  const auto* done = std::get_if<WorkerResult::Transcribed>(&results[0].value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->status, "Captured 1 MIDI keyboard notes");
}

// An audio take or file in which nothing was found says so instead of a count.
TEST(EngineWorker, AudioWithoutNotesSaysSo) {
  Rig rig;
  rig.slow.empty = true;
  rig.worker->submit(file_job("quiet.wav"));
  auto results = rig.results_within(1, 5s);
  ASSERT_EQ(results.size(), 1u);
  const auto* file = std::get_if<WorkerResult::Transcribed>(&results[0].value);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->status, "No clear keyboard notes were found.");

  rig.worker->start_take(48000, 120.0, 4, 4);
  vst3::TransportSnapshot transport;
  transport.playing = true;
  std::vector<float> block(480, 0.2f);
  for (int b = 0; b < 20; ++b)
    rig.worker->shared().audio_capture.write_block(block, block, 480, transport);
  ASSERT_NO_FATAL_FAILURE(rig.drain_went_round());
  rig.worker->finish_take();
  results = rig.results_within(1, 5s);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(rig.slow.audio_runs, 1);
  const auto* take = std::get_if<WorkerResult::Transcribed>(&results[0].value);
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->status, "No clear keyboard notes were found.");
}

// The project of a take begins on the host's bar line before the take, so its origin
// (the host position of its tick 0) is that bar line, not the take's first sample.
TEST(EngineWorker, ATakesProjectStartsOnTheHostsBarLine) {
  struct Case {
    WorkerJob::Kind kind;
    double origin;
    std::uint16_t num, den;
    double project_origin;
  };
  const Case cases[] = {{WorkerJob::Kind::CapturedAudio, 5.0, 4, 4, 4.0},
                        {WorkerJob::Kind::CapturedAudio, 0.0, 4, 4, 0.0},
                        {WorkerJob::Kind::CapturedMidi, 7.5, 3, 4, 6.0},
                        {WorkerJob::Kind::CapturedMidi, 12.0, 4, 4, 12.0}};
  for (const Case& c : cases) {
    Rig rig;
    WorkerJob job;
    job.kind = c.kind;
    job.audio = {.samples = std::vector<float>(480, 0.1f),
                 .rate = 48000,
                 .numerator = c.num,
                 .denominator = c.den,
                 .origin_beats = c.origin};
    job.midi = {.notes = {{0.0, 1.0, 60, 90}},
                .numerator = c.num,
                .denominator = c.den,
                .origin_beats = c.origin};
    rig.worker->submit(std::move(job));
    auto results = rig.results_within(1, 5s);
    ASSERT_EQ(results.size(), 1u);
    const auto* done = std::get_if<WorkerResult::Transcribed>(&results[0].value);
    ASSERT_NE(done, nullptr);
    EXPECT_DOUBLE_EQ(done->origin_beats, c.project_origin) << c.origin;
  }
}

TEST(EngineWorker, AnAbortedTakeIsForgotten) {
  Rig rig;
  auto& s = rig.worker->shared();
  vst3::TransportSnapshot transport;
  std::vector<float> block(480, 0.2f);
  rig.worker->start_take(48000, 120.0, 4, 4);
  s.audio_capture.write_block(block, block, 480, transport);
  ASSERT_NO_FATAL_FAILURE(rig.drain_went_round());  // the block is in the drain's take
  rig.worker->abort_take();
  rig.worker->start_take(48000, 120.0, 4, 4);
  rig.worker->finish_take();  // nothing new was captured
  // The finish marks the worker busy; the drain clears the mark once it ended the empty
  // take without a job, so no result can follow.
  EXPECT_TRUE(rig.results_once([] { return true; }).empty());
  EXPECT_EQ(rig.slow.audio_runs, 0);
  EXPECT_FALSE(rig.worker->busy());
}

TEST(EngineWorker, ANewTakeCancelsTheRunningJob) {
  Rig rig;
  rig.slow.hold = true;
  rig.worker->submit(file_job("a.wav"));
  while (!rig.slow.entered) std::this_thread::sleep_for(1ms);
  rig.worker->start_take(48000, 120.0, 4, 4);
  EXPECT_FALSE(rig.worker->busy());
  rig.slow.hold = false;
  // A fence: a job after the take. Its result is the only one.
  rig.worker->abort_take();
  rig.worker->submit(file_job("b.wav"));
  EXPECT_EQ(rig.results_once([&] { return rig.slow.file_runs == 2; }).size(), 1u);
}

TEST(EngineWorker, AFullResultQueueWaitsAndDestructionStillReturns) {
  Rig rig;
  for (int i = 0; i < 16; ++i) {
    rig.worker->submit(file_job("x.wav"));
    while (rig.worker->busy()) std::this_thread::sleep_for(1ms);
  }
  rig.worker->submit(file_job("17th.wav"));
  while (rig.slow.file_runs < 17) std::this_thread::sleep_for(1ms);
  ASSERT_NO_FATAL_FAILURE(rig.worker_blocked());
  EXPECT_TRUE(rig.worker->busy());  // its send waits for room
  rig.worker.reset();               // and the join returns regardless
  SUCCEED();
}

TEST(EngineWorker, AWorkerThatCannotStartAnswersAtOnce) {
  Rig rig([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  rig.worker->submit(file_job("a.wav"));
  EXPECT_FALSE(rig.worker->busy());
  auto results = rig.worker->drain_results();
  ASSERT_EQ(results.size(), 1u);
  const auto* notice = std::get_if<WorkerResult::Notice>(&results[0].value);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text, "Background worker is unavailable");
}

TEST(EngineWorker, PreviewHandOffRetiresIntoSixteenSlots) {
  PreviewHandOff hand_off;
  EXPECT_EQ(hand_off.take(), nullptr);
  auto first = std::make_shared<const vst3::PreviewSequence>();
  auto second = std::make_shared<const vst3::PreviewSequence>();
  hand_off.publish(first);
  hand_off.publish(second);  // the older pending one is released
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(hand_off.take(), second);
  EXPECT_EQ(hand_off.take(), nullptr);

  std::vector<std::weak_ptr<const vst3::PreviewSequence>> kept;
  for (int i = 0; i < 17; ++i) {
    auto s = std::make_shared<const vst3::PreviewSequence>();
    kept.push_back(s);
    hand_off.retire(std::move(s));
  }
  EXPECT_TRUE(kept[16].expired());  // the list was full: released by the caller
  EXPECT_FALSE(kept[15].expired());
  hand_off.free_retired();
  EXPECT_TRUE(kept[0].expired());
  EXPECT_TRUE(kept[15].expired());
}

}  // namespace
}  // namespace dovrel
