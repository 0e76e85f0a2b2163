// The per-frame calls run on the audio thread: none of them may allocate.

#include <gtest/gtest.h>

#include <vector>

#include "synth/adsr_law.h"
#include "synth/control_sequencer.h"
#include "synth/sample_hold_bank.h"
#include "synth/slew_law.h"
#include "synth/trigger_delay.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

TEST(AudioThread, FramesDoNotAllocate) {
  AdsrControls controls{1.0f, 1.0f, 0.5f, 2.0f};
  AdsrLaw adsr(48000.0f, controls, true);
  SlewLaw slew(48000.0f, SlewMode::Exponential, {1.0f, 1.0f, 0.0f});
  SampleHoldBank hold;
  std::vector<SampleHoldLaneParams> hold_params(32);
  SampleHoldInputs<double> hold_in;
  hold_in.clock.connected = true;
  SampleHoldOutputs<double> hold_out;
  TriggerDelayBank delay(48000.0f, 32);
  std::vector<TriggerDelayChannelParams> delay_params(32);
  TriggerDelayInputs delay_in;
  for (auto& t : delay_in.triggers) t.connected = true;
  TriggerDelayOutputs delay_out;
  ControlSequencer seq(48000.0);
  std::vector<SequencerStep> steps(32);
  SequencerParams seq_params;
  seq_params.internal_rate = 1000.0f;

  // The vectors above allocate, so they are built before the counter exists and stay out of its
  // count.
  testing_support::AllocationCounter counter;
  adsr.set_stage(AdsrStage::Attack);
  for (int f = 0; f < 2000; ++f) {
    // Bit 4 of the frame number makes a square wave: frames 0 to 15 give 0, frames 16 to 31 give
    // 1, and so on. The clock and triggers thus see many rising and falling edges.
    const float level = (f & 16) ? 1.0f : 0.0f;
    // The change of stage happens under the counter too, so set_stage itself and the frames after
    // a release are held to the same rule.
    if (f == 1000) adsr.set_stage(AdsrStage::Release);
    adsr.next_level();
    slew.step({level});
    hold_in.clock.value = level;
    hold.process_frame_binary64(hold_params, hold_in, 32, hold_out);
    for (auto& t : delay_in.triggers) t.value = level;
    delay.process_frame(delay_params, delay_in, TriggerCoupling::Series, delay_out);
    seq.process_frame(seq_params, steps, {});
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
