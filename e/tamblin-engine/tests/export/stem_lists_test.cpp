/*
 * Checks the helpers that turn stem kinds into names, default states and gains, and the one that
 * cleans text for use in names. Kind values without a name are passed in on purpose to show where
 * they are kept and where they are dropped.
 */
#include "tamblin/stem_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamblin {
namespace {

TEST(StemLists, NamesKindsAndLeavesUnknownValuesUnnamed) {
  const StemKind kinds[] = {StemKind::Other, StemKind::Vocals, static_cast<StemKind>(6),
                            StemKind::Keyboard};
  const auto names = stem_names(kinds);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "other");
  EXPECT_EQ(names[1], "vocals");
  EXPECT_EQ(names[2], std::nullopt);
  EXPECT_EQ(names[3], "keyboard");

  // Names keep an empty slot for the unknown kind, but states leave it out. Four kinds thus give
  // three states, and positions in the two lists need not agree.
  const auto states = default_stem_states(kinds);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1].first, "vocals");
  EXPECT_EQ(states[1].second, StemState{});
}

TEST(StemLists, NamedSourcesShareTheirBuffers) {
  auto buffer = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                         std::vector<float>(4, 0.5f), 48000);
  std::vector<std::tuple<StemKind, std::shared_ptr<const pcm::AudioBuffer>, int>> sources = {
      {StemKind::Drums, buffer, 7}, {static_cast<StemKind>(9), buffer, 8}};
  const auto named = named_stem_sources(sources);
  // An unknown kind keeps its entry here, without a name, so its buffer is not lost.
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(std::get<0>(named[0]), "drums");
  EXPECT_EQ(std::get<1>(named[0]).get(), buffer.get());
  EXPECT_EQ(std::get<2>(named[0]), 7);
  EXPECT_EQ(std::get<0>(named[1]), std::nullopt);
}

TEST(StemLists, GainsFollowMuteSoloAndVolume) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    StemState state;
    bool any_soloed;
    float gain;
  };
  // Volume is limited to the range 0 to 2, and NaN falls back to 1. Mute is stronger than solo,
  // and any solo silences stems that are not soloed themselves.
  const Case cases[] = {
      {{1.0f, false, false}, true, 0.0f},   // another stem soloed
      {{0.7f, false, true}, true, 0.7f},    // soloed itself
      {{1.0f, true, true}, true, 0.0f},     // mute wins
      {{1.0f, true, false}, false, 0.0f},   // muted
      {{2.5f, false, false}, false, 2.0f},  // limited
      {{-1.0f, false, false}, false, 0.0f}, {{nan, false, false}, false, 1.0f},
  };
  for (const Case& c : cases) {
    const std::map<std::string, StemState> states = {{"drums", c.state}};
    const std::optional<std::string> names[] = {std::string("drums")};
    EXPECT_EQ(stem_gains(names, states, c.any_soloed), std::vector<float>{c.gain})
        << c.state.volume << " muted " << c.state.muted << " soloed " << c.state.soloed;
  }
  // Neither entry has a state. Without solo both play at 1. With solo, the named stem counts as
  // not soloed and drops to 0, while the unnamed one stays at 1.
  const std::optional<std::string> others[] = {std::nullopt, std::string("bass")};
  EXPECT_EQ(stem_gains(others, {}, false), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(stem_gains(others, {}, true), (std::vector<float>{1.0f, 0.0f}));
}

TEST(StemLists, SanitizeReplacesEachUnsafeCharacterByOneSpace) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Replacement works per character, not per byte: six unsafe characters give six spaces, but the
  // two bytes of U+0085 give one. U+00A0 starts with the same byte, so the whole sequence must be
  // decoded to tell them apart.
  const Case cases[] = {
      {"a:b/c?.wav", "a b c .wav"},
      {"\"*<>\\|", "      "},
      {"tab\there\x7f", "tab here "},
      {"C1\xc2\x85x", "C1 x"},                                 // U+0085 is one character
      {"Bj\xc3\xb6rk \xc2\xa0ok", "Bj\xc3\xb6rk \xc2\xa0ok"},  // letters and U+00A0 stay
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_name_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tamblin
