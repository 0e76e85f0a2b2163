/*
 * Drives PluginEngineState the way the editor and host do and checks the session, notice, phase
 * and counters that result. Editor commands post jobs to a background worker, and their results
 * reach the session only when drain_worker_events runs on the calling thread, so most tests issue
 * a command, call settle and then look. Opening a song raises the load generation, which is how
 * events of an earlier song are told apart and dropped. Gates hold the worker or the restore at a
 * known point where a test depends on work being unfinished.
 */
#include "tamblin/plugin_engine_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugin_test_support.h"
#include "tamblin/config_files.h"
#include "tamblin/host_parameters.h"
#include "tamblin/song_loading.h"
#include "testing/temp_dir.h"

using namespace tamblin;
using namespace std::chrono_literals;
using plugin_test::eventually;

namespace {

namespace fs = std::filesystem;

// The tempo estimate is a fixed 96, so a test that does not care about tempo gets one without
// analysing the audio.
WorkerServices quiet_services() {
  WorkerServices services;
  services.resources = engine_test::environment({});
  services.estimate_tempo = [](const pcm::AudioBuffer&) -> std::expected<float, std::string> {
    return 96.0f;
  };
  return services;
}

// A worker whose services are given, and restores and prepares that decode nothing.
PluginEngineServices with_worker(WorkerServices worker) {
  // The FakeAudio is a temporary and gone after this statement, so the services it returns must
  // themselves keep alive whatever they use.
  PluginEngineServices services = plugin_test::FakeAudio().services();
  services.worker = std::move(worker);
  services.start_worker = true;
  return services;
}

// Drains until the running job is over.
void settle(PluginEngineState& engine) {
  // Draining is part of the wait: the engine becomes idle by taking in the job's last event, not
  // when the worker finishes. A tempo may still arrive after this, so tests that need the bpm wait
  // for it separately.
  const bool done = eventually([&] {
    engine.drain_worker_events();
    return engine.idle();
  });
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(done) << "job never ended";
}

std::uint64_t revision(const PluginEngineState& engine) {
  return engine.state_revision()->load();
}

TEST(PluginEngine, StartsAt48kHzIdleWithLoadGenerationOne) {
  PluginEngineState engine(48000, with_worker(quiet_services()));
  EXPECT_EQ(engine.host_sample_rate(), 48000u);
  EXPECT_EQ(engine.engine().rate(), 48000u);
  EXPECT_FALSE(engine.engine().has_source());
  EXPECT_TRUE(engine.has_worker());
  EXPECT_TRUE(engine.idle());
  // Compared as a number, so a change of the enumerator's value fails here.
  EXPECT_EQ(static_cast<int>(engine.status().stage), 21);
  EXPECT_EQ(engine.load_generation(), 1u);
  EXPECT_EQ(engine.edit_counter(), 0u);
  EXPECT_EQ(engine.job_counter(), 0u);
  EXPECT_EQ(engine.phase(), EnginePhase::Ready);
  EXPECT_EQ(engine.notice(), EngineNotice{});
  EXPECT_EQ(engine.session().masterVolume, 1.0f);
}

// The floor applies in the constructor (7999) and in the setter (0) alike, while 8001 passes
// through untouched.
TEST(PluginEngine, HostRatesBelowTheFloorBecome8000AndRepeatsDoNothing) {
  PluginEngineState engine(7999, plugin_test::FakeAudio().services());
  EXPECT_EQ(engine.host_sample_rate(), 8000u);
  struct Case {
    std::uint32_t in, stored;
  };
  for (const auto& c : {Case{0, 8000}, Case{8001, 8001}, Case{44100, 44100}}) {
    engine.set_host_sample_rate(c.in);
    EXPECT_EQ(engine.host_sample_rate(), c.stored) << c.in;
    EXPECT_EQ(engine.handles()->wanted_rate.load(), c.stored);
  }
  // Taken while the rate is already 44100. A needless new request number would make an engine
  // still being prepared for the current request count as outdated.
  const auto before = revision(engine);
  const auto sequence = engine.handles()->request_sequence.load();
  engine.set_host_sample_rate(44100);
  EXPECT_EQ(revision(engine), before);
  EXPECT_EQ(engine.handles()->request_sequence.load(), sequence);
}

TEST(PluginEngine, EditorCommandsClampToTheSongAndChangeNothingWhenTheyDoNotApply) {
  plugin_test::FakeAudio audio;
  audio.load_gate->close();  // the song stays undecoded: commands work on the session
  PluginEngineState engine(48000, audio.services());
  // The seek is clamped to the song's length, which is 0 while there is no song.
  engine.handle_editor_command(SeekCommand{5000});
  EXPECT_EQ(engine.session().playerState.positionMs, 0u);  // no song: 0

  engine.install_session(plugin_test::song_session(10'000));
  engine.handle_editor_command(SeekCommand{25'000});
  EXPECT_EQ(engine.session().playerState.positionMs, 10'000u);

  engine.handle_editor_command(SetLoopCommand{2000, 60'000, true});
  ASSERT_TRUE(engine.session().loopRegion);
  EXPECT_EQ(*engine.session().loopRegion, (LoopRegion{2000, 10'000, true}));

  const auto before = revision(engine);
  const auto edits = engine.edit_counter();
  // The first clamps to 2000 to 10,000, the loop already set. The second lies wholly beyond the
  // 10,000 ms end, so nothing of it is left to loop. The third has no notice to dismiss.
  const EditorCommand unchanged[] = {SetLoopCommand{2000, 60'000, true},
                                     SetLoopCommand{12'000, 20'000, true}, DismissNoticeCommand{}};
  for (const auto& command : unchanged) engine.handle_editor_command(command);
  EXPECT_EQ(revision(engine), before);
  EXPECT_EQ(engine.edit_counter(), edits);

  engine.handle_editor_command(SetLoopCommand{2000, 60'000, false});  // same region, switched off
  EXPECT_FALSE(engine.session().loopRegion->enabled);
  engine.handle_editor_command(ClearLoopCommand{});
  EXPECT_FALSE(engine.session().loopRegion);
  engine.handle_editor_command(MixPresetCommand{9});  // above 7: no vocals
  EXPECT_TRUE(engine.session().stem_state(StemKind::Vocals).muted);
  // Sets the play flag first, so that the stop has something to clear.
  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::TransportPlay), 1.0f);
  engine.handle_editor_command(StopCommand{});
  EXPECT_FALSE(engine.session().playerState.playing);
  EXPECT_EQ(engine.session().playerState.positionMs, 0u);
  // One revision for each of the five changes since the snapshot: loop switched off, loop cleared,
  // mix preset, play, stop. The three commands that did not apply add none.
  EXPECT_EQ(revision(engine), before + 5);
  // Lets go of the restore held at the gate before the engine and then the audio are destroyed.
  audio.load_gate->open();
}

TEST(PluginEngine, WithoutAWorkerJobsGiveTheOfflineNoticeWithoutARevision) {
  plugin_test::FakeAudio audio;
  PluginEngineState engine(48000, audio.services());
  EXPECT_FALSE(engine.has_worker());
  const auto idle = revision(engine);
  engine.handle_editor_command(SeparateStemsCommand{});  // no song: nothing at all
  engine.handle_editor_command(AnalyzeHarmonyCommand{});
  EXPECT_EQ(engine.notice(), EngineNotice{});
  EXPECT_EQ(engine.job_counter(), 0u);
  EXPECT_EQ(revision(engine), idle);

  // The generation goes up from 1 to 2 although no job can run, but the revision stays, so a
  // notice alone does not mark the state as changed.
  engine.handle_editor_command(OpenAudioCommand{"/songs/a.wav"});
  EXPECT_EQ(engine.notice().kind, EngineNotice::Kind::WorkerOffline);
  EXPECT_EQ(engine_notice_key(engine.notice()), "worker.offline");
  EXPECT_EQ(engine.load_generation(), 2u);
  EXPECT_EQ(revision(engine), idle);
}

// A worker held inside the tempo estimate of its first job.
struct HeldWorker {
  // Shared, because the copy of the service inside the worker uses the gate from another thread
  // and must not depend on this struct's lifetime.
  std::shared_ptr<plugin_test::Gate> gate = std::make_shared<plugin_test::Gate>();
  WorkerServices services() const {
    WorkerServices s = quiet_services();
    s.estimate_tempo = [gate = gate](const pcm::AudioBuffer&) -> std::expected<float, std::string> {
      gate->pass();
      return 96.0f;
    };
    return s;
  }
};

// Two different refusals are told apart. A job of the current generation is turned away as Busy
// while one is running, whereas opening a song starts a new generation and is turned away only
// when the queue has no room.
TEST(PluginEngine, ASecondJobOfTheSameGenerationIsBusyAndAFullQueueRefuses) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  HeldWorker held;
  PluginEngineState engine(48000, with_worker(held.services()));
  engine.handle_editor_command(OpenAudioCommand{dir / "song.wav"});
  // The command sets the stage itself; no event has been drained yet.
  EXPECT_EQ(engine.status().stage, WorkerStage::Audio);
  // Without this wait the first job might still sit in the queue and take one of the eight places,
  // and the eighth open below would be refused.
  ASSERT_TRUE(held.gate->wait_for_arrivals(1));  // the worker holds its first job

  engine.handle_editor_command(SaveProjectCommand{dir / "a.wendra"});
  EXPECT_EQ(engine.notice().kind, EngineNotice::Kind::Busy);
  EXPECT_EQ(engine_notice_key(engine.notice()), "worker.busy");

  // Songs opened one after another are each a new generation: eight wait, the
  // ninth is refused by the channel.
  for (int i = 0; i < 8; ++i) {
    engine.handle_editor_command(OpenAudioCommand{dir / "missing.wav"});
    // Each accepted open also clears the notice before it, beginning with the Busy one from the
    // save.
    EXPECT_EQ(engine.notice(), EngineNotice{}) << i;
  }
  engine.handle_editor_command(OpenAudioCommand{dir / "missing.wav"});
  EXPECT_EQ(engine.notice(),
            (EngineNotice{EngineNotice::Kind::Message, "Background worker queue is busy"}));
  // The worker is still blocked in the estimate and has to be let go before the engine is
  // destroyed.
  held.gate->open();
}

TEST(PluginEngine, TheSecondAnalysisRequestIsBusy) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  WorkerServices services = quiet_services();
  // An empty result is enough: the phase still becomes HarmonyAnalysed.
  services.analyze_harmony = [](const HarmonyInput&,
                                ProgressSink&) -> std::expected<HarmonyResult, std::string> {
    return HarmonyResult{};
  };
  PluginEngineState engine(48000, with_worker(std::move(services)));
  engine.handle_editor_command(OpenAudioCommand{dir / "song.wav"});
  settle(engine);
  engine.handle_editor_command(AnalyzeHarmonyCommand{});
  EXPECT_EQ(engine.status().stage, WorkerStage::Harmony);
  // Busy even if the worker has already finished the first analysis, because nothing has drained
  // its events since.
  engine.handle_editor_command(AnalyzeHarmonyCommand{});
  EXPECT_EQ(engine.notice().kind, EngineNotice::Kind::Busy);
  settle(engine);
  EXPECT_EQ(engine.phase(), EnginePhase::HarmonyAnalysed);
}

TEST(PluginEngine, OpeningAudioDuringItsSeparationDropsTheSeparationsEvents) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  PluginEngineState engine(48000, with_worker(quiet_services()));
  engine.handle_editor_command(OpenAudioCommand{dir / "song.wav"});
  settle(engine);
  // The separation belongs to generation 2, that of the first open. The second open makes it 3, so
  // the failure arrives with an outdated generation.
  engine.handle_editor_command(SeparateStemsCommand{});  // fails: this build names no model
  EXPECT_EQ(engine.status().stage, WorkerStage::Prepare);
  engine.handle_editor_command(OpenAudioCommand{dir / "song.wav"});
  settle(engine);
  EXPECT_EQ(engine.notice(), EngineNotice{});  // the separation's failure never arrived
  EXPECT_EQ(engine.phase(), EnginePhase::AudioLoaded);
  EXPECT_EQ(engine.load_generation(), 3u);
}

// The host sync setting survives opening a song, but the rest of the session starts afresh.
TEST(PluginEngine, AnOpenedSongKeepsTheTransportModeAndTakesOnlyItsOwnTempo) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "a.wav", 44100);
  engine_test::write_song(dir / "b.wav", 22050);
  WorkerServices services = quiet_services();
  // Counted on the worker thread and shared with the stored service, hence an atomic behind a
  // shared pointer.
  auto estimates = std::make_shared<std::atomic<int>>(0);
  services.estimate_tempo =
      [estimates](const pcm::AudioBuffer&) -> std::expected<float, std::string> {
    // fetch_add gives the count before adding, so the first estimate is 100 and the second 110. A
    // tempo of 100 in the session would therefore be a's.
    return 100.0f + 10.0f * estimates->fetch_add(1);
  };
  PluginEngineState engine(48000, with_worker(std::move(services)));
  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::DawHostSync), 1.0f);
  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::MasterVolume), 0.25f);

  // Two songs before any event is taken in: the first one's song and tempo are stale.
  engine.handle_editor_command(OpenAudioCommand{dir / "a.wav"});
  engine.handle_editor_command(OpenAudioCommand{dir / "b.wav"});
  settle(engine);
  // The tempo can come after the job has gone idle, so draining goes on until it is there.
  ASSERT_TRUE(eventually([&] {
    engine.drain_worker_events();
    return engine.session().bpm.has_value();
  }));
  EXPECT_EQ(engine.session().bpm, 110.0f);  // the second estimate, b's own
  EXPECT_EQ(engine.session().currentAudioPath, (dir / "b.wav").string());
  // b.wav has 22050 frames, half a second at 44.1 kHz; a.wav would give 1000.
  EXPECT_EQ(engine.session().duration_ms(), 500u);
  EXPECT_TRUE(engine.session().hostSync);
  // The 0.25 set above had made it 0.5, on a range that ends at 2.
  EXPECT_EQ(engine.session().masterVolume, 1.0f);  // a fresh session otherwise
  EXPECT_EQ(engine.phase(), EnginePhase::AudioLoaded);
  ASSERT_TRUE(engine.prepared_sources());
  EXPECT_TRUE(eventually([&] { return engine.has_prepared_engine(); }));
}

TEST(PluginEngine, AProjectWhoseStemsAreGoneOpensWithTheSongAndSaysSo) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4410);
  PracticeSession project;
  project.currentAudioPath = (dir / "song.wav").string();
  // The directory "gone" is never created, so the stem cannot be read when the project opens.
  project.stemPaths.set(StemKind::Drums, (dir / "gone" / "drums.wav").string());
  ASSERT_TRUE(save_project(dir / "p.wendra", project));

  PluginEngineState engine(48000, with_worker(quiet_services()));
  engine.handle_editor_command(OpenProjectCommand{dir / "p.wendra"});
  EXPECT_EQ(engine.status().stage, WorkerStage::Project);
  settle(engine);
  EXPECT_EQ(engine.phase(), EnginePhase::ProjectOpened);
  EXPECT_EQ(engine_notice_key(engine.notice()), "project.fallback");
  ASSERT_TRUE(engine.prepared_sources());
  // A key of the single-file kind shows that the sources were built from the song and not from the
  // stems.
  EXPECT_TRUE(std::holds_alternative<FileKey>(engine.prepared_sources()->key));
  ASSERT_TRUE(eventually([&] {
    engine.drain_worker_events();
    return engine.session().bpm.has_value();  // the song's tempo, estimated for it
  }));

  engine.handle_editor_command(SaveProjectCommand{dir / "saved.wendra"});
  EXPECT_EQ(engine.status().stage, WorkerStage::Save);
  settle(engine);
  EXPECT_EQ(engine.phase(), EnginePhase::ProjectSaved);
  EXPECT_TRUE(fs::exists(dir / "saved.wendra"));
}

// What a recogniser may hand over: unsorted, overlapping, unended, an "unknown"
// entry and a start that is not a number.
std::vector<ChordTimelineEvent> raw_chords() {
  const auto event = [](float start, std::optional<float> end, const char* name) {
    ChordTimelineEvent e;
    e.timestamp = start;
    e.endTimestamp = end;
    e.chordName = name;
    e.confidence = 0.8f;
    return e;
  };
  // Sorting gives C, F, G. F is cut from 2.5 to 2.0, where G starts. C has no end and gets 0.001,
  // not the start of F. The NaN start and the "unknown" entry are dropped.
  return {event(2.0f, 3.0f, "G"), event(0.0f, std::nullopt, "C"),
          event(std::numeric_limits<float>::quiet_NaN(), 1.0f, "Am"), event(1.0f, 2.5f, "F"),
          event(3.5f, 4.0f, "unknown")};
}

// The timeline of raw_chords() once cleaned: ordered, every event ended, no overlap.
void expect_clean(const ChordTimeline& timeline) {
  ASSERT_TRUE(timeline);
  std::vector<std::tuple<std::string, float, float>> got;
  // Reads the end without a check, since a cleaned list has one for every event.
  for (const auto& e : *timeline) got.emplace_back(e.chordName, e.timestamp, *e.endTimestamp);
  const std::vector<std::tuple<std::string, float, float>> want = {
      {"C", 0.0f, 0.001f}, {"F", 1.0f, 2.0f}, {"G", 2.0f, 3.0f}};
  EXPECT_EQ(got, want);
}

// Chords enter a session by three routes, a restored state, the harmony job and an opened project,
// and each has to clean them.
TEST(PluginEngine, RecognisedAndRestoredChordListsAreStoredClean) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 44100);
  auto services = quiet_services();
  services.analyze_harmony = [](const HarmonyInput&,
                                ProgressSink&) -> std::expected<HarmonyResult, std::string> {
    HarmonyResult result;
    result.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(raw_chords());
    return result;
  };
  PluginEngineState engine(48000, with_worker(std::move(services)));
  PracticeSession session = plugin_test::song_session();
  // A real file, because opening the project below makes the worker read it.
  session.currentAudioPath = (dir / "song.wav").string();
  // The list is const and shared, so cleaning has to replace it, not edit it. The local session
  // therefore still holds the raw chords when it is saved below.
  session.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(raw_chords());
  engine.install_session(session);  // a restored state
  expect_clean(engine.session().chordTimeline);

  engine.handle_editor_command(AnalyzeHarmonyCommand{});
  settle(engine);
  EXPECT_EQ(engine.notice(), EngineNotice{});
  expect_clean(engine.session().chordTimeline);

  // A project written with the raw list opens with the clean one.
  ASSERT_TRUE(save_project(dir / "raw.wendra", session));
  engine.handle_editor_command(OpenProjectCommand{dir / "raw.wendra"});
  settle(engine);
  EXPECT_EQ(engine.notice(), EngineNotice{});
  EXPECT_EQ(engine.session().currentAudioPath, (dir / "song.wav").string());
  expect_clean(engine.session().chordTimeline);
}

