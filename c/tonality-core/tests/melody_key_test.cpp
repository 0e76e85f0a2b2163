#include "tonality/melody_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace tonality::melody {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::array<float, 12> on_classes(std::initializer_list<int> classes, float weight = 1.0f) {
  std::array<float, 12> e{};
  for (int c : classes) e[c] = weight;
  return e;
}

// Norms of the two profiles: sqrt(164.68) = 12.83277 (major) and
// sqrt(181.1021) = 13.45742 (minor).

TEST(InferKey, ThreeClassesRankButGiveNoKey) {
  // p = 1/3 on C, E, G. C major: degrees (1.0 + 0.9 + 0.95) / 3 = 0.95; cosine
  // (6.35 + 4.38 + 5.19) / 3 / (12.83277 * sqrt(1/3)) = 5.30667 / 7.40900 = 0.71625;
  // score 0.65 * 0.95 + 0.35 * 0.71625 = 0.86819. Only three classes reach 0.045.
  for (float threshold : {0.0f, 0.08f, 1.0f}) {
    const auto r = infer_key(on_classes({0, 4, 7}), threshold);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->candidates.size(), 24u);
    EXPECT_EQ(r->candidates[0].tonic, 0);
    EXPECT_EQ(r->candidates[0].mode, KeyMode::Major);
    EXPECT_NEAR(r->candidates[0].score, 0.86819f, 2e-5f);
    EXPECT_FALSE(r->key.has_value());
    EXPECT_EQ(r->confidence, 0.0f);
  }
}

TEST(InferKey, SevenEqualClassesOfCMajor) {
  // p = 1/7 on C D E F G A B, |p| = sqrt(1/7) = 0.377964.
  // C major: degrees 3.53 / 7 = 0.504286; cosine (6.35 + 3.48 + 4.38 + 4.09 + 5.19
  //   + 3.66 + 2.88) / 7 = 4.29 over 12.83277 * 0.377964 = 4.850338: 0.884475;
  //   score 0.327786 + 0.309566 = 0.637352.
  // A minor: degrees 3.51 / 7 = 0.501429; cosine (6.33 + 3.52 + 5.38 + 3.53 + 4.75
  //   + 3.98 + 3.34) / 7 = 4.404286 over 13.45742 * 0.377964 = 5.086420: 0.865889;
  //   score 0.325929 + 0.303061 = 0.628990.
  // G major next: degrees 3.39 / 7, cosine 29.44 / 7 / 4.850338: 0.618270.
  // Confidence (0.637352 - 0.628990) / 0.637352 = 0.013120.
  const auto evidence = on_classes({0, 2, 4, 5, 7, 9, 11}, 2.5f);
  const auto r = infer_key(evidence, 0.01f);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->candidates.size(), 24u);
  const KeyCandidate expected[] = {{0, KeyMode::Major, 0.637352f},
                                   {9, KeyMode::Minor, 0.628990f},
                                   {7, KeyMode::Major, 0.618270f}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r->candidates[i].tonic, expected[i].tonic) << i;
    EXPECT_EQ(r->candidates[i].mode, expected[i].mode) << i;
    EXPECT_NEAR(r->candidates[i].score, expected[i].score, 2e-6f) << i;
  }
  for (std::size_t i = 1; i < 24; ++i) {
    EXPECT_GE(r->candidates[i - 1].score, r->candidates[i].score) << i;
  }
  EXPECT_NEAR(r->confidence, 0.013120f, 1e-5f);
  ASSERT_TRUE(r->key.has_value());
  EXPECT_EQ(*r->key, r->candidates[0]);

  // The same margin is refused by the engine's 0.08 and by 1.0 (which needs a
  // second score of 0 or less, and every key's cosine to a nonzero profile is
  // positive); it is still reported.
  for (float threshold : {0.08f, 1.0f}) {
    const auto refused = infer_key(evidence, threshold);
    EXPECT_FALSE(refused->key.has_value()) << threshold;
    EXPECT_NEAR(refused->confidence, 0.013120f, 1e-5f) << threshold;
  }
  EXPECT_TRUE(infer_key(evidence, 0.0f)->key.has_value());
}

TEST(InferKey, AFourthClassCountsFromAShareOf0045) {
  // C, E, G at 1 and D at w: D's share is w / (3 + w): 0.1 -> 0.0323 (absent),
  // 0.15 -> 0.0476 (present).
  auto evidence = on_classes({0, 4, 7});
  evidence[2] = 0.1f;
  EXPECT_EQ(infer_key(evidence, 0.0f)->confidence, 0.0f);
  evidence[2] = 0.15f;
  const auto r = infer_key(evidence, 0.0f);
  ASSERT_TRUE(r->key.has_value());
  EXPECT_EQ(r->key->tonic, 0);
  EXPECT_EQ(r->key->mode, KeyMode::Major);
  EXPECT_GT(r->confidence, 0.0f);
}

TEST(InferKey, ZeroEvidenceHasNoCandidates) {
  for (const auto& evidence : {on_classes({}), on_classes({0, 5, 9}, -0.0f)}) {
    const auto r = infer_key(evidence, 0.08f);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, KeyEstimate{});
  }
}

TEST(InferKey, RefusesBadThresholdThenBadEvidence) {
  struct Case {
    float value;  // on class 3, the others C-major evidence
    float threshold;
    std::optional<KeyError> error;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float max = std::numeric_limits<float>::max();
  const Case cases[] = {
      {kNaN, 0.08f, KeyError::InvalidEvidence},
      {-1e-30f, 0.08f, KeyError::InvalidEvidence},
      {inf, 0.08f, KeyError::InvalidEvidence},
      {-0.0f, 0.08f, std::nullopt},
      {max, 0.08f, std::nullopt},  // the double sum stays finite
      {kNaN, kNaN, KeyError::InvalidThreshold},
      {1.0f, -0.01f, KeyError::InvalidThreshold},
      {1.0f, 1.01f, KeyError::InvalidThreshold},
      {1.0f, 1.0f, std::nullopt},
      {1.0f, 0.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    auto evidence = on_classes({0, 2, 4, 5, 7, 9, 11});
    evidence[3] = c.value;
    const auto r = infer_key(evidence, c.threshold);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.value << " " << c.threshold;
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r.has_value()) << c.value << " " << c.threshold;
    }
  }
  EXPECT_EQ(error_text(KeyError::InvalidEvidence),
            "pitch-class evidence must be finite and nonnegative");
  EXPECT_EQ(error_text(KeyError::InvalidThreshold), "key confidence threshold must be in 0..=1");
}

}  // namespace
}  // namespace tonality::melody
