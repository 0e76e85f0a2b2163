#include <gtest/gtest.h>

#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"
#include "testing/allocation_counter.h"

namespace fx::mixbus {
namespace {

// What the chain does per block on the audio thread: new settings (a blended
// patch and its values), then frames through every stage.
TEST(MixStages, SettingsAndProcessingAllocateNothing) {
  ToneStage tone(48000);
  ContourStage contour(48000);
  DynamicsStage dynamics(48000);
  ColourStage colour(48000);
  ImageStage image(48000);
  const auto& factory = factory_patches();
  testing_support::AllocationCounter counter;
  for (unsigned block = 0; block < 8; ++block) {
    const ParamValues v =
        Patch::blend(factory[block], factory[40 + block], 0.125f * float(block)).to_values();
    tone.apply(v);
    contour.apply(v);
    dynamics.apply(v);
    colour.apply(v);
    image.apply(v);
    for (int n = 0; n < 256; ++n) {
      const float x = float((n * 37) % 101) / 101.0f - 0.5f;
      StereoFrame f{tone.process(0, x), tone.process(1, -x)};
      f = dynamics.process(contour.process(f));
      f = image.process({colour.process(0, f.left), colour.process(1, f.right)});
    }
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace fx::mixbus
