/*
 * Drives a background worker as its owner would: jobs go in through submit, and the test thread
 * polls next_event for what comes back. A job sends progress events and then one result event,
 * which repeats the job's ticket; a tempo estimate may still follow the result of an opened song.
 * Jobs run one after another, so the order of events shows which job they belong to, and several
 * tests rely on that. The services a worker uses are handed in at the start, which lets a test
 * replace the export, harmony and tempo work with its own functions.
 */
#include "tamblin/job_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "demix_test/stand_in_models.h"
#include "engine_test_audio.h"
#include "tamblin/config_files.h"
#include "tamblin/harmony_job.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

using namespace tamblin;
using namespace std::chrono_literals;

// Only carried through the protocol here.
struct tamblin::ExportRequest {};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Events until (and including) the first for which `done` holds, or a timeout.
template <class Pred>
std::vector<WorkerEvent> drain_until(JobWorker& worker, Pred done,
                                     std::chrono::milliseconds timeout = 5000ms) {
  // Events are taken one at a time and reading stops at the match, so whatever the worker sends
  // later stays in the channel for the next call.
  std::vector<WorkerEvent> events;
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (auto event = worker.next_event()) {
      events.push_back(std::move(*event));
      if (done(events.back())) return events;
    } else {
      // The pause keeps the polling from taking a whole core while the worker needs it.
      std::this_thread::sleep_for(1ms);
    }
  }
  // The fatal assertions of GoogleTest need a function that returns void, so a timeout is recorded
  // as a plain failure and the caller gets the events that did arrive, possibly none.
  ADD_FAILURE() << "timed out after " << events.size() << " events";
  return events;
}

// Reads up to the end of one job. A tempo event comes after the result, so it is not included here
// and must be drained separately.
std::vector<WorkerEvent> drain_result(JobWorker& worker) {
  return drain_until(worker, [](const WorkerEvent& e) { return is_result_event(e); });
}

template <class T>
std::size_t count_of(const std::vector<WorkerEvent>& events) {
  return std::count_if(events.begin(), events.end(),
                       [](const WorkerEvent& e) { return std::holds_alternative<T>(e); });
}

std::vector<ProgressEvent> progress_of(const std::vector<WorkerEvent>& events) {
  std::vector<ProgressEvent> out;
  for (const auto& e : events)
    if (auto* p = std::get_if<ProgressEvent>(&e)) out.push_back(*p);
  return out;
}

// The environment has no entries, and the tempo estimate refuses at once, so opening a song costs
// no analysis. Export and harmony handlers are left unset; a test that needs one fills it in
// before start.
WorkerServices quiet_services() {
  WorkerServices services;
  services.resources = engine_test::environment({});
  services.estimate_tempo = [](const pcm::AudioBuffer&) -> std::expected<float, std::string> {
    return std::unexpected(std::string("analysis failed: flat"));
  };
  return services;
}

JobWorker start(WorkerServices services = quiet_services(), UiWaker waker = {}) {
  auto worker = JobWorker::start(std::move(waker), std::move(services));
  EXPECT_TRUE(worker.has_value());
  return std::move(*worker);
}