// The engine as the component creates it: the analysis runs the harmony job,
// here without any chord model, and fills the session's key and chords.
TEST(PluginEngine, AnalyseRequestFindsKeyAndChordsWithoutModels) {
  testing_support::TempDir dir;
  engine_test::write_c_major_song(dir / "triad.wav");
  PluginEngineState engine;
  engine.handle_editor_command(OpenAudioCommand{dir / "triad.wav"});
  settle(engine);
  // Stops here if the song did not load, printing the notice, as the analysis would have nothing
  // to work on.
  ASSERT_EQ(engine.phase(), EnginePhase::AudioLoaded) << engine.notice().text;
  engine.handle_editor_command(AnalyzeHarmonyCommand{});
  settle(engine);
  EXPECT_EQ(engine.notice(), EngineNotice{}) << engine.notice().text;
  ASSERT_TRUE(engine.session().keySignature);
  EXPECT_EQ(engine.session().keySignature->tonic, "C");
  // Guards the call to front() below, which is undefined on an empty list.
  ASSERT_FALSE(engine.session().chordTimeline->empty());
  EXPECT_EQ(engine.session().chordTimeline->front().chordName, "C");
}

// A song path that is not valid UTF-8 opens and plays this run; the project
// stores it as text with U+FFFD, so saving never fails.
TEST(PluginEngine, NonTextSongPathOpensThisRunAndSavesAsText) {
  testing_support::TempDir dir;
  // The byte 0xFF never occurs in valid UTF-8.
  const fs::path song = dir / "song\xFF.wav";
  engine_test::write_song(song, 4410);
  PluginEngineState engine(48000, with_worker(quiet_services()));
  engine.handle_editor_command(OpenAudioCommand{song});
  settle(engine);
  ASSERT_TRUE(engine.session().currentAudioPath);
  // The session keeps the exact bytes, which are needed to find the file again, while the metadata
  // already holds the text form.
  EXPECT_EQ(*engine.session().currentAudioPath, song.string());
  EXPECT_TRUE(decode_song_file(*engine.session().currentAudioPath));
  // EF BF BD is U+FFFD in UTF-8; the one bad byte becomes one such character.
  const std::string as_text = (dir / "song\xEF\xBF\xBD.wav").string();
  EXPECT_EQ(engine.session().audioMetadata->path, as_text);

  PracticeSession session = engine.session();
  // Puts the bad byte in a directory name, to check that the rest of the path comes through
  // unchanged.
  session.stemPaths.set(StemKind::Drums, (dir / "\xFF" / "drums.wav").string());
  auto saved = save_project(dir / "song.wendra", session);
  ASSERT_TRUE(saved) << saved.error();
  auto reopened = open_project(*saved);
  ASSERT_TRUE(reopened) << reopened.error();
  // The reopened path no longer names the file on disk, whose name still has the raw byte.
  EXPECT_EQ(reopened->currentAudioPath, as_text);
  EXPECT_EQ(reopened->audioMetadata->path, as_text);
  EXPECT_EQ(reopened->stemPaths.path(StemKind::Drums),
            (dir / "\xEF\xBF\xBD" / "drums.wav").string());
}

}  // namespace
