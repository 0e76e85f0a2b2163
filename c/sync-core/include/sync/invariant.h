#pragma once
// Broken internal invariants of the lock-free channels (a slot index outside
// its array, a lease asked for a value it does not hold). They are programming
// faults, not runtime conditions, so they end the process at once.

#include <cstddef>

#include "base/invariant.h"

// The library's namespace is `channel`: one named `sync` would collide with
// POSIX sync() wherever <unistd.h> is included.

namespace channel {

// Bytes of one cache line on the targets we build for; hot counters written by
// different threads are kept this far apart so they never share a line.
inline constexpr std::size_t kCacheLineBytes = 64;

// Writes `what` to stderr and aborts. Allocation-free. [any thread]
using base::fail_invariant;

}  // namespace channel
