// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(Dovrel, PluginModule,
                         plugin_testing::module_cases({"Dovrel",
                                                       DOVREL_PLUGIN_BUNDLE,
                                                       DOVREL_PLUGIN_MODULE,
                                                       "Dovrel.so",
                                                       {"rvoDleiPano1VST3", "Dovrel",
                                                        "Instrument|Fx", "0.1.3"},
                                                       {2, 2, 1, 1}}),
                         plugin_testing::module_case_name);
