// The plug-in engine's per-stem meters: each stem's peak is measured on its own track
// after the stem's gain, and a block the mix did not render leaves every stem at 0.

#include <gtest/gtest.h>

#include "plugin_test_support.h"
#include "tamblin/plugin_playback.h"

using namespace tamblin;

namespace {

constexpr std::uint32_t kRate = 48000;

TEST(PluginMeters, EachStemPeakIsItsTrackAfterItsGainAndABlockWithoutARenderClearsThem) {
  struct Stem {
    StemKind kind;
    double amplitude;  // of the stem's left channel
    bool muted;
    float expected;
  };
  const Stem stems[] = {
      {StemKind::Vocals, 0.5, false, 0.5f},
      {StemKind::Drums, 0.0, false, 0.0f},  // silent
      {StemKind::Bass, 0.5, true, 0.0f},    // muted: its gain is 0
      {StemKind::Other, 0.25, false, 0.25f},
  };
  PracticeSession session = plugin_test::song_session(1000);
  std::vector<StemEntry> entries;
  std::vector<SourceEntry> tracks;
  for (const Stem& s : stems) {
    const std::string path = "/stems/" + std::string(stem_kind_name(s.kind)) + ".wav";
    session.stemPaths.set(s.kind, path);
    session.stem_state_mut(s.kind).muted = s.muted;
    entries.emplace_back(s.kind, path);
    tracks.push_back({static_cast<std::uint8_t>(stem_index(s.kind)),
                      std::make_shared<const pcm::AudioBuffer>(
                          engine_test::stereo_sine(kRate, kRate, s.amplitude))});
  }
  auto prepared = prepare_sources(stem_set_source(entries, tracks, 1000), kRate);
  ASSERT_TRUE(prepared);
  const auto engine = PluginPlayback::build(session, std::move(*prepared), true);

  std::vector<float> left(512), right(512);
  engine->render(left, right);
  engine->meter(left, right);
  std::array<float, 6> expected{};
  for (const Stem& s : stems) expected[stem_index(s.kind)] = s.expected;
  const std::array<float, 6> peaks = engine->stem_peaks();
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(peaks[k], expected[k], 0.01) << k;
  EXPECT_GT(peaks[stem_index(StemKind::Vocals)], 0.45f);

  engine->meter(left, right);  // bypass, or no source at the host's rate
  EXPECT_EQ(engine->stem_peaks(), (std::array<float, 6>{}));
  engine->render(left, right);
  engine->clear_meters();
  EXPECT_EQ(engine->stem_peaks(), (std::array<float, 6>{}));
}

}  // namespace
