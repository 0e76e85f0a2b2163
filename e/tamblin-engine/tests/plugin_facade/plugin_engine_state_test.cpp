#include "tamblin/plugin_engine_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_test_audio.h"
#include "tamblin/host_parameters.h"
#include "testing/temp_dir.h"

using namespace tamblin;
using namespace std::chrono_literals;

namespace {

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
  std::this_thread::sleep_for(20ms);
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

}  // namespace
