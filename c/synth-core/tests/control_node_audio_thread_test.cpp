// The control-node frames and the catalog lookups run on the audio thread: none of them
// may allocate.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "synth/ladder_node.h"
#include "synth/mseg.h"
#include "synth/musical_clock.h"
#include "synth/node_kind.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Everything that needs the heap is built first; 2000 frames then run under the counter, which has
// to stay at zero.
TEST(AudioThread, ControlNodesAndCatalogLookupsDoNotAllocate) {
  const std::vector<MsegSegment> segments = {
      {1.0f, 1.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, {2.0f, 0.5f, -3.0f}};
  const std::vector<MsegSegment64> segments64 = {
      {1.0, 1.0, 2.0}, {0.0, -1.0, 0.0}, {2.0, 0.5, -3.0}};
  MsegControls controls;
  controls.loop_last = 2;
  controls.loop_mode = 2;
  MsegEngine narrow(48000.0f, true, segments, controls);
  MsegEngine64 wide(48000.0f, true, segments64,
                    MsegControls64{0.0, 1.0, 0, 2, 0, 2, false, 0, true});
  MusicalClockState clock;
  clock.quadrature_used = true;
  LadderNodeState ladder(48000.0f);
  const std::array<float, 3> clock_params = {2.0f, 0.25f, 0.5f};
  const std::array<float, 8> ladder_params = {900.0f, 0.7f, 1.0f, 3.0f, 1.0f, 0.2f, 15.0f, -2.0f};
  std::array<float, 8> out{};
  const NodeKind morph{NodeKindCode::SpectralMorph, 64};

  // The counter must start after the vectors exist, as filling them allocates and would be
  // counted.
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 2000; ++f) {
    // The gate is high for 500 frames and low for 500, twice over, so both gated and released
    // frames are covered.
    const std::uint32_t gate = (f / 500) % 2 == 0 ? MsegFlags::kGate : 0u;
    narrow.tick({gate});
    wide.tick({gate});
    // Frame 700 falls in a low stretch of the gate, so a segment is also replaced in the middle of
    // a run.
    if (f == 700) narrow.set_segment(1, {0.5f, -1.0f, 1.0f});
    MusicalClockTransport transport;
    transport.sample_offset = static_cast<unsigned>(f);
    // Integer division moves the position in whole quarters, one every 256 frames, from 8 up to
    // 15.
    transport.position_quarters = 8.0 + (f / 256);
    transport.playing = true;
    MusicalClockNode::process_frame(clock, transport, clock_params, out);
    const std::array<float, 4> inputs = {(f & 8) ? 0.5f : -0.5f, 0.0f, 0.0f, 0.0f};
    LadderFilterNode::process_frame(ladder, ladder_params, inputs,
                                    60.0f + static_cast<float>(f % 24), out);
    // The modulo runs through partial indices 0 to 63; the returned specs are dropped, as only
    // allocation matters here.
    morph.parameter_spec({ParameterKeyCode::PartialRelease, static_cast<std::uint8_t>(f % 64)});
    NodeKind{NodeKindCode::TriggerDelay, 32}.input_ports();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
