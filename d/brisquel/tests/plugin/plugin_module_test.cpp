// The built module as hosts meet it (testing/plugin/module_checks.h): its exported
// names, a scan by a real host (Debian's Ardour), the factory and its instances.

#include <gtest/gtest.h>

#include "testing/plugin/module_checks.h"

INSTANTIATE_TEST_SUITE_P(Brisquel, PluginModule,
                         plugin_testing::module_cases({"Brisquel",
                                                       BRISQUEL_PLUGIN_BUNDLE,
                                                       BRISQUEL_PLUGIN_MODULE,
                                                       "Brisquel.so",
                                                       {"sirBuqleSyn1VST3", "Brisquel",
                                                        "Instrument|Fx", "0.1.6"},
                                                       {2, 2, 1, 1}}),
                         plugin_testing::module_case_name);
