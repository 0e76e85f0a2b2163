/*
 * Writes the message and a newline to stderr, flushes, then aborts the process.
 */
#include "synth/numeric.h"

#include <cstdio>
#include <cstdlib>

namespace synth {

void invariant_failure(std::string_view message) noexcept {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace synth
