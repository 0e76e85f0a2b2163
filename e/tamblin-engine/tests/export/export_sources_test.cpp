/*
 * Checks how an export gets its audio: either the loaded song, or a mix of stems summed after a
 * plan has fixed their order and gains. The fixture writes three short constant-valued WAV files
 * and points a session at them, so expected lengths and levels follow from simple arithmetic.
 * Requests then go through planning, assembly and loop cutting, with failures compared by their
 * exact text. The last tests call the input loader and the loop range conversion directly, with
 * small in-memory buffers.
 */
#include "tamblin/export_sources.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/export_fixture.h"

namespace tamblin {
namespace {

using namespace export_test;

// Rates, lengths and channel counts differ between the files, so a result shows which one it came
// from: the song lasts 1 s, the vocals 0.1 s and the drums 0.2 s.
class ExportSources : public testing::Test {
 protected:
  void SetUp() override {
    // The levels 0.5, 0.25 and 0.125 are exact in binary, and every sum of them is distinct, so a
    // sample value tells which sources were added.
    song = write_constant_wav(dir / "song.wav", pcm::ChannelLayout::stereo(), 48000, 48000, 0.5f);
    vocals = write_constant_wav(dir / "vocals.wav", pcm::ChannelLayout::mono(), 44100, 4410, 0.25f);
    drums =
        write_constant_wav(dir / "drums.wav", pcm::ChannelLayout::stereo(), 48000, 9600, 0.125f);
    session.currentAudioPath = song.string();
    session.stemPaths.set(StemKind::Vocals, vocals.string());
    session.stemPaths.set(StemKind::Drums, drums.string());
  }

  testing_support::TempDir dir;
  fs::path song, vocals, drums;
  PracticeSession session;
};

TEST_F(ExportSources, PlanFollowsStemOrderListsAndVolumes) {
  // Vocals are both too loud and muted. The plan ignores the mute and limits the volume, so 2.5
  // becomes a gain of 2.0.
  session.stem_state_mut(StemKind::Vocals).volume = 2.5f;
  session.stem_state_mut(StemKind::Vocals).muted = true;
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<StemKind> kinds;  // empty: fails with `text`
    std::string text;
  };
  // Names match without regard to case, duplicates collapse, and an exclusion beats an inclusion.
  // The second row asks for drums first but gets vocals first, because the plan keeps its own stem
  // order.
  const std::vector<Case> cases = {
      {{"Drums", "vocals"}, {"drums"}, {StemKind::Vocals}, ""},
      {{"drums", "vocals", "drums"}, {}, {StemKind::Vocals, StemKind::Drums}, ""},
      {{"drums"}, {"drums"}, {}, "Select at least one available stem"},
      {{"guitar"}, {}, {}, "Missing guitar stem"},
      {{"vocals"}, {"flute"}, {}, "unknown stem: flute"},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.includeStems = c.include;
    request.excludeStems = c.exclude;
    auto plan = plan_stem_export(session, request);
    if (c.kinds.empty()) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error(), c.text);
      // A failed plan has no value, so the checks below must not be reached for it.
      continue;
    }
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ((*plan)[i].kind, c.kinds[i]);
    // Vocals lead the plan in both succeeding rows, which is why one expected gain and path serve
    // for all of them.
    EXPECT_EQ(plan->front().gain, 2.0f) << "a muted stem is summed at its limited volume";
    EXPECT_EQ(plan->front().path, vocals.string());
  }
}

TEST_F(ExportSources, StemsAreSummedAsStereoAtTheFirstStemsRate) {
  ExportRequest request;
  // Drums are named first, yet the mix takes the 44100 Hz rate of the vocals, the first stem in
  // plan order.
  request.includeStems = {"drums", "vocals"};
  auto source = assemble_export_source(session, request, nullptr, nullptr);
  ASSERT_TRUE(source) << source.error();
  const pcm::AudioBuffer& mix = *source->audio;
  EXPECT_EQ(source->sourceCount, 2u);
  EXPECT_TRUE(mix.layout.is_stereo());
  EXPECT_EQ(mix.sample_rate, 44100u);
  // Drums, 0.2 s at 48 kHz, resampled to 8820 frames; vocals 4410 frames.
  EXPECT_EQ(mix.frames(), 8820u);
  // Index 2 * 2000 is the left sample of frame 2000, where both stems still sound. The mono vocals
  // reach each side at their full 0.25. The tolerance leaves room for resampling error in the
  // drums.
  EXPECT_NEAR(mix.samples[2 * 2000], 0.25f + 0.125f, 1e-3f);
  EXPECT_NEAR(mix.samples[2 * 2000 + 1], 0.25f + 0.125f, 1e-3f);
  // Frame 6000 lies past the 4410 vocal frames, so the shorter stem adds silence there and the mix
  // runs on to the end of the longer one.
  EXPECT_NEAR(mix.samples[2 * 6000], 0.125f, 1e-3f);
}

