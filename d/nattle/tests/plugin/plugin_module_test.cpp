// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(
    Nattle, PluginModule,
    plugin_testing::module_cases({"Nattle",
                                  NATTLE_PLUGIN_BUNDLE,
                                  NATTLE_PLUGIN_MODULE,
                                  "Nattle.so",
                                  {std::string("\x6F\x12\xEA\x4A\xC5\x14\xD2\x48\xA0\xEE\xD5\x87"
                                               "\xB5\xCC\x73\xEB",
                                               16),
                                   "Nattle", "Fx|Mastering|Dynamics|Stereo", "0.1.2"},
                                  {2, 2, 0, 0}}),
    plugin_testing::module_case_name);