TEST(SeparationProgressMap, MapsEveryKindToItsStageAndBand) {
  using demix::SeparationStage;
  struct Case {
    // The first two members are the steps done and the steps in total; the third is a fraction,
    // which counts when those are absent.
    demix::SeparationProgress in;
    MappedProgress out;
  };
  // Separating fills the band from 0 to 0.86 and writing the stems the one from 0.86 to 0.91. So 5
  // of 10 chunks give 0.5 * 0.86 = 0.43, and 3 of 6 stems give 0.86 + 0.5 * 0.05 = 0.885. A total
  // of zero is raised to 1 and the share is capped, so 12 of 0 gives 0.86. Zero progress gives no
  // fraction at all, and the stages before separation ignore the 0.3 passed in.
  const Case cases[] = {
      {{std::nullopt, std::nullopt, 0.3f, SeparationStage::Decoding},
       {plain_stage(WorkerStage::Audio), std::nullopt}},
      {{std::nullopt, std::nullopt, 0.3f, SeparationStage::Preparing},
       {plain_stage(WorkerStage::Prepare), std::nullopt}},
      {{std::nullopt, std::nullopt, 0.3f, SeparationStage::Verifying},
       {plain_stage(WorkerStage::Verify), std::nullopt}},
      {{std::nullopt, std::nullopt, 0.3f, SeparationStage::LoadingModel},
       {plain_stage(WorkerStage::Model), std::nullopt}},
      {{0, 10, 0.0f, SeparationStage::Separating},
       {{WorkerStage::Separate, false, StageCounts{0, 10}}, std::nullopt}},
      {{5, 10, 0.0f, SeparationStage::Separating},
       {{WorkerStage::Separate, false, StageCounts{5, 10}}, 0.43f}},
      {{12, 0, 0.0f, SeparationStage::Separating},
       {{WorkerStage::Separate, false, StageCounts{12, 1}}, 0.86f}},
      {{std::nullopt, std::nullopt, 0.5f, SeparationStage::Separating},
       {plain_stage(WorkerStage::Separate), 0.43f}},
      {{std::nullopt, std::nullopt, 0.0f, SeparationStage::Separating},
       {plain_stage(WorkerStage::Separate), std::nullopt}},
      {{std::nullopt, std::nullopt, 0.5f, SeparationStage::WritingStems},
       {plain_stage(WorkerStage::WriteStems), 0.88f}},
      {{3, 6, 0.0f, SeparationStage::WritingStems},
       {{WorkerStage::WriteStems, false, StageCounts{3, 6}}, 0.86f + 0.5f * 0.05f}},
      {{std::nullopt, std::nullopt, 1.0f, SeparationStage::Finished},
       {plain_stage(WorkerStage::LoadStems), 0.91f}},
  };
  for (const auto& c : cases) {
    const MappedProgress got = map_separation_progress(c.in);
    EXPECT_EQ(got.stage, c.out.stage) << static_cast<int>(c.in.stage);
    // Both sides must agree on having a fraction before either is dereferenced below.
    ASSERT_EQ(got.fraction.has_value(), c.out.fraction.has_value()) << static_cast<int>(c.in.stage);
    if (got.fraction) {
      EXPECT_FLOAT_EQ(*got.fraction, *c.out.fraction);
    }
  }
}

TEST(SongTempo, ASineHasNoTempoAndAClickTrackKeepsItsOwn) {
  // Ten seconds of one steady tone: nothing beats, so the song has no tempo (absent,
  // never a value outside 70..180 BPM).
  EXPECT_FALSE(estimate_song_tempo(engine_test::stereo_sine(441000, 44100)));
  // Clicks every half second: 120 BPM, inside the range.
  const auto clicks = testing_support::clicks(441000, 22050, 0, 0.9f);
  const auto tempo = estimate_song_tempo(pcm::AudioBuffer(
      pcm::ChannelLayout::stereo(), testing_support::interleave({clicks, clicks}), 44100));
  ASSERT_TRUE(tempo) << tempo.error();
  EXPECT_GE(*tempo, kLowestSongTempo);
  EXPECT_LE(*tempo, kHighestSongTempo);
}

// The key is a dotted identifier and the text is wording to show. Idle has an empty key.
TEST(WorkerStages, KeysAndTextsFollowTheirCodes) {
  EXPECT_EQ(worker_stage_key(WorkerStage::Audio), "worker.audio");
  EXPECT_EQ(worker_stage_key(WorkerStage::WriteStems), "worker.write_stems");
  EXPECT_EQ(worker_stage_text(WorkerStage::Finalize), "Finishing export");
  EXPECT_EQ(worker_stage_key(WorkerStage::Idle), "");
}

