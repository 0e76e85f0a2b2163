// The unison node keeps its oscillators' records while no frame reports a change of its
// controls. Every way the controls are written must reach the next frame: the output
// after a write is compared, bit for bit, with a voice that had the written value all along.
// The level of one oscillator only scales that oscillator's samples, so once it holds
// still the two voices render the same frames.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_voice.h"
#include "voice_builders.h"

namespace synth {
namespace {

using testing_patch::BuiltVoice;
using testing_patch::node_of;
using testing_patch::program_of;
using testing_patch::stereo_frames;

constexpr float kBase = 0.5f;
constexpr float kWritten = 0.125f;
constexpr float kRate = 48000.0f;
constexpr std::size_t kSettle = 24000;  // frames for a smoothed change to arrive, bit for bit
constexpr std::size_t kCompared = 1024;

// A unison stack of four saws into the output, and a constant node (value 0.375) whose
// route, when asked, adds to oscillator 0's level; node 0 is the stack.
ModularPatch stack_patch(bool binary64, float level, bool routed) {
  ModularPatch p = testing_patch::saw_stack_patch(4, 9.0f, binary64);
  p.nodes[0].parameters.write_binary32(ParameterKeyCode::UnisonLevel, 0, level);
  ModularPatchNode constant = node_of(3, NodeKindCode::Constant);
  constant.parameters.write_binary32(ParameterKeyCode::Value, 0, 0.375f);
  p.nodes.push_back(std::move(constant));
  if (routed) {
    p.modulation_routes = {ModulationRoute{
        {NodeId{3}, 0}, {NodeId{1}, {ParameterKeyCode::UnisonLevel, 0}}, MappingValue{1.0f}}};
  }
  return p;
}

void start(ModularVoice& v) {
  v.start_note(57, 0.0f, 0.8f, std::nullopt);
}

std::size_t level_parameter(const Program& p) {
  const std::optional<std::size_t> i =
      p.layout.nodes[0].kind.parameter_spec(ParameterKey{ParameterKeyCode::UnisonLevel, 0});
  if (!i) std::abort();
  return *i;
}

// One way of writing oscillator 0's level while a note of the live voice sounds; then
// the live voice renders as a voice that had `level` all along.
struct Case {
  const char* write;
  bool routed;  // the live voice starts with the route that adds to the level
  float level;
};

enum Write { HostChange, NewNote, CopiedTwin, MappingSwap };

TEST(UnisonControlWrites, TheOutputFollowsEveryWriteOfAnOscillatorControl) {
  const Case cases[] = {
      {"a host parameter change while the note sounds", false, kWritten},
      {"a change while silent, then a new note snaps to it", false, kWritten},
      {"a twin's state copied in", false, kWritten},
      // The route's offset is restored away and no frame reports it.
      {"a mapping takes the modulation route away", true, kBase},
  };
  for (const bool binary64 : {false, true}) {
    for (int w = HostChange; w <= MappingSwap; ++w) {
      const Case& c = cases[w];
      SCOPED_TRACE(testing::Message() << c.write << (binary64 ? ", binary64" : ", binary32"));
      BuiltVoice live(stack_patch(binary64, kBase, c.routed), kRate);
      const std::size_t level = level_parameter(*live.program);
      start(live.voice);
      (void)stereo_frames(live.voice, kSettle);
      std::optional<ModularVoice> twin;
      std::optional<SharedProgram> unrouted;
      switch (w) {
        case HostChange:
          live.voice.set_parameter_target(0, level, ParameterValue{kWritten});
          break;
        case NewNote:
          live.voice.reset();
          live.voice.set_parameter_target(0, level, ParameterValue{kWritten});
          start(live.voice);
          break;
        case CopiedTwin:
          // A twin of the same program whose level was written at its note start.
          twin.emplace(live.program, kRate, 1, nullptr, live.plan);
          start(*twin);
          twin->set_parameter_target(0, level, ParameterValue{kWritten});
          (void)stereo_frames(*twin, kSettle);
          ASSERT_TRUE(live.voice.copy_from_checkpoint(*twin).has_value());
          break;
        case MappingSwap: {
          unrouted = program_of(stack_patch(binary64, kBase, false));
          MappingVoiceEntry entry;
          entry.program = unrouted->clone();
          entry.overlays.resize(1);
          live.voice.install_mapping(entry, std::vector<std::uint64_t>{0});
          break;
        }
      }
      (void)stereo_frames(live.voice, kSettle);
      const std::vector<float> got = stereo_frames(live.voice, kCompared);
      // A smoothed change comes to rest where its steps stop moving the binary32 value,
      // a little short of the target: the reference has that value.
      const float held = live.voice.nodes()[0].controls[level];
      if (w == NewNote || w == MappingSwap) {
        EXPECT_EQ(held, c.level);  // snapped, or the base put back
      }

      BuiltVoice reference(stack_patch(binary64, held, false), kRate);
      start(reference.voice);
      (void)stereo_frames(reference.voice, kSettle);
      if (w == NewNote) {
        reference.voice.reset();
        start(reference.voice);
      }
      (void)stereo_frames(reference.voice, kSettle);
      const std::vector<float> want = stereo_frames(reference.voice, kCompared);
      // The write must matter: a voice that kept the level from before renders otherwise.
      BuiltVoice unwritten(stack_patch(binary64, c.routed ? kBase + 0.375f : kBase, false), kRate);
      start(unwritten.voice);
      (void)stereo_frames(unwritten.voice, kSettle);
      if (w == NewNote) {
        unwritten.voice.reset();
        start(unwritten.voice);
      }
      (void)stereo_frames(unwritten.voice, kSettle);
      EXPECT_NE(stereo_frames(unwritten.voice, kCompared), want);
      float peak = 0.0f;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << "frame " << i;
        peak = std::max(peak, std::abs(want[i]));
      }
      EXPECT_GT(peak, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace synth
