#pragma once
// Broken internal invariants: programming faults, not runtime conditions, so they end
// the process at once with a line on stderr. Every library reports them through this
// one function.

#include <string_view>

namespace base {

// Writes "broken invariant: " and `what` to stderr and aborts. Allocation-free.
// [any thread]
[[noreturn]] void fail_invariant(std::string_view what) noexcept;

}  // namespace base
