// The checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), on the bass component.

#include <gtest/gtest.h>

#include "plugin/grumbolt_component_case.h"

INSTANTIATE_TEST_SUITE_P(Grumbolt, ComponentFaces,
                         plugin_testing::component_cases(grumbolt::plugin::grumbolt_component()),
                         plugin_testing::component_case_name);
