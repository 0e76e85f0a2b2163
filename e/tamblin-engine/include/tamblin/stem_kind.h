#pragma once
// The engine's stems are the separation library's StemKind (names, parsing and the
// fixed order of every six-slot table).

#include "demix/stem_kind.h"

namespace tamblin {

using demix::kAllStemKinds;
using demix::parse_stem_kind;
using demix::stem_kind_name;
using demix::StemKind;

constexpr std::size_t stem_index(StemKind kind) noexcept {
  return static_cast<std::size_t>(kind);
}

}  // namespace tamblin
