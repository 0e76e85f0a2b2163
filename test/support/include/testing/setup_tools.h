#pragma once
// Tests that call an outside program or read a file that scripts/setup installs. On a
// developer's machine a missing one skips the test; under CI (the CI variable set) it
// fails naming what is missing, since there a missing package means the setup script
// or the machine broke, and a quiet skip would hide it. A processor feature the
// machine lacks is not a setup tool: such tests keep a plain skip.

#include <gtest/gtest.h>

namespace testing_support {

// True when the CI variable is set to anything other than "", "0" or "false".
bool missing_setup_tool_fails();

}  // namespace testing_support

// Ends the current test (a void function) because `what` (a program, package or
// file, streamed) is missing.
#define SUITE_MISSING_SETUP_TOOL(what)                                  \
  do {                                                                  \
    if (::testing_support::missing_setup_tool_fails()) {                \
      GTEST_FAIL() << what << " is missing: scripts/setup installs it"; \
    }                                                                   \
    GTEST_SKIP() << what << " is missing: run scripts/setup";           \
  } while (false)
