/*
 * Prints the broken rule to stderr, then aborts, so control never returns to the caller.
 */
#include "sync/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace channel {

void fail_invariant(const char* what) noexcept {
  std::fputs("broken invariant: ", stderr);
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace channel
