#pragma once
// OwnedMailbox: hands large owned values (audio sources, page buffers, stage
// processors) to the audio thread. The audio thread leases the newest value,
// uses it in place for as long as it likes, and gives it back into the slot it
// claimed when a newer value replaces it; the owning side then reclaims and
// destroys it. The audio thread never allocates, frees or waits.
//
// A value lives in exactly one place: `incoming`, a MailboxLease, or a slot's
// `returned`. A slot stays claimed from the lease until the owner reclaims the
// value returned into it, so replacing a held lease needs a second free slot,
// and a one-slot mailbox never replaces a held lease.
//
// One owning thread and one consumer thread per mailbox. The record is shared
// through std::shared_ptr by the owner, each MailboxConsumer and each lease.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "sync/invariant.h"
#include "sync/mailbox_error.h"

namespace channel {

template <class T>
class MailboxLease;
template <class T>
class MailboxConsumer;

template <class T>
class OwnedMailbox {
 public:
  static constexpr std::size_t kMaxSlots = 64;  // one bit per slot in a release mask
  static_assert(std::atomic<T*>::is_always_lock_free);

  // `slot_count` return slots, 1..64 (anything else aborts); at least 2 if a
  // leased value is ever to be replaced. [ui thread, worker]
  static std::shared_ptr<OwnedMailbox> create(std::size_t slot_count) {
    return std::shared_ptr<OwnedMailbox>(new OwnedMailbox(slot_count));
  }
  OwnedMailbox(const OwnedMailbox&) = delete;
  OwnedMailbox& operator=(const OwnedMailbox&) = delete;

  // Destroys the value in `incoming` and every value still in a slot.
  ~OwnedMailbox() {
    delete incoming_.exchange(nullptr, std::memory_order_acquire);
    for (std::size_t j = 0; j < slot_count_; ++j)
      delete slots_[j].returned.exchange(nullptr, std::memory_order_acquire);
  }

  // Reclaims first; then, unless the mailbox is closed, makes `value` the
  // newest incoming value, destroying an older one not yet leased. On a closed
  // mailbox `value` is destroyed and Closed reported. [ui thread, worker: the owning side]
  std::expected<void, MailboxError> post(T value) {
    reclaim();
    if (is_closed()) return std::unexpected(MailboxError::Closed);
    auto box = std::make_unique<T>(std::move(value));
    delete incoming_.exchange(box.release(), std::memory_order_acq_rel);
    return {};
  }

  // Destroys every value the consumer has given back and ends the claims
  // named in their release masks. Returns how many values were destroyed.
  // [ui thread, worker: the owning side]
  std::size_t reclaim() noexcept {
    std::size_t destroyed = 0;
    for (std::size_t j = 0; j < slot_count_; ++j) {
      T* value = slots_[j].returned.exchange(nullptr, std::memory_order_acquire);
      if (value == nullptr) continue;
      const std::uint64_t mask = slots_[j].release_mask.load(std::memory_order_relaxed);
      delete value;
      ++destroyed;
      for (std::size_t k = 0; k < slot_count_; ++k)
        if ((mask >> k) & 1u) slot(k).claimed.store(0, std::memory_order_release);
    }
    return destroyed;
  }

  // A stale answer at worst delays by one block the moment a side notices.
  // [any thread]
  bool is_closed() const noexcept { return closed_.load(std::memory_order_acquire) != 0; }
  std::size_t slot_count() const noexcept { return slot_count_; }
  // Whether slot j is claimed (by a lease or by a value awaiting reclaim).
  // [any thread]
  bool is_claimed(std::size_t j) const noexcept {
    return slot(j).claimed.load(std::memory_order_acquire) != 0;
  }

 private:
  friend class MailboxLease<T>;
  friend class MailboxConsumer<T>;

  struct alignas(kCacheLineBytes) Slot {
    std::atomic<T*> returned{nullptr};
    std::atomic<std::uint64_t> release_mask{0};
    std::atomic<std::uint8_t> claimed{0};
  };

  explicit OwnedMailbox(std::size_t slot_count) : slot_count_(slot_count) {
    if (slot_count == 0 || slot_count > kMaxSlots)
      fail_invariant("mailbox slot count out of range");
    slots_ = std::make_unique<Slot[]>(slot_count);
  }

  Slot& slot(std::size_t j) noexcept {
    if (j >= slot_count_) fail_invariant("mailbox slot index out of range");
    return slots_[j];
  }
  const Slot& slot(std::size_t j) const noexcept {
    if (j >= slot_count_) fail_invariant("mailbox slot index out of range");
    return slots_[j];
  }

  void close() noexcept { closed_.store(1, std::memory_order_release); }

  // Consumer side of try_lease: claims the first claimable slot, then takes
  // the incoming value; with nothing waiting the claim is dropped again. Only
  // the first claimable slot is tried. Returns the value and sets `claimed_slot`.
  T* claim_and_take(std::size_t& claimed_slot) noexcept {
    if (is_closed()) return nullptr;
    for (std::size_t j = 0; j < slot_count_; ++j) {
      std::uint8_t expected = 0;
      if (!slots_[j].claimed.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                     std::memory_order_relaxed))
        continue;
      T* value = incoming_.exchange(nullptr, std::memory_order_acq_rel);
      if (value == nullptr) {
        slots_[j].claimed.store(0, std::memory_order_release);
        return nullptr;
      }
      claimed_slot = j;
      return value;
    }
    return nullptr;
  }

