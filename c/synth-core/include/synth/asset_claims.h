#pragma once
// How a node's source is prepared: implicitly, without a resource reservation, or
// explicitly, consuming the reservation handed over with the claim. The preparation of
// the asset itself belongs to its kind and is handed in. [worker]

#include <cstddef>
#include <optional>
#include <utility>

#include "synth/numeric.h"

namespace synth {

// An implicit claim, or an explicit one naming the declared bank (its dense index).
struct SourceClaim {
  bool explicit_claim = false;
  std::size_t bank = 0;
};

// `prepare(claim, lease)` with the lease moved in: nothing for an implicit claim. A lease
// with an implicit claim, or an explicit claim without one, is a broken invariant.
template <typename Lease, typename Prepare>
auto claim_source(const SourceClaim& claim, std::optional<Lease> lease, Prepare&& prepare) {
  if (!claim.explicit_claim) {
    if (lease) invariant_failure("assertion failed: lease.is_none()");
    return std::forward<Prepare>(prepare)(claim, std::optional<Lease>{});
  }
  if (!lease) invariant_failure("explicit source preparation consumes its reservation");
  return std::forward<Prepare>(prepare)(claim, std::move(lease));
}

}  // namespace synth
