#include "base/invariant.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(FailInvariantDeathTest, PrintsTheTextAndAborts) {
  const char* const cases[] = {
      "shared strong-reference count overflow",
      "authored parameter domain must match planned layout",
      "authored parameter layout must match its source",
  };
  for (const char* text : cases) {
    EXPECT_DEATH(fail_invariant(text), std::string("^broken invariant: ") + text + "\n$");
  }
  // A view need not end in a terminator: only its own characters are printed.
  const std::string_view cut = std::string_view("mailbox slot index out of range").substr(0, 12);
  EXPECT_DEATH(fail_invariant(cut), "^broken invariant: mailbox slot\n$");
}

}  // namespace
}  // namespace base
