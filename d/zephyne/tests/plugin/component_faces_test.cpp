// The checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), on the drum component.

#include <gtest/gtest.h>

#include "plugin/zephyne_component_case.h"

INSTANTIATE_TEST_SUITE_P(Zephyne, ComponentFaces,
                         plugin_testing::component_cases(zephyne::plugin::zephyne_component()),
                         plugin_testing::component_case_name);
