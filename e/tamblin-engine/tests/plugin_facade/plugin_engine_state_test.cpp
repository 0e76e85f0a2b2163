#include "tamblin/plugin_engine_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_test_audio.h"
#include "tamblin/config_files.h"
#include "tamblin/host_parameters.h"
#include "tamblin/song_loading.h"
#include "testing/temp_dir.h"

using namespace tamblin;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

struct Calls {
  std::vector<std::uint32_t> rates;
  std::vector<std::uint64_t> seeks;
  std::vector<playback::MixSnapshot> mixes;
  std::vector<std::uint64_t> revisions;
  int loads = 0;
  int session_loads = 0;
  int level_resets = 0;
};

class RecordingPort : public PluginRendererPort {
 public:
  explicit RecordingPort(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
  void set_sample_rate(std::uint32_t rate) override { calls_->rates.push_back(rate); }
  void push_mix(const playback::MixSnapshot& s) override { calls_->mixes.push_back(s); }
  void seek_ms(std::uint64_t ms) override { calls_->seeks.push_back(ms); }
  void publish_revision(std::uint64_t r) override { calls_->revisions.push_back(r); }
  void reset_levels() override { ++calls_->level_resets; }
  std::array<float, 10> levels() const override { return {0.5f}; }
  void apply_host_sync(const PracticeSession&, const vst3::TransportSnapshot&) override {}
  void reload_mix_state(const PracticeSession&) override {}
  void load_session_audio(const PracticeSession&) override { ++calls_->session_loads; }
  void load_source(const PlaybackSource&) override { ++calls_->loads; }

 private:
  std::shared_ptr<Calls> calls_;
};

EngineCommand command(std::uint8_t code) {
  EngineCommand c;
  c.code = code;
  return c;
}
EngineCommand seek(std::uint64_t ms) {
  EngineCommand c = command(EngineCommand::Seek);
  c.ms = ms;
  return c;
}
EngineCommand set_loop(std::uint64_t start, std::uint64_t end, LoopMode mode) {
  EngineCommand c = command(EngineCommand::SetLoop);
  c.startMs = start;
  c.endMs = end;
  c.mode = mode;
  return c;
}
EngineCommand open_audio(std::filesystem::path path) {
  EngineCommand c = command(EngineCommand::OpenAudio);
  c.path = std::move(path);
  return c;
}

WorkerServices quiet_services() {
  WorkerServices services;
  services.resources = engine_test::environment({});
  services.estimate_tempo = [](const pcm::AudioBuffer&) -> std::expected<float, std::string> {
    return 96.0f;
  };
  return services;
}

class PluginEngine : public testing::Test {
 protected:
  PluginEngineState make(bool with_worker = true) {
    if (!with_worker)
      return PluginEngineState(48000, std::make_unique<RecordingPort>(calls), std::nullopt);
    return PluginEngineState::create(48000, std::make_unique<RecordingPort>(calls),
                                     quiet_services());
  }
  std::uint64_t counter(PluginEngineState& engine) { return engine.share_change_counter()->load(); }