TEST_F(ExportSources, LoopsCutOrFail) {
  struct Case {
    std::vector<std::string> include;
    std::optional<LoopRegion> loop;
    std::uint64_t samples;  // 0: fails with `text`
    std::string text;
  };
  // Counts are interleaved samples, so 500 ms at 48 kHz is 24000 frames or 48000 samples. An end
  // past the audio is clipped: 250 to 5000 ms of the 1 s song leaves 750 ms, or 36000 frames. The
  // vocals loop is clipped at 100 ms, leaving 2205 frames, doubled because a stem mix is stereo
  // even from one mono stem.
  const std::vector<Case> cases = {
      {{}, LoopRegion{0, 500, false}, 48000, ""},
      {{}, LoopRegion{250, 5000, true}, 2 * 36000, ""},
      {{}, LoopRegion{1000, 1000, true}, 0, "Select a valid loop before exporting"},
      {{}, std::nullopt, 0, "Select a valid loop before exporting"},
      {{}, LoopRegion{2000, 3000, true}, 0, "Loop is outside the loaded audio"},
      {{"vocals"}, LoopRegion{2000, 3000, true}, 0, "Loop is outside the selected stems"},
      {{"vocals"}, LoopRegion{50, 150, true}, 2 * 2205, ""},  // 0.1 s stem
  };
  // The session must hold no loop of its own while these rows run, or the row without a loop would
  // fall back to it instead of failing.
  for (const Case& c : cases) {
    ExportRequest request;
    request.includeStems = c.include;
    request.trimToLoop = true;
    request.loopRegion = c.loop;
    auto source = assemble_export_source(session, request, nullptr, nullptr);
    if (c.samples == 0) {
      ASSERT_FALSE(source);
      EXPECT_EQ(source.error(), c.text);
    } else {
      ASSERT_TRUE(source) << source.error();
      EXPECT_EQ(source->audio->samples.size(), c.samples);
    }
  }
  // The session's loop serves when the request has none; its enabled flag is not read.
  session.loopRegion = LoopRegion{0, 500, false};
  ExportRequest request;
  request.trimToLoop = true;
  auto source = assemble_export_source(session, request, nullptr, nullptr);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->audio->samples.size(), 48000u);
}

TEST_F(ExportSources, MixModeNeedsASongAndKeepsItsLayout) {
  PracticeSession empty;
  auto none = assemble_export_source(empty, ExportRequest{}, nullptr, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Load an audio file before exporting");

  // A mono file as the song shows the difference from stem mode: its layout and rate pass through
  // unchanged.
  session.currentAudioPath = vocals.string();
  auto mono = assemble_export_source(session, ExportRequest{}, nullptr, nullptr);
  ASSERT_TRUE(mono) << mono.error();
  EXPECT_TRUE(mono->audio->layout.is_mono());
  EXPECT_EQ(mono->audio->sample_rate, 44100u);
  EXPECT_EQ(mono->sourceCount, 1u);

  session.currentAudioPath = (dir / "gone.wav").string();
  auto gone = assemble_export_source(session, ExportRequest{}, nullptr, nullptr);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Could not find audio file: " + (dir / "gone.wav").string());
}

TEST_F(ExportSources, BouncedRendersReplaceDecodingOnlyForTheSameFile) {
  // Four frames of 0.9 match none of the files in length or level. The checks compare buffer
  // addresses, so even an equal copy would count as a different buffer.
  auto render = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                         std::vector<float>(8, 0.9f), 48000);
  BouncedSources bounced{std::vector<StemEntry>{{StemKind::Drums, drums.string()}},
                         {{static_cast<std::uint8_t>(StemKind::Drums), render}}};
  // The number 1 is the key under which the drums render is stored. Both this key and the path
  // must match for the render to be used.
  auto same = load_export_input(&bounced, 1, drums.string());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->get(), render.get()) << "shared, not copied";

  // The key still matches but the path does not, so the vocals file is decoded, as its mono layout
  // confirms.
  auto other_path = load_export_input(&bounced, 1, vocals.string());
  ASSERT_TRUE(other_path);
  EXPECT_NE(other_path->get(), render.get());
  EXPECT_TRUE((*other_path)->layout.is_mono());

  BouncedSources mix{song.string(), {{kMixSourceKind, render}}};
  auto mixed = load_export_input(&mix, kMixSourceKind, song.string());
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->get(), render.get());
  // Here the path matches but the key does not: a render of the whole mix must not stand in for a
  // stem, even one with the same file.
  auto as_stem = load_export_input(&mix, 0, song.string());
  ASSERT_TRUE(as_stem);
  EXPECT_NE(as_stem->get(), render.get());
}

TEST(ExportLoopRange, ConvertsMillisecondsToInterleavedSamples) {
  // 96000 samples in stereo are 48000 frames, exactly 1 s.
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), std::vector<float>(96000), 48000);
  EXPECT_EQ(loop_sample_range(stereo, std::nullopt),
            (std::pair<std::uint64_t, std::uint64_t>{0, 96000}));
  EXPECT_EQ(loop_sample_range(stereo, LoopRegion{0, 500, true}),
            (std::pair<std::uint64_t, std::uint64_t>{0, 48000}));
  // Multiplying the largest 64-bit millisecond value by the rate would wrap around. Both ends must
  // land on the buffer's end instead, giving an empty range.
  EXPECT_EQ(loop_sample_range(stereo, LoopRegion{~0ull, ~0ull, true}),
            (std::pair<std::uint64_t, std::uint64_t>{96000, 96000}));
  // With zero channels there are no frames to count, so the range is empty although the buffer
  // holds four samples.
  const pcm::AudioBuffer none(pcm::ChannelLayout::multi(0), std::vector<float>(4), 48000);
  EXPECT_EQ(loop_sample_range(none, LoopRegion{0, 500, true}),
            (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

}  // namespace
}  // namespace tamblin
