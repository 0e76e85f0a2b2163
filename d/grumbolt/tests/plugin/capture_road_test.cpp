// The block road every capture shell shares (testing/plugin/capture_checks.h), on the
// bass component.

#include <gtest/gtest.h>

#include "plugin/grumbolt_component_case.h"
#include "testing/plugin/capture_checks.h"

namespace grumbolt::plugin {
namespace {

EngineSnapshot snapshot_of(vst3::abi::IComponent* c) {
  LockedProcessor& locked = *PluginComponent::from_face<1>(c)->processor();
  EngineSnapshot s;
  (void)locked.lock.with_lock([&] { s = locked.processor.snapshot(); });
  return s;
}

plugin_testing::CaptureCase grumbolt_capture() {
  plugin_testing::CaptureCase c{.component = grumbolt_component()};
  c.engine_lock = [](vst3::abi::IComponent* face) -> base::PoisonMutex& {
    return PluginComponent::from_face<1>(face)->processor()->lock;
  };
  // Capture arms the take with the block that gets the lock.
  c.held_id = 1;
  c.held_value = 1.0;
  // The import of the hand-over takes its tempo and offers a retry.
  c.stem_file = "bass.wav";
  c.stem_label = "Bass";
  c.stem_taken = [](vst3::abi::IComponent* face) {
    const EngineSnapshot s = snapshot_of(face);
    return s.retry_available && s.tempo == 98.0f;
  };
  // The mode and capture switches stay put: a take started in the loop allocates.
  c.automated = {2, 3, 4, 5};
  c.first_pitch = 30;
  c.note_offs = false;
  return c;
}

}  // namespace
}  // namespace grumbolt::plugin

INSTANTIATE_TEST_SUITE_P(Grumbolt, CaptureRoad,
                         plugin_testing::capture_cases(grumbolt::plugin::grumbolt_capture()),
                         plugin_testing::capture_case_name);
