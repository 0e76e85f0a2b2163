/*
 * Checks that claim_source runs its callback without a lease for an implicit claim and hands over
 * the lease for an explicit one, and that a mismatch between claim and lease ends the process.
 */
#include "synth/asset_claims.h"

#include <gtest/gtest.h>

#include <memory>

namespace synth {
namespace {

// A move-only lease shows that the reservation is handed on, not copied.
using Lease = std::unique_ptr<int>;

auto prepared_with = [](const SourceClaim& claim, std::optional<Lease> lease) {
  // With no lease the second number is -1, so a lost lease cannot pass for the 7.
  return std::pair<std::size_t, int>(claim.bank, lease ? **lease : -1);
};

TEST(AssetClaims, ImplicitPreparesWithoutAndExplicitConsumesTheLease) {
  EXPECT_EQ(claim_source<Lease>({false, 2}, std::nullopt, prepared_with), std::make_pair(2ul, -1));
  EXPECT_EQ(claim_source<Lease>({true, 3}, std::make_unique<int>(7), prepared_with),
            std::make_pair(3ul, 7));
}

TEST(AssetClaimsDeathTest, LeaseMustMatchTheClaim) {
  EXPECT_DEATH(claim_source<Lease>({false, 0}, std::make_unique<int>(1), prepared_with),
               "assertion failed: lease.is_none\\(\\)");
  EXPECT_DEATH(claim_source<Lease>({true, 0}, std::nullopt, prepared_with),
               "explicit source preparation consumes its reservation");
}

}  // namespace
}  // namespace synth
