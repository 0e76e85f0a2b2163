// The project mix's pieces as the mixdown takes them: production order when
// not grouped, track by track in ascending id order when grouped, and the
// per-track check that fails a render early.

#include "ludmark/service/render/mix_inputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace ludmark {
namespace {

// Shares ownership of 64 samples at 0.25. The default rate equals the 48000 in the groupings
// below, so a test changes it only to cause a mismatch.
std::shared_ptr<const pcm::AudioBuffer> mono(std::uint32_t rate = 48000) {
  return std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                  std::vector<float>(64, 0.25f), rate);
}

TrackId track(std::uint64_t high, std::uint64_t low = 1) {
  return TrackId{base::Uuid{high, low}};
}

// Inputs of two tracks alternating, told apart by their starts.
std::vector<MixInput> alternating() {
  // early and early_low share the high half and differ in the low one, so a sort that compared
  // just the high half would not tell them apart.
  const TrackId late = track(9), early = track(2), early_low = track(2, 0);
  return {{{mono(), 0, {}}, late},
          {{mono(), 1, {}}, early},
          {{mono(), 2, {}}, late},
          {{mono(), 3, {}}, early},
          {{mono(), 4, {}}, early_low}};
}

// The start works as an input's identity, because alternating() gives each input a different one.
std::vector<std::uint64_t> starts(const std::vector<MixEntry>& entries) {
  std::vector<std::uint64_t> out;
  for (const MixEntry& e : entries) out.push_back(e.start);
  return out;
}

TEST(MixInputs, OrderFollowsTheGroupingChoice) {
  struct Case {
    bool by_track;
    std::uint64_t stage;
    std::vector<std::uint64_t> expected;
  };
  // Grouping needs both by_track and a nonzero stage. Ids then sort as (2,0), (2,1), (9,1), which
  // gives 4, then 1 and 3, then 0 and 2. Inputs of one track keep their production order.
  const Case cases[] = {
      {false, 1, {0, 1, 2, 3, 4}},
      {true, 0, {0, 1, 2, 3, 4}},
      {true, 1, {4, 1, 3, 0, 2}},
      {true, kMixTrackCheckStage, {4, 1, 3, 0, 2}},
  };
  const pcm::CancelToken token;
  for (const Case& c : cases) {
    const MixGrouping grouping{c.by_track, 48000, 0, 100, 1 << 20, c.stage};
    auto grouped = group_mix_inputs(alternating(), grouping, token);
    ASSERT_TRUE(grouped) << grouped.error().text();
    EXPECT_EQ(starts(*grouped), c.expected) << c.by_track << " " << c.stage;
  }
  auto empty = group_mix_inputs({}, {true, 48000, 0, 100, 1 << 20, 1}, token);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(MixInputs, FailuresEndTheStage) {
  const pcm::CancelToken token;
  // 1 << 63 is one more than the largest signed 64-bit value, so the position cannot be stored as
  // a signed frame.
  auto far = group_mix_inputs(alternating(), {true, 48000, 1ull << 63, ~0ull, 1 << 20, 1}, token);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().kind(), EngineError::Kind::InvalidInput);
  EXPECT_EQ(far.error().text(), "invalid input: mix position exceeds its signed frame range");
  // Ungrouped, the position is left to the mixdown itself.
  EXPECT_TRUE(
      group_mix_inputs(alternating(), {false, 48000, 1ull << 63, ~0ull, 1 << 20, 1}, token));

  // A track at another rate mixes only when nobody checks it.
  auto inputs = alternating();
  inputs.push_back({{mono(44100), 5, {}}, track(7)});
  EXPECT_TRUE(group_mix_inputs(inputs, {true, 48000, 0, 100, 1 << 20, 1}, token));
  auto refused =
      group_mix_inputs(inputs, {true, 48000, 0, 100, 1 << 20, kMixTrackCheckStage}, token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Mix);

  pcm::CancelToken cancelled;
  cancelled.cancel();
  // These arguments succeed in the ordering test, so the cancelled token alone explains the
  // failure.
  auto stopped = group_mix_inputs(alternating(), {true, 48000, 0, 100, 1 << 20, 1}, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
}

TEST(MixInputs, StemsKeepTheirMixAndRefuseUnsignedPositions) {
  // The mix values differ from the defaults so that a dropped field would show up in the
  // comparison.
  const std::vector<MixEntry> entries = {{mono(), 7, {0.5f, -0.25f, false, true}}};
  auto stems = mixdown_stems(entries);
  ASSERT_TRUE(stems);
  ASSERT_EQ(stems->size(), 1u);
  EXPECT_EQ((*stems)[0].offset, 7);
  EXPECT_EQ((*stems)[0].mix, entries[0].mix);
  // Equal addresses show that the stem refers to the entry's buffer instead of copying it, so the
  // entries have to outlive the stems.
  EXPECT_EQ(&(*stems)[0].audio.get(), entries[0].audio.get());
  auto far = mixdown_stems({{mono(), 1ull << 63, {}}});
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().text(), "invalid input: mix position exceeds its signed frame range");
}

}  // namespace
}  // namespace ludmark
