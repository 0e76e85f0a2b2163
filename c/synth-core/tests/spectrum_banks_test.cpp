/*
 * Checks the admission of spectral banks and the lookup that follows from it. Admission looks at
 * the whole set first, meaning bank count, total points and duplicate identities, and only then at
 * the shape and values of each bank in identity order. Its result is a list of pointers into the
 * caller's vector, so that vector must outlive the result and stay unmodified. The index lookup
 * uses the same identity order.
 */
#include "synth/spectrum_banks.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace synth {
namespace {

// Each partial is valid, so a test breaks just the one property it is about. The counts may be
// zero.
SpectralBank bank(std::uint32_t id, std::size_t frames, std::size_t partials) {
  SpectralBank b;
  b.id = id;
  b.frames.assign(frames,
                  std::vector<SpectralPartial>(partials, SpectralPartial{1.0f, 0.5f, 0.0f}));
  return b;
}

// Folds success and failure into one string, so the table below can compare both in the same way.
std::string message_of(const std::vector<SpectralBank>& banks) {
  auto admitted = admit_spectral_banks(banks);
  return admitted ? std::string("ok") : admitted.error().message;
}

TEST(SpectrumBanks, AdmissionRules) {
  std::vector<SpectralBank> sixteen;
  for (std::uint32_t id = 0; id < 16; ++id) sixteen.push_back(bank(id, 1, 4));
  std::vector<SpectralBank> seventeen = sixteen;
  seventeen.push_back(bank(16, 0, 0));  // invalid as well: the count is refused first

  std::vector<SpectralBank> exact;  // 64 x 64 points
  // Each bank has 16 * 64 = 1024 points, so four of them fill the limit of 4096 exactly.
  for (std::uint32_t id = 0; id < 4; ++id) exact.push_back(bank(id, 16, 64));
  std::vector<SpectralBank> over = exact;
  // A single point more makes 4097.
  over.push_back(bank(9, 1, 1));
  // The point total is checked before any bank's own rules.
  std::vector<SpectralBank> over_before_shape = over;
  // Its 65 frames break the shape rule too, yet the total must be what is reported.
  over_before_shape.push_back(bank(10, 65, 1));

  std::vector<SpectralBank> ragged{bank(2, 2, 3)};
  // Leaves frame 0 with three partials and frame 1 with two.
  ragged[0].frames[1].pop_back();

  struct Case {
    const char* name;
    std::vector<SpectralBank> banks;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "ok"},
      {"sixteen", sixteen, "ok"},
      {"seventeen", seventeen, "at most 16 spectral banks"},
      {"4096 points", exact, "ok"},
      {"4097 points", over, "at most 4096 spectral source points"},
      {"points before shape", over_before_shape, "at most 4096 spectral source points"},
      {"duplicate of invalid banks",
       {bank(4, 0, 0), bank(1, 1, 1), bank(4, 70, 0)},
       "duplicate spectrum identity"},
      {"no frames", {bank(1, 0, 0)}, "expected 1..=64 frames"},
      {"65 frames", {bank(1, 65, 1)}, "expected 1..=64 frames"},
      {"no partials", {bank(1, 1, 0)}, "expected 1..=64 equal-length partial frames"},
      {"65 partials", {bank(1, 1, 65)}, "expected 1..=64 equal-length partial frames"},
      {"ragged", ragged, "expected 1..=64 equal-length partial frames"},
      // The first failing bank in identity order reports.
      {"first in identity order", {bank(5, 1, 65), bank(3, 0, 0)}, "expected 1..=64 frames"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(c.banks), c.expected) << c.name;
}

TEST(SpectrumBanks, AdmittedInIdentityOrder) {
  const std::vector<SpectralBank> banks{bank(7, 1, 2), bank(3, 1, 2), bank(5, 1, 2)};
  auto admitted = admit_spectral_banks(banks);
  ASSERT_TRUE(admitted);
  ASSERT_EQ(admitted->size(), 3u);
  // Compares addresses, not contents: identities 3, 5, 7 sit at input positions 1, 2, 0.
  EXPECT_EQ((*admitted)[0], &banks[1]);
  EXPECT_EQ((*admitted)[1], &banks[2]);
  EXPECT_EQ((*admitted)[2], &banks[0]);
}

TEST(SpectrumBanks, DenseIndexWithPartialCount) {
  const std::vector<SpectralBank> banks{bank(30, 1, 8), bank(10, 2, 3), bank(20, 1, 5)};
  // The slot is the rank of the identity among the sorted ones, not the input position: 10, 20, 30
  // become 0, 1, 2. The second number is the partials per frame.
  EXPECT_EQ(spectral_bank_index(banks, 30), (SpectralBankSlot{2, 8}));
  EXPECT_EQ(spectral_bank_index(banks, 10), (SpectralBankSlot{0, 3}));
  EXPECT_EQ(spectral_bank_index(banks, 20), (SpectralBankSlot{1, 5}));
  // An identity that is not present gives no slot, even when it lies between two that are.
  EXPECT_EQ(spectral_bank_index(banks, 11), std::nullopt);
}

TEST(SpectrumBanks, ThePartialsFirstBrokenFieldIsNamedWithItsIndices) {
  using Invalid = SpectralShapeError::InvalidPartial;
  struct Case {
    SpectralPartial partial;
    std::optional<Invalid> expected;
  };
  // NaN fails the range checks. With all three fields broken, ratio is named, as it is checked
  // first.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{-0.0f, 0.5f, 0.0f}, std::nullopt},
      {{64.0f, -4.0f, 1.0f}, std::nullopt},
      {{64.5f, 0.5f, 0.0f}, Invalid{"ratio", 1, 2}},
      {{-1e-30f, 0.5f, 0.0f}, Invalid{"ratio", 1, 2}},
      {{1.0f, nan, 0.0f}, Invalid{"level", 1, 2}},
      {{1.0f, 0.5f, -1.5f}, Invalid{"phase", 1, 2}},
      {{nan, nan, nan}, Invalid{"ratio", 1, 2}},
  };
  for (const Case& c : cases) {
    SpectralBank b = bank(1, 3, 4);
    b.frames[1][2] = c.partial;
    // The bank therefore fails in each case, and the indices tell which partial stopped the scan.
    b.frames[2][0] = {100.0f, 0.0f, 0.0f};  // a later break is not reached
    const auto r = validate_spectral_bank_frames(b);
    // No expected error means that the planted partial passed; the scan then reports the later
    // break at frame 2, partial 0.
    if (!c.expected) {
      EXPECT_FALSE(r.has_value());
      EXPECT_EQ(r.error().cause, (SpectralShapeError{Invalid{"ratio", 2, 0}}.cause));
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().cause, (SpectralShapeError{*c.expected}.cause));
  }
  SpectralBank b = bank(1, 2, 3);
  b.frames[1][2].phase = 2.0f;
  // Admission passes on the text of the bank check with its zero-based indices.
  EXPECT_EQ(message_of({b}), "invalid spectral partial phase at frame 1, partial 2");
  EXPECT_EQ(validate_spectral_bank_frames(bank(1, 0, 0)).error().display(),
            "expected 1..=64 frames");
}

}  // namespace
}  // namespace synth
