#include "synth/spectrum_banks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace synth {
namespace {

SpectralBank bank(std::uint32_t id, std::size_t frames, std::size_t partials) {
  SpectralBank b;
  b.id = id;
  b.frames.assign(frames, std::vector<SpectralPartial>(partials, SpectralPartial{1.0f, 0.5f, 0.0f}));
  return b;
}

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
  for (std::uint32_t id = 0; id < 4; ++id) exact.push_back(bank(id, 16, 64));
  std::vector<SpectralBank> over = exact;
  over.push_back(bank(9, 1, 1));
  // The point total is checked before any bank's own rules.
  std::vector<SpectralBank> over_before_shape = over;
  over_before_shape.push_back(bank(10, 65, 1));

  std::vector<SpectralBank> ragged{bank(2, 2, 3)};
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
      {"duplicate of invalid banks", {bank(4, 0, 0), bank(1, 1, 1), bank(4, 70, 0)},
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
  EXPECT_EQ((*admitted)[0], &banks[1]);
  EXPECT_EQ((*admitted)[1], &banks[2]);
  EXPECT_EQ((*admitted)[2], &banks[0]);
}

TEST(SpectrumBanks, DenseIndexWithPartialCount) {
  const std::vector<SpectralBank> banks{bank(30, 1, 8), bank(10, 2, 3), bank(20, 1, 5)};
  EXPECT_EQ(spectral_bank_index(banks, 30), (SpectralBankSlot{2, 8}));
  EXPECT_EQ(spectral_bank_index(banks, 10), (SpectralBankSlot{0, 3}));
  EXPECT_EQ(spectral_bank_index(banks, 20), (SpectralBankSlot{1, 5}));
  EXPECT_EQ(spectral_bank_index(banks, 11), std::nullopt);
}

}  // namespace
}  // namespace synth
