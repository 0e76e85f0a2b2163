// Mixing a selection's stems: the mixdown's result unchanged, its failures as
// the engine's Mix error, and a cancellation as Cancelled.

#include "ludmark/service/mixdown_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ludmark::EngineError;

TEST(MixdownSelection, MixesLikeTheMixdownAndMapsItsFailures) {
  const pcm::AudioBuffer lead(pcm::ChannelLayout::mono(), std::vector<float>(100, 0.5f), 48000);
  const pcm::AudioBuffer other_rate(pcm::ChannelLayout::mono(), std::vector<float>(100, 0.5f),
                                    44100);
  // The range 10 to 60 is half-open, which gives the 50 frames checked below.
  const ludmark::MixSelectionParams params{10, 60, 48000, std::nullopt, 1 << 20};
  // The second stem starts at 20, inside the range, and has its own mix values, so the result
  // depends on offsets and settings as well as on the samples.
  const std::vector<mix::MixdownStem> stems = {{lead, 0, {}}, {lead, 20, {0.5f, -1.0f}}};

  pcm::CancelToken token;
  auto selected = ludmark::render_mixdown_selection(params, stems, token);
  ASSERT_TRUE(selected) << selected.error().text();
  // The same stems and numbers go straight to the mixdown, so equal audio means the selection call
  // changed nothing.
  auto direct = mix::render_mixdown({stems, 10, 60, 48000, std::nullopt, 1 << 20}, token);
  ASSERT_TRUE(direct);
  EXPECT_EQ(selected->audio, direct->audio);
  EXPECT_EQ(selected->audio.frames(), 50u);

  const std::vector<mix::MixdownStem> wrong = {{other_rate, 0, {}}};
  auto refused = ludmark::render_mixdown_selection(params, wrong, token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Mix);
  // The mixdown's own error stays readable inside the engine error. The null check has to stop the
  // test, as the next line dereferences the pointer.
  ASSERT_NE(refused.error().get<mix::MixdownError>(), nullptr);
  EXPECT_EQ(*refused.error().get<mix::MixdownError>(), mix::MixdownError::InvalidStemPcm);

  // Cancelled last, because the calls above share this token.
  token.cancel();
  auto cancelled = ludmark::render_mixdown_selection(params, stems, token);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), EngineError::Kind::Cancelled);
}

}  // namespace