// An export handler that holds the worker until released, reporting progress first.
struct HeldExport {
  // Must stay declared before the future, because members are initialised in this order and the
  // future is taken from this promise.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Written on the worker thread and polled on the test thread, hence atomic. The report count
  // below is a plain int because it is set before the job is submitted.
  std::atomic<bool> reported{false};
  int reports = 0;

  // The returned function keeps a pointer to this object, so the object must outlive the worker:
  // declare it first.
  ExportJobHandler handler() {
    return [this](const ExportJob& job,
                  ProgressSink& sink) -> std::expected<ExportedEvent, std::string> {
      for (int i = 0; i < reports; ++i) sink.report(plain_stage(WorkerStage::Mix), 0.1f);
      // Set only after the last report, so whoever sees it knows that all progress sends are over.
      reported = true;
      released.wait();
      // The ticket is left blank; the test finds {1, 1} in the event, so the worker fills it in.
      return ExportedEvent{{}, job.output_path.string(), "wav", 1234, 2};
    };
  }
};

// Two limits are met at once. The job queue holds eight jobs beside the running one, so serials 2
// to 9 fit and serial 10 is refused. The event channel holds 64 events, so of 100 progress reports
// 36 are dropped, while the result waits for room and is not dropped.
TEST(JobWorker, NinthQueuedJobIsRefusedAndTheResultOutlivesAFullEventChannel) {
  HeldExport held;
  held.reports = 100;
  auto services = quiet_services();
  services.run_export = held.handler();
  std::atomic<int> repaints{0};
  JobWorker worker = start(std::move(services), [&] { ++repaints; });

  ASSERT_TRUE(worker.submit(ExportJob{{1, 1}, {}, nullptr, "/out/a.wav", nullptr}).has_value());
  while (!held.reported) std::this_thread::sleep_for(1ms);  // the worker holds job 1
  // Job 1 has left the queue by now. Without the wait above it might still take one of the eight
  // places, and the last of these submits would be refused.
  for (std::uint64_t serial = 2; serial <= 9; ++serial)
    ASSERT_TRUE(worker.submit(OpenProjectJob{{1, serial}, "/no/such/project.wendra"}).has_value());
  EXPECT_EQ(worker.submit(OpenAudioJob{{1, 10}, "x.wav"}).error(),
            "Background worker queue is busy");

  // The event that the worker, released, went to sleep again: in its send of the
  // result, which waits for room in the full channel.
  const auto thread = testing_support::wait_for_threads_named("tamblin-worker");
  ASSERT_EQ(thread.size(), 1u);
  // The worker already sleeps inside the held export. Counting its sleeps before the release lets
  // the wait below tell the new sleep from that one.
  const std::optional<std::uint64_t> held_sleeps = testing_support::sleeps_of(thread[0]);
  ASSERT_TRUE(held_sleeps);
  held.release.set_value();
  ASSERT_TRUE(testing_support::wait_until_slept(thread[0], *held_sleeps, 1));
  ASSERT_TRUE(testing_support::wait_until_idle(thread[0]));
  auto events = drain_result(worker);
  EXPECT_EQ(progress_of(events).size(), 64u);
  const auto* exported = std::get_if<ExportedEvent>(&events.back());
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported->ticket, (JobTicket{1, 1}));
  EXPECT_EQ(exported->path, "/out/a.wav");
  EXPECT_EQ(exported->sourceCount, 2u);
  // Every send asks for a repaint, dropped or not; the request follows the send,
  // so the result's own request may land just after the result is read.
  for (int i = 0; i < 2000 && repaints.load() < 101; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(repaints.load(), 101);

  // The eight queued jobs still run, each with its own single result.
  for (std::uint64_t serial = 2; serial <= 9; ++serial) {
    // Serials must come back in the order of submission, so one drain per job is enough to match
    // them.
    auto failed = drain_result(worker);
    const auto* f = std::get_if<FailedEvent>(&failed.back());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ticket.serial, serial);
  }
}

