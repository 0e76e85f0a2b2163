// A musical clock computes its sine and cosine only while a cable of the program reads
// them. The voice's clock states outlive a mapping's program swap and a voice reset, so
// both must leave the clock computing exactly what the program in force reads: a voice
// renders afterwards as one built with that program from the start.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_voice.h"
#include "voice_builders.h"

namespace synth {
namespace {

using testing_patch::BuiltVoice;
using testing_patch::expect_same_frames;
using testing_patch::node_of;
using testing_patch::program_of;
using testing_patch::stereo_frames;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBefore = 3000;
constexpr std::size_t kCompared = 2048;

// The clock (0) with its output `port` (0 phase, 2 sine, 3 cosine) into the output (1).
ModularPatch clock_patch(std::uint32_t port, bool wide) {
  ModularPatch p;
  ModularPatchNode clock = node_of(1, NodeKindCode::MusicalClock);
  clock.parameters.write(ParameterKeyCode::Ratio, 0, ParameterValue{4.0f});
  p.nodes = {std::move(clock), node_of(2, NodeKindCode::Output)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, port}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  p.binary64_signals = wide;
  if (wide) p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

// What happens to the voice between the first frames and the compared ones.
enum class Change { Mapping, Reset };

struct Case {
  const char* name;
  std::uint32_t from_port;  // the port the voice's program cables at first
  std::uint32_t to_port;    // the port cabled after the change
  Change change;
};

const Case kCases[] = {
    {"a mapping cables the sine", 0, 2, Change::Mapping},
    {"a mapping cables the cosine", 0, 3, Change::Mapping},
    {"a mapping takes the sine away", 2, 0, Change::Mapping},
    {"a mapping moves the cable from sine to cosine", 2, 3, Change::Mapping},
    {"a reset with the sine cabled", 2, 2, Change::Reset},
    {"a reset with the cosine cabled", 3, 3, Change::Reset},
};

// `kCompared` frames of a fresh voice of `patch`, after `kBefore` frames, or after a
// reset and a new note when `reset`.
std::vector<float> fresh_frames(const ModularPatch& patch, bool reset) {
  BuiltVoice b(patch, kRate);
  b.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
  if (!reset) (void)stereo_frames(b.voice, kBefore);
  return stereo_frames(b.voice, kCompared);
}

TEST(ClockQuadrature, OutputsFollowTheProgramAfterAMappingOrAReset) {
  for (const bool wide : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (wide ? ", binary64 graph" : ", binary32 graph"));
      const ModularPatch target = clock_patch(c.to_port, wide);
      ASSERT_EQ(program_of(target)->layout.nodes[0].trigonometric_outputs_used, c.to_port != 0);

      BuiltVoice live(clock_patch(c.from_port, wide), kRate);
      live.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
      (void)stereo_frames(live.voice, kBefore);
      if (c.change == Change::Mapping) {
        const SharedProgram mapped = program_of(target);
        MappingVoiceEntry entry;
        entry.program = mapped.clone();
        live.voice.install_mapping(entry, {});
      } else {
        live.voice.reset();
        // The host places the transport every block; put it where a fresh voice starts.
        live.voice.transport().frame_position = 0;
        live.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
      }
      const std::vector<float> got = stereo_frames(live.voice, kCompared);
      const std::vector<float> want = fresh_frames(target, c.change == Change::Reset);

      expect_same_frames(got, want, 0.1f);
    }
  }
}

}  // namespace
}  // namespace synth
