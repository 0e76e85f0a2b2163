// Hand-overs between the engine record and its restore and prepare threads,
// and the audio thread's swap. Helper threads are held at gates so that each
// interleaving is forced rather than hoped for; the suite runs clean under the
// thread sanitizer.

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "plugin_test_support.h"
#include "tamblin/host_parameters.h"
#include "testing/allocation_counter.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

using namespace tamblin;
using plugin_test::eventually;
using plugin_test::process_block;

namespace {

std::string prepared_path(const PluginEngineState& engine) {
  if (!engine.prepared_sources()) return {};
  return std::get<FileKey>(engine.prepared_sources()->key).path;
}

PracticeSession song_at(const char* path) {
  PracticeSession session = plugin_test::song_session();
  session.currentAudioPath = path;
  return session;
}

// Polls until the restore of the current session is installed.
bool restored(PluginEngineState& engine) {
  return eventually([&] {
    engine.poll_restore_result();
    return engine.phase() != EnginePhase::Restoring;
  });
}

TEST(Handover, ARestoreReloadsTheSessionsAudioAndHandsOverAnEngineAtTheHostRate) {
  plugin_test::FakeAudio audio;
  PluginEngineState engine(48000, audio.services());
  const auto before = engine.state_revision()->load();
  engine.install_session(plugin_test::song_session());
  EXPECT_EQ(engine.phase(), EnginePhase::Restoring);
  EXPECT_GT(engine.state_revision()->load(), before);
  ASSERT_TRUE(restored(engine));
  EXPECT_EQ(engine.phase(), EnginePhase::AudioLoaded);
  EXPECT_EQ(prepared_path(engine), plugin_test::kSongPath);

  // The restore published its engine at the host rate: no second prepare.
  EXPECT_EQ(audio.rates(), (std::vector<std::uint32_t>{48000}));
  ASSERT_TRUE(engine.has_prepared_engine());
  process_block(engine);
  EXPECT_FALSE(engine.has_prepared_engine());
  EXPECT_TRUE(engine.engine().has_source());
  EXPECT_EQ(engine.retired_engine_count(), 1u);  // the engine without a source
  engine.poll_restore_result();
  EXPECT_EQ(engine.retired_engine_count(), 0u);

  // A session without audio starts no restore and is idle at once.
  engine.install_session(PracticeSession{});
  EXPECT_EQ(engine.phase(), EnginePhase::Ready);
  EXPECT_TRUE(engine.idle());
  EXPECT_FALSE(engine.engine().has_source());
}

TEST(Handover, ARestoreOvertakenByANewerStateIsDropped) {
  // Each song's restore waits at its own gate, so the overtaken one can be
  // made to finish last, after the newer one has published its result.
  struct Gates {
    plugin_test::Gate first, second;
    std::atomic<bool> first_loaded{false};
  };
  auto gates = std::make_shared<Gates>();
  plugin_test::FakeAudio audio;
  PluginEngineServices services = audio.services();
  services.load_sources = [gates, load = services.load_sources](const PracticeSession& session) {
    const bool first = session.currentAudioPath == "/songs/first.wav";
    (first ? gates->first : gates->second).pass();
    auto loaded = load(session);
    if (first) gates->first_loaded = true;
    return loaded;
  };
  PluginEngineState engine(48000, std::move(services));
  engine.install_session(song_at("/songs/first.wav"));
  ASSERT_TRUE(gates->first.wait_for_arrivals(1));
  engine.install_session(song_at("/songs/second.wav"));
  ASSERT_TRUE(gates->second.wait_for_arrivals(1));

  gates->second.open();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(engine.handles()->restore_mutex);
    return engine.handles()->restore.has_value();
  }));
  gates->first.open();
  ASSERT_TRUE(eventually([&] { return gates->first_loaded.load(); }));
  // The event that the overtaken restore's thread has ended: its last steps are done.
  ASSERT_TRUE(
      testing_support::wait_until_no_thread_named(base::os_thread_name("tamblin-vst3-restore")));

  ASSERT_TRUE(restored(engine));
  EXPECT_EQ(engine.phase(), EnginePhase::AudioLoaded);
  EXPECT_EQ(prepared_path(engine), "/songs/second.wav");
  ASSERT_TRUE(engine.has_prepared_engine());
  process_block(engine);
  EXPECT_TRUE(engine.engine().has_source());
  EXPECT_EQ(audio.rates().size(), 1u);  // only the newer restore built an engine
}