TEST(JobWorker, ShutDownWorkerRefusesJobsAsUnavailable) {
  JobWorker worker = start();
  // The worker counts as finished directly afterwards, without polling, so shutdown has to wait
  // for its end.
  worker.shutdown();
  EXPECT_TRUE(worker.finished());
  // The text differs from the one for a full queue: a busy worker can be tried again, an ended one
  // cannot.
  EXPECT_EQ(worker.submit(OpenAudioJob{{0, 1}, "a.wav"}).error(),
            "Background worker is unavailable");
  EXPECT_FALSE(worker.next_event());
}

TEST(JobWorker, OpeningAMissingSongFailsWithoutATempo) {
  JobWorker worker = start();
  ASSERT_TRUE(worker.submit(OpenAudioJob{{3, 4}, "/no/song.wav"}).has_value());
  auto events = drain_result(worker);
  // Just the stage and the failure: a song that was not opened gets no tempo event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ProgressEvent>(events[0]).stage.stage, WorkerStage::Audio);
  EXPECT_FALSE(std::get<ProgressEvent>(events[0]).has_fraction);
  EXPECT_EQ(std::get<FailedEvent>(events[1]).message, "Could not find audio file: /no/song.wav");
  EXPECT_EQ(std::get<FailedEvent>(events[1]).ticket, (JobTicket{3, 4}));
  // A fence: the next job's events follow the first's last one, so a tempo for the
  // missing song would come before them.
  ASSERT_TRUE(worker.submit(OpenAudioJob{{3, 5}, "/no/other.wav"}).has_value());
  const auto fence = drain_result(worker);
  ASSERT_EQ(fence.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ProgressEvent>(fence[0]));
  EXPECT_EQ(std::get<FailedEvent>(fence[1]).ticket, (JobTicket{3, 5}));
  EXPECT_FALSE(worker.next_event());
}

TEST(JobWorker, OpenedSongIsFollowedByItsTempoEvenWhenNoneIsFound) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  JobWorker worker = start();
  ASSERT_TRUE(worker.submit(OpenAudioJob{{1, 1}, (dir / "song.wav").string()}).has_value());
  // Waiting for the result alone would stop at the opened song, one event too early.
  auto events = drain_until(
      worker, [](const WorkerEvent& e) { return std::holds_alternative<TempoEstimatedEvent>(e); });
  ASSERT_EQ(events.size(), 3u);
  const auto& opened = std::get<AudioOpenedEvent>(events[1]);
  // 4410 frames at 44100 Hz are 100 ms.
  EXPECT_EQ(opened.audio.audioMetadata.durationMs, 100u);
  const auto& tempo = std::get<TempoEstimatedEvent>(events[2]);
  // The refusal from the quiet services arrives as an event with found unset and a bpm of 0, so a
  // receiver must test found before using the number.
  EXPECT_FALSE(tempo.found);
  EXPECT_EQ(tempo.bpm, 0.0f);
}

