#include <gtest/gtest.h>

#include <cmath>

#include "plugin_test_support.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_playback.h"

using namespace tamblin;
using plugin_test::process_block;

namespace {

TEST(HostSync, TargetFrameFollowsSpeedAndLoop) {
  struct Case {
    std::int64_t project_time;
    double speed;
    std::optional<LoopFrames> loop;
    std::uint64_t target;
  };
  const Case cases[] = {
      {96'000, 0.5, std::nullopt, 48'000},
      {240'000, 0.5, LoopFrames{48'000, 96'000}, 72'000},
      {-500, 1.0, std::nullopt, 0},
      {1000, NAN, std::nullopt, 1000},
      {1000, 5.0, std::nullopt, 2000},
      {1000, 0.1, std::nullopt, 250},
      {10, 1.0, LoopFrames{7, 7}, 7},  // a loop without length counts as one frame
      {INT64_MAX, 2.0, std::nullopt, UINT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_sync_target_frame(c.project_time, c.speed, c.loop), c.target)
        << c.project_time << " x " << c.speed;
  EXPECT_EQ(host_sync_drift_threshold(48'000), 2400u);
  EXPECT_EQ(host_sync_drift_threshold(8000), 400u);
  EXPECT_EQ(host_sync_drift_threshold(4000), 256u);
}

class Transport : public testing::Test {
 protected:
  // An engine playing a 10-second song at 48 kHz, its renderer swapped in.
  void load(PracticeSession session) {
    engine = std::make_unique<PluginEngineState>(48000, audio.services());
    engine->install_session(std::move(session));
    ASSERT_TRUE(plugin_test::eventually([&] { return engine->has_prepared_engine(); }));
    process_block(*engine, 0);
    ASSERT_TRUE(engine->engine().has_source());
    ASSERT_TRUE(plugin_test::eventually([&] {
      engine->poll_restore_result();
      return engine->phase() == EnginePhase::AudioLoaded;
    }));
  }
  // One host block: transport first, then a render of `frames`.
  std::uint64_t host_block(bool playing, std::int64_t project_time, std::size_t frames = 0) {
    engine->apply_host_sync(playing, project_time);
    process_block(*engine, frames);
    return engine->engine().position_frames();
  }

  plugin_test::FakeAudio audio;
  std::unique_ptr<PluginEngineState> engine;
};

TEST_F(Transport, HostSyncMovesThePlayerOnlyBeyondTheDriftThreshold) {
  PracticeSession session = plugin_test::song_session();
  session.hostSync = true;
  session.speedFactor = 0.5;
  load(session);

  EXPECT_EQ(host_block(true, 94'000), 47'000u);  // the host starts: seek at once
  EXPECT_TRUE(engine->engine().playing());
  EXPECT_EQ(host_block(true, 96'000), 47'000u);  // target 48000, drift 1000: left alone
  EXPECT_EQ(host_block(true, 80'000), 40'000u);  // drift 7000: moved
  EXPECT_EQ(host_block(true, 96'000), 48'000u);
  // While the host stands still its cursor still moves the player.
  EXPECT_EQ(host_block(false, 10'000), 5'000u);
  EXPECT_FALSE(engine->engine().playing());
  EXPECT_EQ(host_block(false, 200'000), 100'000u);

  // Starting at a negative project time seeks to 0 and starts the renderer.
  EXPECT_EQ(host_block(true, -500, 256), 256u / 2);
  EXPECT_TRUE(engine->session().playerState.playing);  // the session mirrors the host
}

TEST_F(Transport, FreeModeIgnoresTheHostAndBypassStopsTheFeedback) {
  load(plugin_test::song_session());
  EXPECT_EQ(host_block(true, 96'000), 0u);
  EXPECT_FALSE(engine->engine().playing());
  EXPECT_FALSE(engine->last_host_playing());  // not even recorded

  engine->apply_host_change(static_cast<std::uint16_t>(HostParameter::TransportPlay), 1.0f);
  process_block(*engine, 480);
  EXPECT_EQ(engine->session().playerState.positionMs, 10u);
  engine->apply_host_change(static_cast<std::uint16_t>(HostParameter::Bypass), 1.0f);
  std::vector<float> in(480, 0.5f), left(480), right(480);
  engine->engine_process(in, {}, left, right);
  EXPECT_EQ(engine->session().playerState.positionMs, 10u);  // nothing written back
  EXPECT_EQ(left[7], 0.5f);
  EXPECT_EQ(right[7], 0.5f);  // a missing right input is the left one
}

TEST(TransportWithoutSource, AHostPlayChangeStillSetsTheEnginePlayFlag) {
  plugin_test::FakeAudio audio;
  PluginEngineState engine(48000, audio.services());
  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::DawHostSync), 1.0f);
  engine.apply_host_sync(true, 1000);
  EXPECT_TRUE(engine.engine().playing());
  EXPECT_TRUE(engine.last_host_playing());
  EXPECT_FALSE(engine.session().playerState.playing);
}

// Play pressed while stopped beyond the end starts from the end, or from the
// loop start when an enabled loop leaves the position out. (A restored state
// can hold such a position until its audio is back.)
TEST(TransportPlay, PlayingFromBeyondTheEndStartsAtTheEndOrTheLoopStart) {
  struct Case {
    std::optional<LoopRegion> loop;
    std::uint64_t start_ms;
  };
  const Case cases[] = {{std::nullopt, 10'000},
                        {LoopRegion{2000, 4000, true}, 2000},
                        {LoopRegion{2000, 4000, false}, 10'000},
                        {LoopRegion{2000, 14'000, true}, 2000}};
  for (const auto& c : cases) {
    plugin_test::FakeAudio audio;
    audio.load_gate->close();  // the audio is still being decoded
    {
      PluginEngineState engine(48000, audio.services());
      PracticeSession session = plugin_test::song_session(10'000);
      session.loopRegion = c.loop;
      session.playerState.positionMs = 12'000;
      engine.install_session(session);
      engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::TransportPlay), 1.0f);
      EXPECT_TRUE(engine.session().playerState.playing);
      EXPECT_EQ(engine.session().playerState.positionMs, c.start_ms);
      audio.load_gate->open();
    }
  }
}

TEST_F(Transport, ANonFiniteHostValueSetsTheMasterToZero) {
  load(plugin_test::song_session());
  const auto before = engine->edit_counter();
  engine->apply_host_change(static_cast<std::uint16_t>(HostParameter::MasterVolume), NAN);
  EXPECT_EQ(engine->session().masterVolume, 0.0f);
  EXPECT_EQ(engine->engine().master_gain(), 0.0f);
  EXPECT_EQ(engine->edit_counter(), before + 1);
}

}  // namespace
