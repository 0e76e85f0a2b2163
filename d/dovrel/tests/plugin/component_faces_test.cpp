// The checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), on the transcription component.

#include <gtest/gtest.h>

#include "plugin/dovrel_component_case.h"

INSTANTIATE_TEST_SUITE_P(Dovrel, ComponentFaces,
                         plugin_testing::component_cases(dovrel::plugin::dovrel_component()),
                         plugin_testing::component_case_name);
