#include "dsp/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace dsp {

void invariant_failure(const char* message) noexcept {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace dsp
