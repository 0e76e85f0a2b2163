#pragma once
// LiveKeySet: 64 slots of keys whose owner decides which keys are still live (the event
// filter keeps deferred key releases in it). Fixed capacity, a flat array scanned
// linearly, no allocation; it belongs to its owner's thread.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>

namespace dsp {

// The owner's two checks: may a key be added now, and is this key still live.
template <class Owner>
concept LiveKeyOwner = requires(const Owner& owner, std::uint64_t key) {
  { owner.admits_key() } -> std::convertible_to<bool>;
  { owner.key_is_live(key) } -> std::convertible_to<bool>;
};

class LiveKeySet {
 public:
  static constexpr int kSlots = 64;

  // True when the key is in the set afterwards. When all slots are taken, the slots of
  // keys no longer live are freed first. [owner's thread]
  template <LiveKeyOwner Owner>
  bool insert(std::uint64_t key, const Owner& owner) noexcept {
    if (!owner.admits_key()) return false;
    if (!owner.key_is_live(key)) return false;
    for (const Slot& slot : slots_) {
      if (slot.occupied == 1 && slot.key == key) return true;
    }
    if (slots_[0].occupied == 0) return store(0, key);
    bool full = true;
    for (const Slot& slot : slots_) full = full && slot.occupied == 1;
    if (full) {
      for (Slot& slot : slots_) {
        if (!owner.key_is_live(slot.key)) slot = {};
      }
      if (slots_[0].occupied == 0) return store(0, key);
    }
    for (int i = 1; i < kSlots; ++i) {
      if (slots_[i].occupied == 0) return store(i, key);
    }
    return false;
  }

  // The key of an occupied slot.
  bool slot_holds(int slot, std::uint64_t key) const noexcept {
    return slots_[slot].occupied == 1 && slots_[slot].key == key;
  }
  bool contains(std::uint64_t key) const noexcept {
    for (int i = 0; i < kSlots; ++i) {
      if (slot_holds(i, key)) return true;
    }
    return false;
  }

  // The key slot `slot` holds, none when it is free.
  std::optional<std::uint64_t> key_at(int slot) const noexcept {
    if (slots_[slot].occupied != 1) return std::nullopt;
    return slots_[slot].key;
  }
  // Frees the slot holding `key`, if any. [owner's thread]
  void erase(std::uint64_t key) noexcept {
    for (Slot& slot : slots_) {
      if (slot.occupied == 1 && slot.key == key) slot = {};
    }
  }
  void clear() noexcept { slots_.fill({}); }

  friend bool operator==(const LiveKeySet&, const LiveKeySet&) = default;

 private:
  struct Slot {
    std::uint8_t occupied = 0;  // 1 when the slot holds a key
    std::uint64_t key = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  bool store(int slot, std::uint64_t key) noexcept {
    slots_[slot] = {1, key};
    return true;
  }
  std::array<Slot, kSlots> slots_{};
};

}  // namespace dsp
