// The deck's clock during a take: the player stands still while the host's notes or
// audio pass through, so the playhead is the host's own position at the host's tempo.

#include <gtest/gtest.h>

#include <vector>

#include "plugin/abi/plugin_component.h"

namespace brisquel::plugin {
namespace {

// One block of silence at the host's position `beats`, the host rolling at `tempo`.
void host_block(MelodyEngine& engine, double beats, double tempo) {
  std::vector<float> in(256, 0.0f), left(256), right(256);
  std::vector<vst3::HostMidiEvent> midi_out(MelodyEngine::kBlockEvents);
  BlockIo io;
  io.in_left = in;
  io.in_right = in;
  io.out_left = left;
  io.out_right = right;
  io.midi_out = midi_out;
  io.transport.playing = true;
  io.transport.position_valid = true;
  io.transport.position = beats;
  io.transport.tempo = tempo;
  (void)engine.process_block(io);
}

TEST(CaptureClock, DuringATakeTheClockFollowsTheHost) {
  struct Case {
    const char* what;
    bool capture;
    double beats, tempo, seconds;
  };
  const Case cases[] = {
      {"a take at 120 BPM", true, 16.0, 120.0, 8.0},
      {"a take at 90 BPM", true, 12.0, 90.0, 8.0},
      {"no score yet, no take", false, 8.0, 120.0, 4.0},
  };
  for (const Case& c : cases) {
    LockedEngine locked{EngineParts{}};
    MelodyEngine& engine = locked.engine;
    if (c.capture) engine.apply_command(command::StartCapture{});
    host_block(engine, c.beats - 0.25, c.tempo);
    host_block(engine, c.beats, c.tempo);
    const EditorSnapshot s = engine.snapshot_full();
    EXPECT_EQ(s.capture_armed, c.capture) << c.what;
    EXPECT_DOUBLE_EQ(s.playhead_seconds, c.seconds) << c.what;
  }
}

}  // namespace
}  // namespace brisquel::plugin
