/*
 * Drives the playback engine against a scripted fake audio device, whose buffers the tests pull by
 * hand. Each engine test builds its own rig, loads or plays a short sine, pulls buffers and then
 * reads positions, insert flags, levels or the number of streams built. The practice session is
 * passed into the calls, so a test changes the session first and then calls play or sync_mix to
 * apply it.
 */
#include "tamblin/playback_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio_device/fake_backend.h"
#include "testing/signals.h"

namespace tamblin {
namespace {

using audio_device::FakeHost;

// The fake device and the test song share this rate, so the default 0.2 s song is 9,600 frames, or
// 200 ms.
constexpr std::uint32_t kRate = 48000;

// The order of the members matters: the engine's callback reads host through this, so host is
// declared first, which constructs it before the engine and destroys it after.
struct EngineRig {
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  PlaybackEngine engine{
      [this]() -> std::expected<std::shared_ptr<audio_device::DeviceHost>, std::string> {
        return host;
      }};
  PracticeSession session;
  PlaybackSource song;

  explicit EngineRig(double seconds = 0.2) {
    audio_device::FakeDeviceScript device;
    device.name = "Fake";
    // Two channels of 32-bit floats are what the sample counts passed to drive and the 4-byte
    // reads in the peak helper rely on.
    device.default_config =
        audio_device::DeviceConfig{kRate, 2, audio_device::SampleFormat::F32, {}};
    host->devices.push_back(device);
    const auto n = static_cast<std::size_t>(seconds * kRate);
    const auto tone = testing_support::sine(440.0, kRate, n, 0.3);
    song = file_source("song.wav", std::make_shared<const pcm::AudioBuffer>(
                                       pcm::ChannelLayout::stereo(),
                                       testing_support::interleave({tone, tone}), kRate));
  }
  // One 512-frame device buffer.
  void block() { host->drive(1024); }
  // Streams that have closed still count, so a reload shows up as a second one.
  std::size_t streams_built() const { return host->streams().size(); }
};

TEST(StudioPitchControl, CompensatesVarispeedWithinTwoOctaves) {
  struct Case {
    float pitch;
    double speed;
    float expected;
  };
  // The control is the pitch minus 12 semitones per doubling of speed, held within 24 either way.
  // Speed 2 gives 0 - 12 = -12; pitch 6 at speed 0.25 gives 6 + 24 = 30, held to 24. A NaN pitch
  // counts as 0 and a NaN speed as 1.
  const Case cases[] = {{0.0f, 2.0, -12.0f},
                        {12.0f, 0.5, 24.0f},
                        {6.0f, 0.25, 24.0f},
                        {NAN, 1.0, 0.0f},
                        {3.0f, NAN, 3.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(studio_pitch_control(c.pitch, c.speed), c.expected);
}

TEST(PlaybackEngine, NothingFailsWhileUnloaded) {
  EngineRig rig;
  // With nothing loaded, seek ignores the target of 5000 and hands back the fallback position, its
  // second argument.
  EXPECT_EQ(rig.engine.seek(5000, 1200), (PlaybackPosition{1200, false}));
  EXPECT_FALSE(rig.engine.position());
  EXPECT_FALSE(rig.engine.pause(rig.session));
  EXPECT_FALSE(rig.engine.sync_mix(rig.session));
  rig.engine.set_stem_insert(0, nullptr);
  EXPECT_EQ(rig.streams_built(), 0u);
}

TEST(PlaybackEngine, EnsureSourceLoadsOnceAndSeeksWhilePausedReportAtOnce) {
  EngineRig rig;
  ASSERT_EQ(rig.engine.ensure_source(rig.song, rig.session), kRate);
  // Asking again for the source already loaded must keep the open stream, hence the count of one
  // below.
  ASSERT_EQ(rig.engine.ensure_source(rig.song, rig.session), kRate);
  EXPECT_EQ(rig.streams_built(), 1u);
  EXPECT_TRUE(rig.engine.has_source(rig.song));
  rig.block();

  EXPECT_EQ(rig.engine.seek(120, 0), (PlaybackPosition{120, false}));
  EXPECT_EQ(rig.engine.position(), (PlaybackPosition{120, false}));  // renderer not there yet
  rig.block();
  EXPECT_EQ(rig.engine.position(), (PlaybackPosition{120, false}));  // now the renderer's
  EXPECT_EQ(rig.engine.seek(9999, 0).ms, 200u);                      // beyond the end: the end
}

TEST(PlaybackEngine, EndOfSourceReleasesTheOutputAndPlayReloads) {
  EngineRig rig;
  ASSERT_TRUE(rig.engine.play(rig.song, rig.session));
  // 9,600 frames take about 19 buffers of 512, so the limit of 100 leaves ample room and still
  // stops the test from hanging if the end is not reached.
  for (int i = 0; i < 100 && rig.engine.is_active(); ++i) {
    rig.block();
    rig.engine.position();
  }
  ASSERT_TRUE(rig.engine.is_finished());
  // The stream may still be alive when the engine reports the end, so the test waits up to a
  // second for it to go.
  EXPECT_TRUE(rig.host->wait_until_no_live_stream(std::chrono::seconds(1)));
  EXPECT_EQ(rig.engine.position(), (PlaybackPosition{200, false}));

  // The position also follows the session after the output is released: 200 lies outside the loop
  // 50..150, so it moves to the loop's start.
  rig.session.loopRegion = LoopRegion{50, 150, true};
  EXPECT_EQ(rig.engine.sync_mix(rig.session), (PlaybackPosition{50, false}));

  // The loop is removed before playing from 40, which lies outside it.
  rig.session.loopRegion.reset();
  rig.session.playerState.positionMs = 40;
  auto again = rig.engine.play(rig.song, rig.session);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (PlaybackPosition{40, true}));
  EXPECT_EQ(rig.streams_built(), 2u);
}

// Leaves the audio untouched; it exists to report a chosen latency and so test which values the
// engine accepts.
struct LatencyInsert final : playback::InsertProcessor {
  explicit LatencyInsert(std::uint64_t l) : latency_(l) {}
  std::uint64_t latency() const noexcept override { return latency_; }
  void process(std::span<float>, std::span<float>, playback::InsertTransport) noexcept override {}
  void reset() noexcept override {}
  std::uint64_t latency_;
};

TEST(PlaybackEngine, StemInsertsKeepTheOutputOpenAtTheEnd) {
  EngineRig rig;
  ASSERT_TRUE(rig.engine.play(rig.song, rig.session));
  rig.engine.set_stem_insert(kFullMixEntry, std::make_unique<LatencyInsert>(513));
  EXPECT_EQ(rig.engine.insert_flags(), std::vector<bool>{false});  // latency refused
  rig.engine.set_stem_insert(kFullMixEntry, std::make_unique<LatencyInsert>(16));
  EXPECT_EQ(rig.engine.insert_flags(), std::vector<bool>{true});
  // 100 buffers are 51,200 frames, far past the end of the song.
  for (int i = 0; i < 100; ++i) rig.block();
  auto pos = rig.engine.position();
  ASSERT_TRUE(pos);
  EXPECT_FALSE(pos->playing);
  // With an insert in place the end stops playback but leaves the engine active, unlike the test
  // without inserts, where it becomes finished.
  EXPECT_TRUE(rig.engine.is_active());
}

// Halves the master mix.
struct HalfInsert final : playback::InsertProcessor {
  std::uint64_t latency() const noexcept override { return 0; }
  void process(std::span<float> l, std::span<float> r,
               playback::InsertTransport) noexcept override {
    for (auto& v : l) v *= 0.5f;
    for (auto& v : r) v *= 0.5f;
  }
  void reset() noexcept override {}
};

TEST(PlaybackEngine, MasterInsertRunsOnTheMixAndRefusesLongLatency) {
  EngineRig rig(1.0);
  EXPECT_FALSE(rig.engine.set_master_insert(std::make_unique<HalfInsert>()));  // unloaded: ignored
  ASSERT_TRUE(rig.engine.play(rig.song, rig.session));
  // The result carries an error text, so the EXPECT_FALSE checks on this call mean that the insert
  // was accepted.
  EXPECT_EQ(rig.engine.set_master_insert(std::make_unique<LatencyInsert>(131073)),
            "master latency out of range");
  // Returns the loudest sample of one buffer over both channels. Each call also moves playback on,
  // so successive peaks come from successive parts of the song.
  auto peak = [&] {
    auto bytes = rig.host->drive(1024);
    float m = 0.0f;
    for (std::size_t i = 0; i < 1024; ++i) {
      float v;
      std::memcpy(&v, bytes.data() + 4 * i, 4);
      m = std::max(m, std::fabs(v));
    }
    return m;
  };
  // Four buffers are thrown away so that the reference peak does not come from the very start of
  // playback.
  for (int i = 0; i < 4; ++i) peak();
  const float plain = peak();
  EXPECT_FALSE(rig.engine.set_master_insert(std::make_unique<HalfInsert>()));
  const float halved = peak();
  // One buffer holds more than four periods of the 440 Hz tone, so peaks of different buffers can
  // be compared. The bound of 0.75 leaves a margin above the exact half.
  EXPECT_LT(halved, plain * 0.75f);
  EXPECT_FALSE(rig.engine.set_master_insert(nullptr));
}

TEST(PlaybackEngine, LevelsFollowTheMetersWhilePlaying) {
  EngineRig rig(1.0);
  ASSERT_TRUE(rig.engine.ensure_source(rig.song, rig.session));
  EXPECT_EQ(rig.engine.levels(), PlaybackEngine::Levels{});  // not playing
  ASSERT_TRUE(rig.engine.play(rig.song, rig.session));
  rig.engine.levels();  // the first read opens the meter ring
  for (int i = 0; i < 8; ++i) rig.block();
  const auto levels = rig.engine.levels();
  EXPECT_EQ(levels.stems, (std::array<float, 6>{}));  // the full mix is not a stem
  EXPECT_GT(levels.master[0], 0.1f);
  EXPECT_GT(levels.master[2], 0.05f);
}

TEST(PlaybackEngine, LoadFailuresBecomeTexts) {
  EngineRig rig;
  // The device stays listed but is no longer the default, so opening the output fails and the
  // engine must remain unloaded.
  rig.host->default_index.reset();
  auto played = rig.engine.play(rig.song, rig.session);
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error(), "Audio output device error: no default output device available");
  EXPECT_TRUE(rig.engine.is_unloaded());

  // A stream error gets a prefix, while the invalid-input message below passes through unchanged.
  EXPECT_EQ(load_failure_text(playback::PlaybackError::stream("x")),
            "Audio output stream error: x");
  EXPECT_EQ(load_failure_text(playback::PlaybackError::invalid_input(
                "the playback tracks contained no playable samples")),
            "the playback tracks contained no playable samples");
}

}  // namespace
}  // namespace tamblin
