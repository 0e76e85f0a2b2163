#pragma once
// The state behind a ResourcePool handle.

#include <cstdint>
#include <memory>
#include <mutex>

#include "dsp/memory/resources.h"

namespace dsp {
namespace detail {

struct PoolState {
  explicit PoolState(ResourceLimits l) : limits(l) {}
  const ResourceLimits limits;
  std::mutex mutex;  // guards the reserved amount
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;
};

// Gives an amount back; aborts when more is given back than is reserved, which only a
// double release or a release to the wrong pool can cause. [any thread]
void release_amount(PoolState& state, std::uint64_t bytes, std::uint64_t allocations) noexcept;

}  // namespace detail

std::shared_ptr<detail::PoolState> pool_state(const ResourcePool& pool);

}  // namespace dsp
