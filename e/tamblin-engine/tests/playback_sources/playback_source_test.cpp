/*
 * Checks how decoded audio and stem files become a playback source, how installing a source
 * updates the practice session, and how the session turns into a mix command for the renderer.
 * Most buffers are made in memory, many at 1000 Hz so that one frame is one millisecond and
 * expected values can be read off directly. The stem loading test writes real WAV files into a
 * temporary directory.
 */
#include "tamblin/playback_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_audio.h"
#include "testing/temp_dir.h"

using namespace tamblin;

namespace {

namespace fs = std::filesystem;

// Source entries hold their audio through a shared pointer to a const buffer; the move avoids
// copying the samples on the way in.
std::shared_ptr<const pcm::AudioBuffer> shared(pcm::AudioBuffer audio) {
  return std::make_shared<const pcm::AudioBuffer>(std::move(audio));
}

// Every sample is 0.25, so the peak and the RMS of any stretch are 0.25 too, however the frames
// are divided into buckets.
pcm::AudioBuffer mono(std::uint64_t frames, std::uint32_t rate) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(frames, 0.25f), rate);
}

TEST(PlaybackSource, DurationOfABufferSaturatesAndNeedsARate) {
  struct Case {
    pcm::AudioBuffer audio;
    std::uint64_t ms;
  };
  // A rate of 0 gives a duration of 0 instead of a division by zero. Three samples in stereo hold
  // one whole frame, which is 1 ms at 1000 Hz; the odd sample does not count.
  const Case cases[] = {
      {mono(44100, 44100), 1000},
      {engine_test::stereo_sine(22050, 44100), 500},
      {mono(100, 0), 0},
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(3, 0.0f), 1000), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_duration_ms(c.audio), c.ms);
}

TEST(PlaybackSource, OverviewBucketsFollowTheDurationWithinTheirLimits) {
  struct Case {
    std::uint64_t frames;  // at 1000 Hz
    std::size_t buckets;
  };
  // 100 s gives 10,000 buckets, or 100 per second. At that rate 3.2 s would give 320 and is raised
  // to 640, and 600 s would give 60,000 and is held to 16,384. A buffer of 100 frames gets 100, no
  // more buckets than frames.
  const Case cases[] = {{3200, 640}, {100'000, 10000}, {600'000, 16384}, {100, 100}};
  for (const auto& c : cases) {
    const StemOverview overview = stem_overview(mono(c.frames, 1000));
    EXPECT_EQ(overview.peaks.size(), c.buckets) << c.frames;
    EXPECT_EQ(overview.rms.size(), c.buckets);
    EXPECT_EQ(overview.durationMs, c.frames);
    EXPECT_FLOAT_EQ(overview.peaks.front(), 0.25f);
    EXPECT_FLOAT_EQ(overview.rms.back(), 0.25f);
  }
  // One sample is less than a stereo frame, so there is nothing to draw and the overview is empty.
  EXPECT_TRUE(
      stem_overview(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {0.5f}, 1000)).peaks.empty());
}

TEST(PlaybackSource, PlanarStemsAreReadInInterleavedOrder) {
  // Left plane loud, right plane quiet: the peak sees the loud channel either way.
  std::vector<float> planar(2 * 2000, 0.1f);
  // The first 2000 samples are the left plane. If the buffer were taken as interleaved, the later
  // buckets would see just the quiet half and peak at 0.1, so 0.8 in every bucket shows that the
  // planar flag was followed.
  std::fill(planar.begin(), planar.begin() + 2000, 0.8f);
  const StemOverview overview =
      stem_overview(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), planar, 1000, true));
  ASSERT_EQ(overview.peaks.size(), 640u);
  for (float peak : overview.peaks) EXPECT_FLOAT_EQ(peak, 0.8f);
}

TEST(PlaybackSource, CommonSampleRateNamesTheFirstRate) {
  auto source_with = [](std::vector<std::uint32_t> rates) {
    PlaybackSource source;
    for (auto rate : rates) source.entries.push_back({0, shared(mono(10, rate))});
    return source.common_sample_rate();
  };
  // The flag tells whether all entries agree on a usable rate. No entries, or a first rate of 0,
  // give rate 0; differing rates still name the first, 44100, with the flag off.
  EXPECT_EQ(source_with({}), (CommonSampleRate{false, 0}));
  EXPECT_EQ(source_with({0, 44100}), (CommonSampleRate{false, 0}));
  EXPECT_EQ(source_with({44100, 48000}), (CommonSampleRate{false, 44100}));
  EXPECT_EQ(source_with({48000, 48000}), (CommonSampleRate{true, 48000}));
}

