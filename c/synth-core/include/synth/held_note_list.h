#pragma once
// The memory of a monophonic voice: every note still down, or kept by the sustain pedal
// or a latch (a hold tag), in arrival order, so that releasing the sounding note falls
// back to another one. A fixed array of 192 entries; nothing allocates. [audio thread]

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "synth/numeric.h"

namespace synth {

// Kind 0: started by key (note matters); kind 1: identified by a 64-bit voice id.
struct NoteIdentity {
  std::uint8_t kind = 0;
  std::uint8_t note = 0;
  std::uint64_t id = 0;

  static NoteIdentity by_note(std::uint8_t n) noexcept { return {0, n, 0}; }
  static NoteIdentity identified(std::uint64_t id) noexcept { return {1, 0, id}; }
  bool is_identified() const noexcept { return (kind & 1) != 0; }
  friend bool operator==(const NoteIdentity& a, const NoteIdentity& b) noexcept {
    if (a.is_identified() != b.is_identified()) return false;
    return a.is_identified() ? a.id == b.id : a.note == b.note;
  }
};

// The note event as the voice stores it. `state` 0: held without voice values, 1: with
// them, 2: the slot is empty.
struct HeldNotePayload {
  std::uint32_t state = 2;
  std::array<float, 4> values{};
  float detune = 0.0f;  // cents
  float velocity = 0.0f;
  std::uint8_t note = 0;
};

template <class PerNoteState>
struct HeldNote {
  HeldNotePayload payload;
  NoteIdentity identity;
  PerNoteState per_note{};
  bool held = false;         // the key or identified note is physically down
  std::uint8_t latched = 0;  // 1: kept by a latch source (a hold tag)
  std::uint8_t latch_source = 0;
  bool empty() const noexcept { return payload.state == 2; }
};

template <class PerNoteState>
struct HeldNoteChoice {
  HeldNote<PerNoteState> entry;
  bool key_held = false;
};

template <class PerNoteState>
class HeldNoteList {
 public:
  static constexpr std::size_t kCapacity = 192;
  static constexpr std::size_t kMaxIdentified = 64;
  using Entry = HeldNote<PerNoteState>;

  std::size_t count() const noexcept { return count_; }
  const Entry& at(std::size_t i) const noexcept { return entries_[i]; }
  Entry& at(std::size_t i) noexcept { return entries_[i]; }

  // A note-on: a re-pressed identity moves to the newest place; refused when full or,
  // for an identified note, when 64 identified notes are held already.
  bool press(const NoteIdentity& identity, const HeldNotePayload& payload,
             const PerNoteState& per_note) noexcept {
    if (const std::optional<std::size_t> i = find(identity)) remove(*i);
    if (count_ == kCapacity) return false;
    if (identity.is_identified()) {
      std::size_t identified = 0;
      for (std::size_t i = 0; i < count_; ++i) identified += occupied(i).identity.is_identified();
      if (identified >= kMaxIdentified) return false;
    }
    Entry& e = entries_[count_++];
    e.payload = payload;
    if (e.payload.state == 2) e.payload.state = 0;
    e.identity = identity;
    e.per_note = per_note;
    e.held = true;
    e.latched = 0;
    e.latch_source = 0;
    return true;
  }

  // A note-off: false when no entry matches. A released entry stays while the pedal is
  // down or a latch keeps it.
  bool release(const NoteIdentity& identity, bool pedal_down, std::uint8_t latched,
               std::uint8_t latch_source) noexcept {
    const std::optional<std::size_t> i = find(identity);
    if (!i) return false;
    Entry& e = entries_[*i];
    if (!e.held) return true;
    e.held = false;
    e.latched = latched;
    e.latch_source = latch_source;
    if (!pedal_down && latched == 0) remove(*i);
    return true;
  }

  // A latch source lets go: its entries lose the latch; with the pedal up, those no
  // longer held leave.
  void release_latch(std::uint8_t source, bool pedal_down) noexcept {
    std::size_t i = 0;
    while (i < count_) {
      Entry& e = occupied(i);
      const bool ours = e.latch_source == source && (pedal_down ? e.latched == 1 : e.latched != 0);
      if (ours) {
        e.latched = 0;
        if (!pedal_down && !e.held) {
          remove(i);
          continue;  // the shift filled this place
        }
      }
      ++i;
    }
  }

  // Pedal up: every entry neither held nor latched leaves.
  void purge() noexcept {
    std::size_t i = 0;
    while (i < count_) {
      const Entry& e = occupied(i);
      if (!e.held && e.latched != 1) {
        remove(i);
        continue;
      }
      ++i;
    }
  }

  // The note to sound: among held entries when any is held, else among all; 0 last
  // played, 1 highest key, 2 lowest key, a newer entry winning ties.
  std::optional<HeldNoteChoice<PerNoteState>> select(std::uint8_t priority) const noexcept {
    bool any_held = false;
    for (std::size_t i = 0; i < count_; ++i) any_held = any_held || occupied(i).held;
    std::optional<std::size_t> choice;
    for (std::size_t i = 0; i < count_; ++i) {
      const Entry& e = occupied(i);
      if (any_held && !e.held) continue;
      if (!choice) {
        choice = i;
        continue;
      }
      const std::uint8_t n = e.payload.note;
      const std::uint8_t c = entries_[*choice].payload.note;
      if (priority == 0 || (priority == 1 && n >= c) || (priority == 2 && n <= c)) choice = i;
    }
    if (!choice) return std::nullopt;
    const Entry& e = entries_[*choice];
    return HeldNoteChoice<PerNoteState>{e, any_held ? true : e.held};
  }

  std::optional<std::size_t> find(const NoteIdentity& identity) const noexcept {
    for (std::size_t i = 0; i < count_; ++i) {
      if (occupied(i).identity == identity) return i;
    }
    return std::nullopt;
  }

  // Every place marked empty.
  void clear() noexcept {
    for (Entry& e : entries_) e = Entry{};
    count_ = 0;
  }

  // Shifts the later entries down, so arrival order is kept.
  void remove(std::size_t i) noexcept {
    for (std::size_t j = i; j + 1 < count_; ++j) entries_[j] = entries_[j + 1];
    --count_;
    entries_[count_] = Entry{};
  }

 private:
  const Entry& occupied(std::size_t i) const noexcept {
    if (entries_[i].empty()) invariant_failure("occupied");
    return entries_[i];
  }
  Entry& occupied(std::size_t i) noexcept {
    if (entries_[i].empty()) invariant_failure("occupied");
    return entries_[i];
  }

  std::array<Entry, kCapacity> entries_{};
  std::size_t count_ = 0;
};

}  // namespace synth