  // A session that refers to a 10-second song.
  static PracticeSession ten_second_song() {
    PracticeSession session;
    session.currentAudioPath = "/songs/song.wav";
    session.audioMetadata = AudioMetadata{"/songs/song.wav", 10'000, 44100, 2, "wav", 0};
    return session;
  }

  // Views until the running job is over.
  EngineViewSnapshot settle(PluginEngineState& engine) {
    for (const auto end = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < end;) {
      auto view = engine.view_snapshot();
      if (!view.job) return view;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "job never ended";
    return engine.view_snapshot();
  }

  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(PluginEngine, StartsAtItsInitialValues) {
  auto engine = make();
  EXPECT_EQ(engine.revision(), 1u);
  EXPECT_EQ(engine.generation(), 0u);
  EXPECT_EQ(engine.ticket(), 0u);
  EXPECT_EQ(counter(engine), 1u);
  const auto view = engine.view_snapshot();
  EXPECT_EQ(view.sampleRate, 48000u);
  EXPECT_FALSE(view.job);
  EXPECT_EQ(view.levels[0], 0.5f);
  EXPECT_EQ(default_view_snapshot().changeCounter, 0u);
  EXPECT_EQ(default_view_snapshot().sampleRate, 48000u);
}

TEST_F(PluginEngine, HostRatesBelowTheFloorBecome8000AndRepeatsDoNothing) {
  auto engine = make(false);
  struct Case {
    std::uint32_t in, stored;
  };
  for (const auto& c : {Case{0, 8000}, Case{7999, 8000}, Case{8001, 8001}, Case{44100, 44100}}) {
    engine.set_sample_rate(c.in);
    EXPECT_EQ(engine.sample_rate(), c.stored) << c.in;
  }
  const auto before = counter(engine);
  engine.set_sample_rate(44100);
  EXPECT_EQ(counter(engine), before);
  EXPECT_EQ(calls->rates.back(), 44100u);
}

TEST_F(PluginEngine, SeeksClampToTheSongAndGoToZeroWithoutAudio) {
  auto engine = make(false);
  engine.handle_command(seek(5000));
  EXPECT_EQ(engine.session().playerState.positionMs, 0u);
  engine.install_session(ten_second_song());
  engine.handle_command(seek(25'000));
  EXPECT_EQ(engine.session().playerState.positionMs, 10'000u);
  EXPECT_EQ(calls->seeks.back(), 10'000u);
}

TEST_F(PluginEngine, LoopsAreCutToTheSongAndEmptyOrRepeatedLoopsChangeNothing) {
  auto engine = make(false);
  engine.install_session(ten_second_song());
  engine.handle_command(set_loop(2000, 60'000, LoopMode::Loop));
  ASSERT_TRUE(engine.session().loopRegion);
  EXPECT_EQ(*engine.session().loopRegion, (LoopRegion{2000, 10'000, true}));
  EXPECT_TRUE(calls->mixes.back().loop.has_value());

  const auto before = counter(engine);
  const auto mixes = calls->mixes.size();
  const EngineCommand unchanged[] = {
      set_loop(2000, 60'000, LoopMode::Loop),
      set_loop(12'000, 20'000, LoopMode::Loop),
      set_loop(1000, 3000, LoopMode::None),
      command(EngineCommand::PickAudio),
      command(99),
  };
  for (const auto& command : unchanged) engine.handle_command(command);
  EXPECT_EQ(counter(engine), before);
  EXPECT_EQ(calls->mixes.size(), mixes);

  engine.handle_command(command(EngineCommand::ClearLoop));
  EXPECT_FALSE(engine.session().loopRegion->enabled);
  EXPECT_EQ(counter(engine), before + 1);
}

TEST_F(PluginEngine, ASecondAnalyseRequestForTheSameRevisionIsBusy) {
  auto engine = make();
  engine.install_session(ten_second_song());
  engine.handle_command(command(EngineCommand::AnalyzeHarmony));
  ASSERT_TRUE(engine.current_job());
  EXPECT_EQ(engine.current_job()->kind, 2u);
  EXPECT_EQ(engine.status().kind, EngineStatus::Kind::None);
  engine.handle_command(command(EngineCommand::AnalyzeHarmony));
  EXPECT_EQ(engine.status().kind, EngineStatus::Kind::Busy);
  EXPECT_EQ(engine.ticket(), 2u);

  // The job's failure (no chord model here) reaches the status once taken in.
  const auto view = settle(engine);
  EXPECT_EQ(view.status.kind, EngineStatus::Kind::Error);
  engine.handle_command(command(EngineCommand::ClearStatus));
  EXPECT_EQ(engine.status().kind, EngineStatus::Kind::None);
}

TEST_F(PluginEngine, WithoutAWorkerJobsReportUnavailableWithoutACounterChange) {
  auto engine = make(false);
  engine.install_session(ten_second_song());
  const auto before = counter(engine);
  engine.handle_command(command(EngineCommand::SeparateStems));
  EXPECT_EQ(engine.status().kind, EngineStatus::Kind::WorkerUnavailable);
  EXPECT_EQ(counter(engine), before);

  auto silent = make(false);
  const auto idle = counter(silent);
  silent.handle_command(command(EngineCommand::SeparateStems));  // no song: nothing at all
  silent.handle_command(command(EngineCommand::AnalyzeHarmony));
  EXPECT_EQ(silent.status().kind, EngineStatus::Kind::None);
  EXPECT_EQ(counter(silent), idle);
}

TEST_F(PluginEngine, HostPlayStartsAtTheLoopAndPushesTheMix) {
  auto engine = make(false);
  PracticeSession session = ten_second_song();
  session.loopRegion = LoopRegion{4000, 6000, true};
  session.playerState.positionMs = 8000;
  engine.install_session(session);
  const auto revision = engine.revision();
  engine.set_parameter(static_cast<std::uint32_t>(HostParameter::TransportPlay), 1.0);
  EXPECT_TRUE(engine.session().playerState.playing);
  EXPECT_EQ(engine.session().playerState.positionMs, 4000u);
  EXPECT_EQ(calls->seeks.back(), 4000u);
  EXPECT_TRUE(calls->mixes.back().playing);
  EXPECT_EQ(engine.revision(), revision + 1);

  engine.set_parameter(8 + 3 * 1 + 2, 1.0);  // drums solo
  EXPECT_TRUE(engine.session().stem_state(StemKind::Drums).soloed);
  engine.set_parameter(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(engine.session().masterVolume, 0.0f);
}

TEST_F(PluginEngine, OpenedSongArrivesThroughTheWorkerAndStaleResultsAreDropped) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 44100);
  auto engine = make();
  engine.handle_command(open_audio(dir / "song.wav"));
  EXPECT_EQ(engine.revision(), 2u);
  auto view = settle(engine);
  EXPECT_TRUE(view.hasAudio);
  ASSERT_TRUE(engine.source());
  EXPECT_EQ(calls->loads, 1);
  EXPECT_EQ(view.session.duration_ms(), 1000u);
  engine.handle_command(seek(5000));
  EXPECT_EQ(engine.session().playerState.positionMs, 1000u);
  // The tempo result arrives from the worker; wait for it (bounded) instead of guessing a delay.
  for (int i = 0; i < 2000 && engine.view_snapshot().session.bpm != 96.0f; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(engine.view_snapshot().session.bpm, 96.0f);

  // A new session before the result is taken in: the result is not applied.
  engine.handle_command(open_audio(dir / "song.wav"));
  engine.install_session(PracticeSession{});
  std::this_thread::sleep_for(50ms);
  view = engine.view_snapshot();
  EXPECT_FALSE(view.hasAudio);
  EXPECT_FALSE(engine.source());
  EXPECT_EQ(calls->loads, 1);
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
  return {event(2.0f, 3.0f, "G"), event(0.0f, std::nullopt, "C"),
          event(std::numeric_limits<float>::quiet_NaN(), 1.0f, "Am"), event(1.0f, 2.5f, "F"),
          event(3.5f, 4.0f, "unknown")};
}

// The timeline of raw_chords() once cleaned: ordered, every event ended, no overlap.
void expect_clean(const ChordTimeline& timeline) {
  ASSERT_TRUE(timeline);
  std::vector<std::tuple<std::string, float, float>> got;
  for (const auto& e : *timeline) got.emplace_back(e.chordName, e.timestamp, *e.endTimestamp);
  const std::vector<std::tuple<std::string, float, float>> want = {
      {"C", 0.0f, 0.001f}, {"F", 1.0f, 2.0f}, {"G", 2.0f, 3.0f}};
  EXPECT_EQ(got, want);
}

TEST_F(PluginEngine, RecognisedAndRestoredChordListsAreStoredClean) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 44100);
  auto services = quiet_services();
  services.analyze_harmony = [](const HarmonyInput&,
                                ProgressSink&) -> std::expected<HarmonyResult, std::string> {
    HarmonyResult result;
    result.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(raw_chords());
    return result;
  };
  auto engine =
      PluginEngineState::create(48000, std::make_unique<RecordingPort>(calls), std::move(services));
  PracticeSession session = ten_second_song();
  session.currentAudioPath = (dir / "song.wav").string();
  session.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(raw_chords());
  engine.install_session(session);  // a restored state
  expect_clean(engine.session().chordTimeline);

  engine.handle_command(command(EngineCommand::AnalyzeHarmony));
  EXPECT_EQ(settle(engine).status.kind, EngineStatus::Kind::None);
  expect_clean(engine.session().chordTimeline);

  // A project written with the raw list opens with the clean one.
  ASSERT_TRUE(save_project(dir / "raw.wendra", session));
  engine.submit_open_project(ProjectRequest{dir / "raw.wendra"});
  EXPECT_EQ(settle(engine).status.kind, EngineStatus::Kind::None);
  EXPECT_EQ(engine.session().currentAudioPath, (dir / "song.wav").string());
  expect_clean(engine.session().chordTimeline);
}

// The plug-in as its shell creates it: the analyse request runs the harmony job,
// here without any chord model, and fills the session's key and chords.
TEST_F(PluginEngine, AnalyseRequestFindsKeyAndChordsWithoutModels) {
  testing_support::TempDir dir;
  engine_test::write_c_major_song(dir / "triad.wav");
  auto engine = PluginEngineState::create(48000, std::make_unique<RecordingPort>(calls));
  engine.handle_command(open_audio(dir / "triad.wav"));
  ASSERT_TRUE(settle(engine).hasAudio);
  engine.handle_command(command(EngineCommand::AnalyzeHarmony));
  const auto view = settle(engine);
  EXPECT_EQ(view.status.kind, EngineStatus::Kind::None) << view.status.text;
  ASSERT_TRUE(view.session.keySignature);
  EXPECT_EQ(view.session.keySignature->tonic, "C");
  ASSERT_FALSE(view.session.chordTimeline->empty());
  EXPECT_EQ(view.session.chordTimeline->front().chordName, "C");
}

// A song path that is not valid UTF-8 opens and plays this run; the project
// stores it as text with U+FFFD, so saving never fails.
TEST_F(PluginEngine, NonTextSongPathOpensThisRunAndSavesAsText) {
  testing_support::TempDir dir;
  const fs::path song = dir / "song\xFF.wav";
  engine_test::write_song(song, 4410);
  auto engine = make();
  engine.handle_command(open_audio(song));
  ASSERT_TRUE(settle(engine).hasAudio);
  ASSERT_TRUE(engine.session().currentAudioPath);
  EXPECT_EQ(*engine.session().currentAudioPath, song.string());
  EXPECT_TRUE(decode_song_file(*engine.session().currentAudioPath));
  const std::string as_text = (dir / "song\xEF\xBF\xBD.wav").string();
  EXPECT_EQ(engine.session().audioMetadata->path, as_text);

  PracticeSession session = engine.session();
  session.stemPaths.set(StemKind::Drums, (dir / "\xFF" / "drums.wav").string());
  auto saved = save_project(dir / "song.wendra", session);
  ASSERT_TRUE(saved) << saved.error();
  auto reopened = open_project(*saved);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened->currentAudioPath, as_text);
  EXPECT_EQ(reopened->audioMetadata->path, as_text);
  EXPECT_EQ(reopened->stemPaths.path(StemKind::Drums),
            (dir / "\xEF\xBF\xBD" / "drums.wav").string());
}

}  // namespace