TEST(PlaybackSource, LoadsPresentStemsInKindOrderWithBothProgressVariants) {
  testing_support::TempDir dir;
  engine_test::write_song(dir / "bass.wav", 4410);
  engine_test::write_song(dir / "drums.wav", 8820);
  StemPaths paths;
  // Bass is set before drums on purpose: the entries and the key below must still come out in kind
  // order, drums first.
  paths.set(StemKind::Bass, (dir / "bass.wav").string());
  paths.set(StemKind::Drums, (dir / "drums.wav").string());

  struct Step {
    std::uint64_t step, total;
    float fraction;
  };
  for (auto variant : {StemLoadVariant::Project, StemLoadVariant::Separation}) {
    std::vector<Step> steps;
    auto source = load_stem_source(paths, variant, [&](auto step, auto total, float fraction) {
      steps.push_back({step, total, fraction});
    });
    ASSERT_TRUE(source.has_value()) << source.error();
    ASSERT_EQ(source->entries.size(), 2u);
    EXPECT_EQ(source->entries[0].kind, 1);  // drums before bass
    EXPECT_EQ(source->entries[1].kind, 2);
    // The longer stem sets the duration: 8820 frames are 200 ms at 44100 Hz, twice the length of
    // the bass.
    EXPECT_EQ(source->durationMs, 200u);
    const auto& key = std::get<StemsKey>(source->key);
    ASSERT_EQ(key.stems.size(), 2u);
    EXPECT_EQ(key.stems[0].first, StemKind::Drums);
    ASSERT_TRUE(source->stemOverviews);
    // The overview array has a slot for each of the six kinds, indexed by kind, so just slots 1
    // and 2 are filled here.
    for (std::size_t k = 0; k < 6; ++k)
      EXPECT_EQ((*source->stemOverviews)[k].peaks.empty(), k != 1 && k != 2) << k;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step, 1u);
    EXPECT_EQ(steps[1].total, 2u);
    if (variant == StemLoadVariant::Project) {
      EXPECT_FLOAT_EQ(steps[0].fraction, 0.5f);
      EXPECT_FLOAT_EQ(steps[1].fraction, 1.0f);
    } else {
      // In the separation variant loading takes up the last 9 percent of a longer progress bar:
      // the first of two stems gives 0.91 + 0.045 = 0.955. The project variant reports step /
      // total directly.
      EXPECT_FLOAT_EQ(steps[0].fraction, 0.91f + 0.09f * 0.5f);
      EXPECT_FLOAT_EQ(steps[1].fraction, 1.0f);
    }
  }
}

TEST(PlaybackSource, LoadingFailsWithoutStemsOrOnAMissingFile) {
  // The empty callback means no progress is reported; failures arrive as error texts in the
  // result.
  EXPECT_EQ(load_stem_source({}, StemLoadVariant::Project, {}).error(),
            "No separated stems available");
  StemPaths paths;
  paths.set(StemKind::Vocals, "/no/such/vocals.wav");
  EXPECT_EQ(load_stem_source(paths, StemLoadVariant::Separation, {}).error(),
            "Could not find audio file: /no/such/vocals.wav");
}

TEST(PlaybackSource, FileSourceHasOneFullMixEntryAndNoOverviews) {
  const auto source = file_source("/songs/a.wav", shared(engine_test::stereo_sine(44100)));
  EXPECT_EQ(std::get<FileKey>(source.key).path, "/songs/a.wav");
  ASSERT_EQ(source.entries.size(), 1u);
  EXPECT_EQ(source.entries[0].kind, kFullMixEntry);
  EXPECT_EQ(source.durationMs, 1000u);
  // Overviews belong to stem sets, so a single file leaves them unset.
  EXPECT_FALSE(source.stemOverviews);
}

