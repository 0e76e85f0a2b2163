#pragma once
// The component's eight units: the root, master and transport, and one per stem
// in StemKind order. A unit's id is its index; every parameter belongs to one of
// units 1 to 7.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamblin::plugin {

struct UnitEntry {
  std::int32_t id;
  std::int32_t parent;  // -1: the root has none
  std::string_view name;
};

inline constexpr std::array<UnitEntry, 8> kUnits{{
    {0, -1, "Tamblin"},
    {1, 0, "Master & Transport"},
    {2, 0, "Vocals Stem"},
    {3, 0, "Drums Stem"},
    {4, 0, "Bass Stem"},
    {5, 0, "Guitar Stem"},
    {6, 0, "Keyboard Stem"},
    {7, 0, "Other Stem"},
}};

// The unit with this id, or nothing for an unknown id.
constexpr std::optional<UnitEntry> find_unit(std::int32_t id) noexcept {
  for (const UnitEntry& unit : kUnits)
    if (unit.id == id) return unit;
  return std::nullopt;
}

}  // namespace tamblin::plugin