TEST(Handover, ARestoreThatCannotDecodeLeavesTheSessionWithoutAudio) {
  testing_support::TempDir dir;
  PluginEngineServices services;
  services.start_worker = false;
  PluginEngineState engine(48000, std::move(services));
  engine.install_session(song_at((dir / "missing.wav").c_str()));
  ASSERT_TRUE(restored(engine));
  EXPECT_EQ(engine.phase(), EnginePhase::RestoreFailed);
  EXPECT_EQ(engine_phase_key(engine.phase()), "status.unavailable");
  EXPECT_EQ(engine.notice().kind, EngineNotice::Kind::Message);
  EXPECT_TRUE(engine.notice().text.starts_with("Could not find audio file: "))
      << engine.notice().text;
  EXPECT_EQ(engine.session().currentAudioPath, (dir / "missing.wav").string());
  EXPECT_FALSE(engine.has_prepared_engine());
}

// Stems that were deleted give up the stem set: the song plays, and says so.
TEST(Handover, ASessionWhoseStemsAreGoneRestoresWithTheSong) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "song.wav", 4800, 48000);
  PracticeSession session = song_at((dir / "song.wav").c_str());
  session.stemPaths.set(StemKind::Vocals, (dir / "vocals.wav").string());
  PluginEngineServices services;
  services.start_worker = false;
  PluginEngineState engine(48000, std::move(services));
  engine.install_session(session);
  ASSERT_TRUE(restored(engine));
  EXPECT_EQ(engine.phase(), EnginePhase::AudioLoaded);
  EXPECT_EQ(engine_notice_key(engine.notice()), "project.fallback");
  EXPECT_EQ(engine.session().duration_ms(), 100u);
  EXPECT_FALSE(engine.session().waveform->empty());  // rebuilt from the song
  ASSERT_TRUE(eventually([&] { return engine.has_prepared_engine(); }));
}

TEST(Handover, APrepareOvertakenByARateChangeIsIgnoredAndANewOneFollows) {
  plugin_test::FakeAudio audio;
  audio.source = plugin_test::song_source(1000);  // every rate resamples it
  PluginEngineState engine(48000, audio.services());
  engine.install_session(plugin_test::song_session());
  ASSERT_TRUE(restored(engine));
  process_block(engine);
  engine.poll_restore_result();

  audio.prepare_gate->close();
  engine.set_host_sample_rate(96000);
  ASSERT_TRUE(audio.prepare_gate->wait_for_arrivals(2));  // restore's, then this one
  engine.set_host_sample_rate(88200);
  ASSERT_TRUE(audio.prepare_gate->wait_for_arrivals(3));
  audio.prepare_gate->open();
  EXPECT_EQ(audio.rates(), (std::vector<std::uint32_t>{48000, 96000, 88200}));

  // Until an engine at the host rate arrives, the old one stays and is silent.
  ASSERT_TRUE(eventually([&] { return engine.has_prepared_engine(); }));
  process_block(engine);
  EXPECT_EQ(engine.engine().rate(), 88200u);

  // An engine in the slot for an older request is left there by the audio thread.
  {
    std::lock_guard lock(engine.handles()->prepared_mutex);
    engine.handles()->prepared =
        PreparedEngine{std::make_unique<PluginPlayback>(88200), engine.load_generation(),
                       engine.handles()->request_sequence.load() - 1, engine.edit_counter(), 88200};
  }
  process_block(engine);
  EXPECT_TRUE(engine.has_prepared_engine());
  EXPECT_TRUE(engine.engine().has_source());
}

// A prepared engine built before the latest edit takes the session's mix
// when it is swapped in, and continues at the session's position.
TEST(Handover, ASwappedInEngineCatchesUpWithEditsMadeWhileItWasBuilt) {
  plugin_test::FakeAudio audio;
  audio.prepare_gate->close();
  PluginEngineState engine(48000, audio.services());
  engine.install_session(plugin_test::song_session());
  ASSERT_TRUE(audio.prepare_gate->wait_for_arrivals(1));
  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::MasterVolume), 0.25f);
  engine.handle_editor_command(SeekCommand{3000});
  audio.prepare_gate->open();
  ASSERT_TRUE(eventually([&] { return engine.has_prepared_engine(); }));
  process_block(engine, 0);
  EXPECT_TRUE(engine.engine().has_source());
  EXPECT_EQ(engine.engine().master_gain(), 0.5f);
  EXPECT_EQ(engine.engine().position().ms, 3000u);
}