  // Consumer side of ending a lease: the mask first, then the value (release),
  // so the owner's acquire exchange sees the mask that belongs to the value.
  void give_back(std::size_t j, std::uint64_t mask, T* value) noexcept {
    Slot& s = slot(j);
    s.release_mask.store(mask, std::memory_order_relaxed);
    s.returned.store(value, std::memory_order_release);
  }

  const std::size_t slot_count_;
  std::unique_ptr<Slot[]> slots_;
  alignas(kCacheLineBytes) std::atomic<T*> incoming_{nullptr};
  std::atomic<std::uint8_t> closed_{0};
};

// The consumer's hold on one value: used in place until the lease ends, which
// gives the value back into the slot it claimed. Move-only; ending twice does
// nothing the second time.
template <class T>
class MailboxLease {
 public:
  MailboxLease(MailboxLease&& other) noexcept
      : mailbox_(std::move(other.mailbox_)),
        value_(std::exchange(other.value_, nullptr)),
        slot_(other.slot_),
        release_mask_(other.release_mask_) {}
  MailboxLease& operator=(MailboxLease&& other) noexcept {
    if (this != &other) {
      end();
      mailbox_ = std::move(other.mailbox_);
      value_ = std::exchange(other.value_, nullptr);
      slot_ = other.slot_;
      release_mask_ = other.release_mask_;
    }
    return *this;
  }
  MailboxLease(const MailboxLease&) = delete;
  MailboxLease& operator=(const MailboxLease&) = delete;
  ~MailboxLease() { end(); }

  // Gives the value back and drops the lease's reference to the mailbox.
  // [audio thread]
  void end() noexcept {
    if (value_ != nullptr)
      mailbox_->give_back(slot_, release_mask_, std::exchange(value_, nullptr));
    mailbox_.reset();
  }

  bool active() const noexcept { return value_ != nullptr; }
  // The leased value, used in place (it may be modified, e.g. swapped with the
  // renderer's current processor). Aborts on an ended lease. [audio thread]
  T& value() noexcept {
    if (value_ == nullptr) fail_invariant("active lease value");
    return *value_;
  }
  const T& value() const noexcept {
    if (value_ == nullptr) fail_invariant("active lease value");
    return *value_;
  }
  std::size_t slot() const noexcept { return slot_; }
  std::uint64_t release_mask() const noexcept { return release_mask_; }

 private:
  friend class MailboxConsumer<T>;
  MailboxLease() noexcept = default;  // ended: no mailbox, no value
  MailboxLease(std::shared_ptr<OwnedMailbox<T>> mailbox, T* value, std::size_t slot) noexcept
      : mailbox_(std::move(mailbox)),
        value_(value),
        slot_(slot),
        release_mask_(std::uint64_t{1} << slot) {}

  std::shared_ptr<OwnedMailbox<T>> mailbox_;
  T* value_ = nullptr;  // owning while the lease is active
  std::size_t slot_ = 0;
  std::uint64_t release_mask_ = 0;
};

// The audio thread's end of one mailbox, with at most one current lease.
// Destroying it closes the mailbox (so later posts fail), then releases its
// reference, then ends its lease.
template <class T>
class MailboxConsumer {
 public:
  // [ui thread, while the renderer is built]
  explicit MailboxConsumer(std::shared_ptr<OwnedMailbox<T>> mailbox)
      : mailbox_(std::move(mailbox)) {
    if (!mailbox_) fail_invariant("mailbox consumer without a mailbox");
  }
  MailboxConsumer(MailboxConsumer&& other) noexcept = default;
  MailboxConsumer& operator=(MailboxConsumer&&) = delete;
  MailboxConsumer(const MailboxConsumer&) = delete;
  MailboxConsumer& operator=(const MailboxConsumer&) = delete;
  ~MailboxConsumer() {
    if (!mailbox_) return;  // moved from
    mailbox_->close();
    mailbox_.reset();
    lease_.end();
  }

  // A lease on the newest waiting value, when the mailbox is open, a slot can
  // be claimed and a value is waiting. Independent of the current lease.
  // [audio thread]
  std::optional<MailboxLease<T>> try_lease() noexcept {
    std::size_t j = 0;
    T* value = mailbox_->claim_and_take(j);
    if (value == nullptr) return std::nullopt;
    return MailboxLease<T>(mailbox_, value, j);
  }

  // Replaces the current lease when try_lease yields a new one (the old value
  // goes back to its slot); otherwise keeps it. True when replaced.
  // [audio thread]
  bool refresh() noexcept {
    std::optional<MailboxLease<T>> fresh = try_lease();
    if (!fresh) return false;
    lease_ = std::move(*fresh);  // ends the current lease first
    return true;
  }

  bool has_lease() const noexcept { return lease_.active(); }
  // The current lease's value; asking without a lease is a caller fault that
  // aborts ("active lease value"). Callers check has_lease() first.
  // [audio thread]
  T& lease_value() noexcept {
    if (!has_lease()) fail_invariant("active lease value");
    return lease_.value();
  }
  const T& lease_value() const noexcept {
    if (!has_lease()) fail_invariant("active lease value");
    return lease_.value();
  }
  // Ends the current lease, if any. [audio thread]
  void end_lease() noexcept { lease_.end(); }

  // Marks the mailbox closed: it is neither leased from nor posted to again.
  // [audio thread]
  void close() noexcept { mailbox_->close(); }
  bool is_closed() const noexcept { return mailbox_->is_closed(); }
  OwnedMailbox<T>& mailbox() noexcept { return *mailbox_; }

 private:
  std::shared_ptr<OwnedMailbox<T>> mailbox_;
  MailboxLease<T> lease_;
};

}  // namespace channel
