// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(Ludmark, PluginModule,
                         plugin_testing::module_cases({"Ludmark",
                                                       LUDMARK_PLUGIN_BUNDLE,
                                                       LUDMARK_PLUGIN_MODULE,
                                                       "Ludmark.so",
                                                       {"mduLraVkocalVST3", "Ludmark",
                                                        "Fx|Pitch Shift", "0.1.4"},
                                                       {2, 2, 1, 1}}),
                         plugin_testing::module_case_name);
