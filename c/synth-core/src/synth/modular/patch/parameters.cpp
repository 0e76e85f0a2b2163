/*
 * Keeps patch parameters in a vector sorted by key and, for indexed keys, by slot, so that lookups
 * and writes share one binary search. The vector holds either floats or doubles, and the active
 * variant alternative is itself the domain. Writing a double widens the whole set first, while
 * set_domain converts in either direction. copy_authored stands apart: it checks authored values
 * against a planned layout before wrapping them.
 */
#include <algorithm>

#include "synth/numeric.h"
#include "synth/patch_parameters.h"

namespace synth {
namespace {

// Keys below kFirstIndexedKey have one entry whatever slot is passed; ordering and matching both
// depend on this.
bool slotted(ParameterKeyCode key) noexcept {
  return static_cast<std::uint8_t>(key) >= kFirstIndexedKey;
}

// Key number first; the slot only for the indexed keys.
template <typename T>
bool orders_before(const PatchParameterEntry<T>& e, ParameterKeyCode key,
                   std::uint8_t slot) noexcept {
  if (e.key != key) return static_cast<std::uint8_t>(e.key) < static_cast<std::uint8_t>(key);
  return slotted(key) && e.slot < slot;
}

// Binary search for the first entry not ordering before the key.
template <typename Entries>
auto find(Entries& entries, ParameterKeyCode key, std::uint8_t slot) {
  // For an absent key this is the insertion point, possibly the end, so callers must test matches
  // before using the entry. It relies on the entries being sorted.
  return std::partition_point(entries.begin(), entries.end(),
                              [&](const auto& e) { return orders_before(e, key, slot); });
}

template <typename T>
bool matches(const PatchParameterEntry<T>& e, ParameterKeyCode key, std::uint8_t slot) noexcept {
  return e.key == key && (!slotted(key) || e.slot == slot);
}

template <typename To, typename From>
std::vector<PatchParameterEntry<To>> converted(const std::vector<PatchParameterEntry<From>>& from) {
  std::vector<PatchParameterEntry<To>> to;
  to.reserve(from.size());
  for (const auto& e : from) to.push_back({e.key, e.slot, static_cast<To>(e.value)});
  return to;
}

}  // namespace

ParameterDomain PatchParameters::domain() const noexcept {
  return entries_.index() == 0 ? ParameterDomain::Binary32 : ParameterDomain::Binary64;
}

std::size_t PatchParameters::size() const noexcept {
  return std::visit([](const auto& v) { return v.size(); }, entries_);
}

std::optional<ParameterValue> PatchParameters::get(ParameterKeyCode key,
                                                   std::uint8_t slot) const noexcept {
  return std::visit(
      [&](const auto& entries) -> std::optional<ParameterValue> {
        const auto at = find(entries, key, slot);
        if (at == entries.end() || !matches(*at, key, slot)) return std::nullopt;
        return ParameterValue{at->value};
      },
      entries_);
}

std::optional<ParameterValue> PatchParameters::write(ParameterKeyCode key, std::uint8_t slot,
                                                     ParameterValue value) {
  // Must come before the visit, since it replaces the vector that the visit works on. A float
  // written to a Binary64 set does not narrow the set; the value is cast up instead.
  if (std::holds_alternative<double>(value.value)) set_domain(ParameterDomain::Binary64);
  return std::visit(
      [&](auto& entries) -> std::optional<ParameterValue> {
        using T = decltype(entries.front().value);
        const T v = std::visit([](auto x) { return static_cast<T>(x); }, value.value);
        const auto at = find(entries, key, slot);
        if (at != entries.end() && matches(*at, key, slot)) {
          const ParameterValue previous{at->value};
          // Only the value changes, so an unindexed key keeps the slot it was first stored with.
          at->value = v;
          return previous;
        }
        // Inserting at the search position keeps the order that find needs.
        entries.insert(at, PatchParameterEntry<T>{key, slot, v});
        return std::nullopt;
      },
      entries_);
}

std::optional<ParameterValue> PatchParameters::write_binary32(ParameterKeyCode key,
                                                              std::uint8_t slot, float value) {
  return write(key, slot, ParameterValue{value});
}

void PatchParameters::set_domain(ParameterDomain domain) {
  // Without this return, std::get below would throw for a set already in the requested domain.
  if (domain == this->domain()) return;
  if (domain == ParameterDomain::Binary64) {
    entries_ = converted<double>(std::get<0>(entries_));
  } else {
    // Rounds each value to float, so widening again does not bring back lost digits.
    entries_ = converted<float>(std::get<1>(entries_));
  }
}

void PatchParameters::retain_envelope_keys(std::uint8_t /*slot*/) {
  using K = ParameterKeyCode;
  const auto kept = [](ParameterKeyCode key) {
    switch (key) {
      case K::Retrigger:
      case K::PartialEnvelopeAmount:
      case K::PartialDelay:
      case K::PartialAttack:
      case K::PartialHold:
      case K::PartialDecay:
      case K::PartialSustain:
      case K::PartialRelease:
      case K::PartialAttackCurve:
      case K::PartialDecayCurve:
      case K::PartialReleaseCurve:
      case K::PartialEnvelopeRetrigger:
        return true;
      default:
        return false;
    }
  };
  // Erasing preserves the order of the remaining entries, so no new sort is needed.
  std::visit(
      [&](auto& entries) { std::erase_if(entries, [&](const auto& e) { return !kept(e.key); }); },
      entries_);
}

// The values must have the domain and entry count of the layout; a mismatch in either goes to
// invariant_failure.
ParameterStorage ParameterStorage::copy_authored(const AuthoredValues& authored,
                                                 const PlannedLayout& layout) {
  const bool binary64 = authored.values.index() == 1;
  if (binary64 != layout.binary64)
    invariant_failure("authored parameter domain must match planned layout");
  const std::size_t count = std::visit([](const auto& v) { return v.size(); }, authored.values);
  if (count != layout.count) invariant_failure("authored parameter layout must match its source");
  return ParameterStorage{binary64, authored.values};
}

}  // namespace synth