TEST(JobWorker, HarmonyJobGetsTheSharedSongAndItsModelsThroughTheSeam) {
  testing_support::TempDir dir;
  // One letter of content is enough, because the handler below loads neither model. The
  // environment names only the first file; the second lies beside it.
  std::ofstream(dir / "btc-170-log-cqt.onnx") << "m";
  std::ofstream(dir / "btc-170-cqt.onnx") << "m";
  auto services = quiet_services();
  services.resources = engine_test::environment(
      {{"TAMBLIN_CHORD_MODEL_PATH", (dir / "btc-170-log-cqt.onnx").string()},
       {"ORT_DYLIB_PATH", demix_test::real_runtime_path().string()}});
  auto song = std::make_shared<const pcm::AudioBuffer>(engine_test::stereo_sine(100));
  // A plain pointer will do: it is read after the result event has arrived, and the worker sends
  // that after the handler has returned.
  const pcm::AudioBuffer* seen = nullptr;
  services.analyze_harmony = [&](const HarmonyInput& input,
                                 ProgressSink& sink) -> std::expected<HarmonyResult, std::string> {
    seen = input.audio.get();
    // The empty default turns a missing chord model into a failed comparison instead of a read of
    // an empty optional.
    EXPECT_EQ(input.chord_model.value_or(ChordModelFiles{}).classifier,
              dir / "btc-170-log-cqt.onnx");
    // Above the range on purpose: the event must arrive with the fraction cut to 1.0.
    sink.report(plain_stage(WorkerStage::Timeline), 1.5f);
    HarmonyResult result;
    result.key = KeySignature{"A", "minor", 0.5f};
    return result;
  };
  JobWorker worker = start(std::move(services));
  ASSERT_TRUE(worker.submit(AnalyzeHarmonyJob{{1, 2}, "/not/decoded.wav", song}).has_value());
  auto events = drain_result(worker);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<ProgressEvent>(events[0]).stage.stage, WorkerStage::Harmony);
  EXPECT_FLOAT_EQ(std::get<ProgressEvent>(events[1]).fraction, 1.0f);
  EXPECT_EQ(std::get<HarmonyAnalyzedEvent>(events[2]).result.key->tonic, "A");
  // The same address proves that the buffer was passed on without a copy, and the path in the job,
  // which does not exist, was not decoded.
  EXPECT_EQ(seen, song.get());
}

// As the program runs it: the real harmony service, no chord model installed,
// the song decoded by the worker itself.
TEST(JobWorker, HarmonyJobWithoutAChordModelFindsKeyAndChords) {
  testing_support::TempDir dir;
  engine_test::write_c_major_song(dir / "triad.wav");
  auto services = quiet_services();
  services.analyze_harmony = harmony_job_handler();
  JobWorker worker = start(std::move(services));
  // A null song makes the worker decode the file at the path, unlike the test before.
  ASSERT_TRUE(
      worker.submit(AnalyzeHarmonyJob{{1, 3}, (dir / "triad.wav").string(), nullptr}).has_value());
  auto events = drain_result(worker);
  const auto* analysed = std::get_if<HarmonyAnalyzedEvent>(&events.back());
  ASSERT_NE(analysed, nullptr) << std::get<FailedEvent>(events.back()).message;
  // The confidence is taken from the result itself, so the comparison pins only the tonic and the
  // mode.
  EXPECT_EQ(analysed->result.key, (KeySignature{"C", "major", analysed->result.key->confidence}));
  EXPECT_EQ(analysed->result.chordAlgorithm, "chord-nnls-hmm-v3");
  ASSERT_FALSE(analysed->result.chordTimeline->empty());
  EXPECT_EQ(analysed->result.chordTimeline->front().chordName, "C");
}

// A missing handler or model does not stop the worker from starting. It appears as the failure of
// the job that needs it, and the same worker then takes the next job.
TEST(JobWorker, UnpluggedJobsAndMissingModelsFailWithTheirTexts) {
  JobWorker worker = start();
  ASSERT_TRUE(worker.submit(ExportJob{{1, 1}, {}, nullptr, "/out/a.wav", nullptr}).has_value());
  EXPECT_EQ(std::get<FailedEvent>(drain_result(worker).back()).message, kExportUnavailable);
  ASSERT_TRUE(worker.submit(SeparateJob{{1, 2}, "/a.wav", "/stems"}).has_value());
  auto separate = drain_result(worker);
  EXPECT_EQ(std::get<ProgressEvent>(separate.front()).stage.stage, WorkerStage::Model);
  EXPECT_TRUE(std::holds_alternative<FailedEvent>(separate.back()));
}

