// The block road every capture shell shares (testing/plugin/capture_checks.h), on the
// drum component.

#include <gtest/gtest.h>

#include "plugin/zephyne_component_case.h"
#include "testing/plugin/capture_checks.h"

namespace zephyne::plugin {
namespace {

LockedProcessor& locked_of(vst3::abi::IComponent* face) {
  return *PluginComponent::from_face<1>(face)->processor();
}

plugin_testing::CaptureCase zephyne_capture() {
  plugin_testing::CaptureCase c{.component = zephyne_component()};
  c.engine_lock = [](vst3::abi::IComponent* face) -> base::PoisonMutex& {
    return locked_of(face).lock;
  };
  c.held_id = 5;  // Synth Level, 78 % until the block that gets the lock
  c.held_value = 0.42;
  c.stem_file = "drums.wav";
  c.stem_label = "Drums";
  c.stem_taken = [](vst3::abi::IComponent* face) {
    bool has_source = false;
    (void)locked_of(face).lock.with_lock(
        [&] { has_source = locked_of(face).processor.snapshot().has_source; });
    return has_source;
  };
  c.automated = {2, 3, 4, 5};
  return c;
}

}  // namespace
}  // namespace zephyne::plugin

INSTANTIATE_TEST_SUITE_P(Zephyne, CaptureRoad,
                         plugin_testing::capture_cases(zephyne::plugin::zephyne_capture()),
                         plugin_testing::capture_case_name);
