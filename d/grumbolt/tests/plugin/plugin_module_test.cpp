// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(Grumbolt, PluginModule,
                         plugin_testing::module_cases({"Grumbolt",
                                                       GRUMBOLT_PLUGIN_BUNDLE,
                                                       GRUMBOLT_PLUGIN_MODULE,
                                                       "Grumbolt.so",
                                                       {"murGobtlBassVST3", "Grumbolt",
                                                        "Instrument|Fx", "0.1.16"},
                                                       {2, 2, 1, 1}}),
                         plugin_testing::module_case_name);
