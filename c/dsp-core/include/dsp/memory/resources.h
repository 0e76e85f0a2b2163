#pragma once
// The synthesis resource budget. A ResourcePool is a shared pair of counters (bytes and
// heap allocations) under fixed limits; every piece of storage a budgeted build makes is
// first covered by a SynthesisReservation, which travels with that storage and gives its
// amount back exactly once, when dropped. A large reservation can be held as a
// ResourceCredit and carved into smaller ones without touching the pool again.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace dsp {

// An amount of storage.
struct StorageSize {
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;  // separate heap allocations
  friend bool operator==(const StorageSize&, const StorageSize&) = default;
};

// The cap of a pool: the most that may be reserved at once.
struct ResourceLimits {
  std::uint64_t maximum_bytes = 0;
  std::uint64_t maximum_allocations = 0;
  friend bool operator==(const ResourceLimits&, const ResourceLimits&) = default;
};

// The arithmetic of an amount failed.
enum class StorageLayoutError : std::uint8_t { InvalidShape, CapacityOverflow };

// Why a reservation failed: its layout arithmetic, or the pool's limits.
struct ResourceError {
  enum class Kind : std::uint8_t { Layout, LimitExceeded };
  Kind kind = Kind::Layout;
  StorageLayoutError layout = StorageLayoutError::InvalidShape;  // Layout
  StorageSize required;   // LimitExceeded: the amount asked for
  StorageSize retained;   // LimitExceeded: what the pool held before the request
  ResourceLimits limits;  // LimitExceeded: the pool's limits

  static ResourceError of_layout(StorageLayoutError e) { return {Kind::Layout, e, {}, {}, {}}; }
  static ResourceError limit_exceeded(StorageSize required, StorageSize retained,
                                      ResourceLimits limits) {
    return {Kind::LimitExceeded, StorageLayoutError::InvalidShape, required, retained, limits};
  }
  friend bool operator==(const ResourceError&, const ResourceError&) = default;
};

// "Layout(CapacityOverflow)", "LimitExceeded { required: StorageSize { bytes: 50,
// allocations: 1 }, retained: …, limits: ResourceLimits { maximum_bytes: 100,
// maximum_allocations: 2 } }".
std::string debug_text(StorageLayoutError e);
std::string debug_text(const StorageSize& s);
std::string debug_text(const ResourceLimits& l);
std::string debug_text(const ResourceError& e);
std::ostream& operator<<(std::ostream& os, const ResourceError& e);

namespace detail {
struct PoolState;
}  // namespace detail

// An amount reserved from a pool; movable, not copyable. Dropping it gives the amount
// back to its pool. A default-made or moved-from reservation holds nothing.
class SynthesisReservation {
 public:
  SynthesisReservation() noexcept = default;
  SynthesisReservation(SynthesisReservation&& other) noexcept;
  SynthesisReservation& operator=(SynthesisReservation&& other) noexcept;
  SynthesisReservation(const SynthesisReservation&) = delete;
  SynthesisReservation& operator=(const SynthesisReservation&) = delete;
  ~SynthesisReservation();  // [any thread]; takes the pool's mutex

  StorageSize size() const noexcept { return {bytes_, allocations_}; }
  // The pool this reservation belongs to, compared by identity; null when it has none.
  const void* pool_identity() const noexcept { return pool_.get(); }

  // Moves an amount from source into target, both of one pool, without touching the
  // pool: InvalidShape for different pools or a short source, CapacityOverflow when the
  // target's amount would overflow. Nothing changes on failure. [builder's thread]
  static std::expected<void, ResourceError> transfer_to(SynthesisReservation& source,
                                                        SynthesisReservation& target,
                                                        std::uint64_t bytes,
                                                        std::uint64_t allocations) noexcept;
  // The same test, moving nothing.
  static std::expected<void, ResourceError> can_transfer_to(const SynthesisReservation& source,
                                                            const SynthesisReservation& target,
                                                            std::uint64_t bytes,
                                                            std::uint64_t allocations) noexcept;

 private:
  friend class ResourcePool;
  friend class ResourceCredit;
  SynthesisReservation(std::shared_ptr<detail::PoolState> pool, std::uint64_t bytes,
                       std::uint64_t allocations) noexcept
      : pool_(std::move(pool)), bytes_(bytes), allocations_(allocations) {}
  void release() noexcept;

  std::shared_ptr<detail::PoolState> pool_;
  std::uint64_t bytes_ = 0;
  std::uint64_t allocations_ = 0;
};

// A reservation held back to be carved up; its size is the part not yet carved out.
class ResourceCredit {
 public:
  explicit ResourceCredit(SynthesisReservation reservation) noexcept
      : reservation_(std::move(reservation)) {}
  // A credit without a pool: its build runs without a resource limit, takes no
  // reservation and checks no layout.
  static ResourceCredit unlimited() noexcept { return ResourceCredit(SynthesisReservation{}); }
  bool limited() const noexcept { return reservation_.pool_identity() != nullptr; }
  const void* pool_identity() const noexcept { return reservation_.pool_identity(); }

  // A reservation of the amount carved from the credit, or none (and no change) when
  // the credit is too small. Takes no lock: the pool already counts the whole credit.
  // [builder's thread]
  std::optional<SynthesisReservation> take(std::uint64_t bytes, std::uint64_t allocations) noexcept;

  StorageSize remaining() const noexcept { return reservation_.size(); }
  SynthesisReservation& reservation() noexcept { return reservation_; }

 private:
  SynthesisReservation reservation_;
};

// A shared handle to one budget; copies share it.
class ResourcePool {
 public:
  explicit ResourcePool(ResourceLimits limits);

  // Reserves an amount: CapacityOverflow when a counter would overflow, LimitExceeded
  // when the limits would be passed (nothing changes then). Zero always succeeds.
  // [any thread]; takes the pool's mutex for the arithmetic only
  std::expected<SynthesisReservation, ResourceError> reserve(std::uint64_t bytes,
                                                             std::uint64_t allocations) const;

  ResourceLimits limits() const noexcept;
  StorageSize reserved() const;  // [any thread]
  // The identity that reservations from this pool report.
  const void* identity() const noexcept { return state_.get(); }

 private:
  friend std::shared_ptr<detail::PoolState> pool_state(const ResourcePool& pool);
  std::shared_ptr<detail::PoolState> state_;
};

}  // namespace dsp
