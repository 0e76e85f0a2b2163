#pragma once
// The editor's note selection: the ids of the selected notes, ordered and unique.

#include <set>
#include <string>

namespace grumbolt {

using EditorSelection = std::set<std::string>;

}  // namespace grumbolt
