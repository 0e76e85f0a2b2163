#pragma once
// A voice of a compiled patch for the tests that play one voice and compare its frames:
// the program, its storage plan and the voice built on them, and the stereo frames of a
// render, and the check that two renders agree bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_voice.h"

namespace synth::testing_patch {

// The graph's signals and the parameters' storage, for the tables that run one case on
// each: binary32; binary64 signals; binary64 signals and binary64 parameters.
enum class Road { Binary32, Binary64Signals, Binary64Parameters };

struct RoadCase {
  const char* name;
  Road road;
};

inline constexpr RoadCase kRoads[] = {
    {"binary32", Road::Binary32},
    {"binary64 signals", Road::Binary64Signals},
    {"binary64 signals and parameters", Road::Binary64Parameters},
};

// A parameter a case sets on its node.
struct Setting {
  ParameterKeyCode key;
  float value;
};

// `value` into `node`'s parameter `key`, as binary64 where the road stores parameters so.
inline void write_value(ModularPatchNode& node, ParameterKeyCode key, float value, bool wide) {
  node.parameters.write(key, 0,
                        wide ? ParameterValue{static_cast<double>(value)} : ParameterValue{value});
}

// One voice (pool index 0) of `patch`, with the plan of one mono voice; a patch
// whose plan does not build fails the test and stops it here.
struct BuiltVoice {
  SharedProgram program;
  VoiceStoragePlan plan;
  ModularVoice voice;
  BuiltVoice(const ModularPatch& patch, float rate)
      : program(program_of(patch)),
        plan(plan_of(*program, rate)),
        voice(program, rate, 0, nullptr, plan) {}

 private:
  static VoiceStoragePlan plan_of(const Program& program, float rate) {
    auto plan = VoiceStoragePlan::build(program, rate, 1,
                                        MonoControls{GlideLaw::Polyphonic, 0, 0, 1, 0, 1, 0});
    if (!plan) {
      ADD_FAILURE() << "the voice's storage plan did not build";
      std::abort();
    }
    return *plan;
  }
};

// The next `n` frames of `voice`: the left channel, then the right.
// A unison stack of `count` saws (node 1), detuned by `detune`, into the output (node 2):
// the stack's output `left` (its left sum by default) into the output's left input, its
// right sum into the right; binary64 signals where asked, and a 1 ms attack.
inline ModularPatch saw_stack_patch(std::uint8_t count, float detune, bool binary64,
                                    std::uint32_t left = 0) {
  ModularPatch p;
  ModularPatchNode stack = node_of(1, NodeKindCode::Unison, count);
  stack.kind.extra = 1;  // saw
  stack.parameters.write_binary32(ParameterKeyCode::UnisonDetune, 0, detune);
  p.nodes = {std::move(stack), node_of(2, NodeKindCode::Output)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, left}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}},
              Cable{{NodeId{1}, 1}, {NodeId{2}, 1}, MappingValue{1.0f}, MappingValue{0.0f}}};
  p.binary64_signals = binary64;
  if (binary64) p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

inline std::vector<float> stereo_frames(ModularVoice& voice, std::size_t n) {
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  voice.render(left, right);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Checks that `got` holds the very bits of `want` (naming the first frame that differs)
// and that `want` is not near silence: a pair of silent renders would agree on nothing.
inline void expect_same_frames(const std::vector<float>& got, const std::vector<float>& want,
                               float least_peak) {
  ASSERT_EQ(got.size(), want.size());
  float peak = 0.0f;
  std::size_t differs = want.size();
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (differs == want.size() &&
        std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
      differs = i;
    peak = std::max(peak, std::abs(want[i]));
  }
  EXPECT_EQ(differs, want.size()) << "first differing frame: " << got[differs % want.size()]
                                  << " against " << want[differs % want.size()];
  EXPECT_GT(peak, least_peak);
}

}  // namespace synth::testing_patch