TEST(PlaybackSource, InstallingMarksStaleStemsAndKeepsThePlayheadInside) {
  PracticeSession session;
  session.currentAudioPath = "/songs/a.wav";
  session.stemPaths.set(StemKind::Drums, "/stems/drums.wav");
  // Both the playhead at 90 s and the loop's end at 80 s lie beyond the 60 s source installed
  // below, so both must be pulled back to 60,000. The loop starts at 50 s, inside the source, and
  // so survives.
  session.playerState.positionMs = 90'000;
  session.loopRegion = LoopRegion{50'000, 80'000, true};

  PlaybackSource full = file_source("/songs/a.wav", shared(mono(60'000, 1000)));
  install_source(session, full);
  // The session has stem paths but now plays the plain file, so its stems are marked stale;
  // installing the stem set further down clears the mark.
  EXPECT_TRUE(session.stemsStale);
  ASSERT_TRUE(session.audioMetadata);
  EXPECT_EQ(session.audioMetadata->path, "/songs/a.wav");
  EXPECT_EQ(session.audioMetadata->durationMs, 60'000u);
  EXPECT_EQ(session.audioMetadata->channels, 1u);
  EXPECT_EQ(session.audioMetadata->sampleRate, 1000u);
  EXPECT_EQ(session.playerState.positionMs, 60'000u);
  ASSERT_TRUE(session.loopRegion);
  EXPECT_EQ(session.loopRegion->endMs, 60'000u);

  PlaybackSource stems = stem_set_source({{StemKind::Drums, "/stems/drums.wav"}},
                                         {{1, shared(mono(60'000, 1000))}}, 60'000);
  install_source(session, stems);
  EXPECT_FALSE(session.stemsStale);
  EXPECT_EQ(session.stemOverviews, stems.stemOverviews);
}

TEST(PlaybackSource, MixCommandSolosMutesAndClampsPerTrack) {
  PracticeSession session;
  session.stem_state_mut(StemKind::Drums).soloed = true;
  session.stem_state_mut(StemKind::Drums).volume = 2.5f;
  session.stem_state_mut(StemKind::Bass).volume = 0.5f;
  session.speedFactor = 3.0;
  session.masterVolume = -1.0f;
  const std::vector<std::optional<StemKind>> tracks = {StemKind::Vocals, StemKind::Drums,
                                                       StemKind::Bass};
  auto command = build_mix_command(session, tracks, 44100, true);
  // The solo on drums silences the other tracks, even bass with its volume of 0.5, and the drums'
  // own 2.5 is held to 2. Gains follow the order of the track list. Speed 3 is likewise held to 2,
  // and the negative master volume to 0.
  EXPECT_EQ(command.gains, (std::vector<float>{0.0f, 2.0f, 0.0f}));
  EXPECT_FLOAT_EQ(command.fade_seconds, 0.004f);
  EXPECT_EQ(command.end_behavior.kind, playback::EndBehavior::Kind::StopRewind);
  EXPECT_FALSE(command.skip);
  EXPECT_FALSE(command.loop);
  EXPECT_DOUBLE_EQ(command.speed, 2.0);
  EXPECT_FLOAT_EQ(command.master_volume, 0.0f);
  EXPECT_TRUE(command.playing);

  // No solo: a muted stem is silent, a NaN volume plays at 1, the full mix at 1.
  PracticeSession plain;
  plain.stem_state_mut(StemKind::Vocals).muted = true;
  plain.stem_state_mut(StemKind::Drums).volume = std::numeric_limits<float>::quiet_NaN();
  // An empty entry stands for the full mix, which has no stem state to read.
  const std::vector<std::optional<StemKind>> mixed = {StemKind::Vocals, StemKind::Drums,
                                                      std::nullopt};
  EXPECT_EQ(build_mix_command(plain, mixed, 44100, false).gains,
            (std::vector<float>{0.0f, 1.0f, 1.0f}));
}

TEST(PlaybackSource, MixCommandCarriesAUsableLoopInFrames) {
  PracticeSession session;
  session.audioMetadata = AudioMetadata{"a.wav", 10'000, 44100, 2, "wav", 0};
  session.loopRegion = LoopRegion{1000, 2000, true};
  const std::vector<std::optional<StemKind>> tracks = {std::nullopt};
  // Loop times turn into frames at the rate passed here, not at the 44100 Hz in the metadata: 1000
  // ms at 1000 Hz is frame 1000, where the metadata's rate would give 44,100.
  auto command = build_mix_command(session, tracks, 1000, false);
  ASSERT_TRUE(command.loop);
  EXPECT_EQ(command.loop->start, 1000u);
  EXPECT_EQ(command.loop->end, 2000u);
}

}  // namespace
