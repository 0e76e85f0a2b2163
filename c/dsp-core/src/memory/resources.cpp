/*
 * Keeps a shared budget of bytes and allocation counts. Reserving adds to the pool's totals under
 * its mutex and yields a reservation, which gives its amount back when released, reassigned or
 * destroyed. Splitting a credit or transferring between reservations moves only the reservations'
 * own counters, so the pool's totals don't change. A reservation shares ownership of the pool
 * state and can outlive the pool handle. The remaining functions turn sizes, limits and errors
 * into text.
 */
#include "dsp/memory/resources.h"

#include <fmt/format.h>

#include <cstdint>
#include <mutex>

#include "dsp/invariant.h"
#include "dsp/memory/shared.h"
#include "memory/pool_state.h"

namespace dsp {

namespace detail {

void release_amount(PoolState& state, std::uint64_t bytes, std::uint64_t allocations) noexcept {
  // A standard mutex carries no poisoned mark, so a failure elsewhere never locks the
  // budget.
  std::lock_guard<std::mutex> lock(state.mutex);
  // Both amounts are checked before either changes. The counters are unsigned, so giving back 12
  // bytes with 10 reserved would wrap to a huge total.
  if (state.bytes < bytes || state.allocations < allocations) {
    invariant_failure("each synthesis reservation is released exactly once");
  }
  state.bytes -= bytes;
  state.allocations -= allocations;
}

void shared_layout_mismatch(StorageSize reserved, StorageSize block) noexcept {
  const std::string message =
      fmt::format("shared backing must consume its exact reserved layout (reserved {}, block {})",
                  debug_text(reserved), debug_text(block));
  invariant_failure(message.c_str());
}

void shared_count_overflow() noexcept {
  invariant_failure("shared strong-reference count overflow");
}

}  // namespace detail

std::shared_ptr<detail::PoolState> pool_state(const ResourcePool& pool) {
  return pool.state_;
}

std::string debug_text(StorageLayoutError e) {
  return e == StorageLayoutError::InvalidShape ? "InvalidShape" : "CapacityOverflow";
}

std::string debug_text(const StorageSize& s) {
  // Doubled braces are the format library's escape for a literal brace.
  return fmt::format("StorageSize {{ bytes: {}, allocations: {} }}", s.bytes, s.allocations);
}

std::string debug_text(const ResourceLimits& l) {
  return fmt::format("ResourceLimits {{ maximum_bytes: {}, maximum_allocations: {} }}",
                     l.maximum_bytes, l.maximum_allocations);
}

std::string debug_text(const ResourceError& e) {
  // The layout field is read only for this kind; otherwise the text comes from the required,
  // retained and limit values.
  if (e.kind == ResourceError::Kind::Layout) return "Layout(" + debug_text(e.layout) + ")";
  return fmt::format("LimitExceeded {{ required: {}, retained: {}, limits: {} }}",
                     debug_text(e.required), debug_text(e.retained), debug_text(e.limits));
}

std::ostream& operator<<(std::ostream& os, const ResourceError& e) {
  return os << debug_text(e);
}

SynthesisReservation::SynthesisReservation(SynthesisReservation&& other) noexcept
    : pool_(std::move(other.pool_)), bytes_(other.bytes_), allocations_(other.allocations_) {
  // The moved-from pointer is null, so the source's destructor gives nothing back; zeroed counts
  // keep its state consistent with that.
  other.bytes_ = 0;
  other.allocations_ = 0;
}

SynthesisReservation& SynthesisReservation::operator=(SynthesisReservation&& other) noexcept {
  // Without this test a self-move would release the held amount and leave the reservation empty.
  if (this != &other) {
    // The current amount has to go back before the fields are overwritten, or the pool would count
    // it as reserved for good.
    release();
    pool_ = std::move(other.pool_);
    bytes_ = other.bytes_;
    allocations_ = other.allocations_;
    other.bytes_ = 0;
    other.allocations_ = 0;
  }
  return *this;
}

SynthesisReservation::~SynthesisReservation() {
  release();
}

void SynthesisReservation::release() noexcept {
  // A null pool marks an empty reservation, so releasing twice or after a move does nothing.
  if (!pool_) return;
  // This locks the pool's mutex, which isn't recursive, so no reservation of the same pool may be
  // released while that mutex is held.
  detail::release_amount(*pool_, bytes_, allocations_);
  bytes_ = 0;
  allocations_ = 0;
  pool_.reset();
}

std::expected<void, ResourceError> SynthesisReservation::can_transfer_to(
    const SynthesisReservation& source, const SynthesisReservation& target, std::uint64_t bytes,
    std::uint64_t allocations) noexcept {
  // Both sides must share a pool: moving counts across pools would make each pool get back a
  // different amount than it handed out.
  if (source.pool_ != target.pool_ || source.bytes_ < bytes || source.allocations_ < allocations) {
    return std::unexpected(ResourceError::of_layout(StorageLayoutError::InvalidShape));
  }
  // The sum is scratch space; only the overflow flags matter.
  std::uint64_t sum;
  if (__builtin_add_overflow(target.bytes_, bytes, &sum) ||
      __builtin_add_overflow(target.allocations_, allocations, &sum)) {
    return std::unexpected(ResourceError::of_layout(StorageLayoutError::CapacityOverflow));
  }
  return {};
}

std::expected<void, ResourceError> SynthesisReservation::transfer_to(
    SynthesisReservation& source, SynthesisReservation& target, std::uint64_t bytes,
    std::uint64_t allocations) noexcept {
  // All tests run before the first change, so a failed transfer leaves both reservations as they
  // were. Nothing here locks: the pool's mutex guards the pool's totals, not the counters of a
  // reservation.
  auto check = can_transfer_to(source, target, bytes, allocations);
  if (!check) return check;
  source.bytes_ -= bytes;
  source.allocations_ -= allocations;
  target.bytes_ += bytes;
  target.allocations_ += allocations;
  return {};
}

// Splits an amount off the credit. From 100 bytes and 2 allocations, taking 30 and 1 leaves 70 and
// 1, while the pool still counts 100 and 2. A request that is too large in either count takes
// nothing.
std::optional<SynthesisReservation> ResourceCredit::take(std::uint64_t bytes,
                                                         std::uint64_t allocations) noexcept {
  if (reservation_.bytes_ < bytes || reservation_.allocations_ < allocations) return std::nullopt;
  reservation_.bytes_ -= bytes;
  reservation_.allocations_ -= allocations;
  return SynthesisReservation(reservation_.pool_, bytes, allocations);
}

ResourcePool::ResourcePool(ResourceLimits limits)
    : state_(std::make_shared<detail::PoolState>(limits)) {}

std::expected<SynthesisReservation, ResourceError> ResourcePool::reserve(
    std::uint64_t bytes, std::uint64_t allocations) const {
  // The lock spans the check and the update; otherwise two threads could both claim the same
  // remaining room.
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::uint64_t new_bytes, new_allocations;
  if (__builtin_add_overflow(state_->bytes, bytes, &new_bytes) ||
      __builtin_add_overflow(state_->allocations, allocations, &new_allocations)) {
    return std::unexpected(ResourceError::of_layout(StorageLayoutError::CapacityOverflow));
  }
  const ResourceLimits& limits = state_->limits;
  // Reaching a limit exactly is allowed: with 60 of 100 bytes reserved, 40 more pass and 41 fail.
  if (limits.maximum_bytes < new_bytes || limits.maximum_allocations < new_allocations) {
    // The error carries the request and the totals before it, which stay unchanged.
    return std::unexpected(ResourceError::limit_exceeded(
        {bytes, allocations}, {state_->bytes, state_->allocations}, limits));
  }
  state_->bytes = new_bytes;
  state_->allocations = new_allocations;
  return SynthesisReservation(state_, bytes, allocations);
}

ResourceLimits ResourcePool::limits() const noexcept {
  // The limits are const after construction, so no lock is needed.
  return state_->limits;
}

StorageSize ResourcePool::reserved() const {
  // One lock covers both reads, so the two counts belong to the same moment, though they may be
  // outdated once returned.
  std::lock_guard<std::mutex> lock(state_->mutex);
  return {state_->bytes, state_->allocations};
}

}  // namespace dsp