TEST(JobWorker, ProjectsSaveAndOpenWithStemsSongOrTheFallbackNotice) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  // Twice as long as the song, so the duration of an opened project tells which of the two files
  // was loaded.
  engine_test::write_song(dir / "drums.wav", 8820);
  JobWorker worker = start();

  auto save = [&](const PracticeSession& session, const std::string& name) {
    EXPECT_TRUE(worker.submit(SaveProjectJob{{1, 1}, dir / name, session}).has_value());
    auto events = drain_result(worker);
    EXPECT_EQ(events.size(), 1u);  // saving reports no stage
    EXPECT_EQ(std::get<ProjectSavedEvent>(events.back()).path, dir / name);
  };
  auto open = [&](const std::string& name) {
    EXPECT_TRUE(worker.submit(OpenProjectJob{{1, 2}, dir / name}).has_value());
    return drain_result(worker);
  };

  PracticeSession with_stems;
  with_stems.currentAudioPath = (dir / "song.wav").string();
  with_stems.stemPaths.set(StemKind::Drums, (dir / "drums.wav").string());
  save(with_stems, "stems.wendra");
  auto stems = open("stems.wendra");
  const auto& opened = std::get<ProjectOpenedEvent>(stems.back());
  EXPECT_TRUE(std::holds_alternative<StemsKey>(opened.source.key));
  EXPECT_FALSE(opened.song);  // the song file was not decoded
  EXPECT_TRUE(opened.notices.empty());
  // 8820 frames at 44100 Hz are 200 ms, the length of the stem and not of the song.
  EXPECT_EQ(opened.session.audioMetadata->durationMs, 200u);
  auto progress = progress_of(stems);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[1].stage.counts, (StageCounts{0, 1}));
  EXPECT_EQ(progress[2].stage.counts, (StageCounts{1, 1}));
  EXPECT_FLOAT_EQ(progress[2].fraction, 1.0f);

  PracticeSession broken = with_stems;
  broken.stemPaths.set(StemKind::Drums, (dir / "gone.wav").string());
  // The check for a single event inside save also shows that opening from stems sent no tempo
  // event, since it would turn up here first.
  save(broken, "fallback.wendra");
  auto fallback = open("fallback.wendra");
  const auto& song = std::get<ProjectOpenedEvent>(fallback.back());
  // A stem that cannot be read does not fail the project while the song is there: the full mix is
  // opened, the stems are marked stale, and the notice carries the reason.
  ASSERT_EQ(song.notices.size(), 1u);
  EXPECT_EQ(song.notices[0].id, kStemsFallbackNoticeId);
  EXPECT_EQ(song.notices[0].message, "Could not find audio file: " + (dir / "gone.wav").string());
  EXPECT_EQ(song.notices[0].fallback, "full-mix");
  EXPECT_TRUE(std::holds_alternative<FileKey>(song.source.key));
  EXPECT_TRUE(song.song);
  EXPECT_TRUE(song.session.stemsStale);
  // No tempo stored: the estimate follows the opened project.
  auto tempo = drain_until(
      worker, [](const WorkerEvent& e) { return std::holds_alternative<TempoEstimatedEvent>(e); });
  // Draining this event also clears the channel; left there, it would break the count of one event
  // in the next save.
  EXPECT_EQ(tempo.size(), 1u);

  // No song path is set, so there is nothing to fall back on and the text that was a notice above
  // becomes the failure of the job.
  PracticeSession stems_only;
  stems_only.stemPaths.set(StemKind::Bass, (dir / "gone.wav").string());
  save(stems_only, "stems-only.wendra");
  EXPECT_EQ(std::get<FailedEvent>(open("stems-only.wendra").back()).message,
            "Could not find audio file: " + (dir / "gone.wav").string());

  // Saving accepts a session without audio; only opening refuses it.
  save(PracticeSession{}, "empty.wendra");
  EXPECT_EQ(std::get<FailedEvent>(open("empty.wendra").back()).message,
            "This project contains no audio files");
}

}  // namespace
