/*
 * Returns true when the CI variable is set to anything but an empty value, "0" or "false",
 * compared exactly.
 */
#include "testing/setup_tools.h"

#include <cstdlib>
#include <string_view>

namespace testing_support {

bool missing_setup_tool_fails() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value = ci;
  return !(value.empty() || value == "0" || value == "false");
}

}  // namespace testing_support
