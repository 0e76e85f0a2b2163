// The block road every capture shell shares (testing/plugin/capture_checks.h), on the
// transcription component.

#include <gtest/gtest.h>

#include "plugin/dovrel_component_case.h"
#include "testing/plugin/capture_checks.h"

namespace dovrel::plugin {
namespace {

LockedProcessor& locked(vst3::abi::IComponent* c) {
  return *PluginComponent::from_face<1>(c)->processor();
}

plugin_testing::CaptureCase dovrel_capture() {
  return {
      .component = dovrel_component(),
      .engine_lock = [](vst3::abi::IComponent* c) -> base::PoisonMutex& { return locked(c).lock; },
      .held_id = 1,  // Capture: the take starts with the block that gets the lock
      .held_value = 1.0,
      .renders_input_through = true,  // audio thru is on by default
      .stem_file = "keys.wav",
      .stem_label = "Keys",
      .stem_taken =
          [](vst3::abi::IComponent* c) {
            bool has_source = false;
            (void)locked(c).lock.with_lock(
                [&] { has_source = locked(c).processor.status(0).has_source; });
            return has_source;
          },
      .automated = {0, 1, 2, 3, 4, 5},
      .first_pitch = 48,
      .note_offs = true,
  };
}

}  // namespace
}  // namespace dovrel::plugin

INSTANTIATE_TEST_SUITE_P(Dovrel, CaptureRoad,
                         plugin_testing::capture_cases(dovrel::plugin::dovrel_capture()),
                         plugin_testing::capture_case_name);
