/*
 * Prints the broken invariant to stderr and aborts; it allocates nothing and does not return.
 */
#include "base/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void fail_invariant(std::string_view what) noexcept {
  std::fputs("broken invariant: ", stderr);
  std::fwrite(what.data(), 1, what.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace base