// The audio thread's part: swaps and the block render allocate and free
// nothing until the retired list is full; the ninth undrained swap frees the
// engine it replaces right there.
TEST(Handover, SwapsAllocateNothingAndTheNinthUndrainedSwapFreesOnTheAudioThread) {
  plugin_test::FakeAudio audio;
  PluginEngineState engine(48000, audio.services());
  PracticeSession session = plugin_test::song_session();
  session.hostSync = true;
  engine.install_session(session);
  ASSERT_TRUE(restored(engine));
  process_block(engine);
  engine.poll_restore_result();
  ASSERT_EQ(engine.retired_engine_count(), 0u);

  std::vector<float> in(512, 0.25f), left(512), right(512);
  const auto audio_block = [&](std::int64_t project_time) {
    testing_support::AllocationCounter counter;
    engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::PlaybackSpeed), 0.6f);
    engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::InputMonitor), 0.5f);
    engine.apply_host_sync(project_time % 2 == 0, project_time);
    engine.engine_process(in, in, left, right);
    return std::pair{counter.allocations(), counter.frees()};
  };
  EXPECT_EQ(audio_block(0), (std::pair<std::size_t, std::size_t>{0, 0}));

  for (int swap = 1; swap <= 9; ++swap) {
    engine.start_prepare(*engine.prepared_sources(), 48000);
    ASSERT_TRUE(eventually([&] { return engine.has_prepared_engine(); })) << swap;
    const auto [allocations, frees] = audio_block(512 * swap);
    EXPECT_FALSE(engine.has_prepared_engine()) << swap;
    EXPECT_EQ(allocations, 0u) << swap;
    if (swap <= 8) {
      EXPECT_EQ(frees, 0u) << swap;
      EXPECT_EQ(engine.retired_engine_count(), static_cast<std::size_t>(swap));
    } else {
      EXPECT_GT(frees, 0u);
      EXPECT_EQ(engine.retired_engine_count(), 8u);
    }
  }
  engine.drain_worker_events();  // the editor's next frame frees the list
  EXPECT_EQ(engine.retired_engine_count(), 0u);
}

TEST(Handover, TheBlockMixesTheMonitoredInputAndBypassPassesItThrough) {
  plugin_test::FakeAudio audio;
  PluginEngineState engine(48000, audio.services());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> in_left{0.5f, nan, 0.9f, -0.2f}, in_right{0.1f, 0.3f, nan};
  std::vector<float> left(4), right(4);

  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::InputMonitor), 1.0f);
  engine.engine_process(in_left, in_right, left, right);  // no source: input alone
  EXPECT_EQ(left, (std::vector<float>{0.5f, 0.0f, 0.9f, -0.2f}));
  EXPECT_EQ(right, (std::vector<float>{0.1f, 0.3f, 0.9f, -0.2f}));  // missing or NaN: the left
  EXPECT_EQ(engine.engine().output_peaks(), (std::array<float, 2>{0.9f, 0.9f}));

  engine.apply_host_change(static_cast<std::uint16_t>(HostParameter::Bypass), 1.0f);
  engine.engine_process(in_left, in_right, left, right);
  EXPECT_EQ(left, (std::vector<float>{0.5f, 0.0f, 0.9f, -0.2f}));
  EXPECT_EQ(right, (std::vector<float>{0.1f, 0.3f, 0.0f, -0.2f}));  // NaN: 0
  engine.engine_process({}, {}, left, right);
  EXPECT_EQ(left, (std::vector<float>(4, 0.0f)));  // bypass without input is silence

  EXPECT_EQ(engine.engine().blocks_rendered(), 3u);
  engine.processing_stopped();
  EXPECT_EQ(engine.engine().blocks_rendered(), 0u);
  EXPECT_EQ(engine.engine().output_peaks(), (std::array<float, 2>{0.0f, 0.0f}));
}

}  // namespace
