#pragma once
// How the bundle code reads and writes its JSON records. [any thread]

#include "base/json.h"

namespace project::bundle {

// Documents and manifests nest at most 128 levels; the 129th is "recursion limit
// exceeded".
inline constexpr base::json::ParseOptions kParseOptions{.max_depth = 128};

// Bundle entries are pretty (two-space indent); plug-in state and preset files compact.
inline constexpr base::json::WriteOptions kPretty{.pretty = true};
inline constexpr base::json::WriteOptions kCompact{.pretty = false};

}  // namespace project::bundle
