// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(Zephyne, PluginModule,
                         plugin_testing::module_cases({"Zephyne",
                                                       ZEPHYNE_PLUGIN_BUNDLE,
                                                       ZEPHYNE_PLUGIN_MODULE,
                                                       "Zephyne.so",
                                                       {"hpeZnyDerumsVST3", "Zephyne",
                                                        "Instrument|Fx", "0.1.15"},
                                                       {2, 2, 1, 1}}),
                         plugin_testing::module_case_name);
