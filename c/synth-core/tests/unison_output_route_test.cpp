// A modulation route from the unison stack's left output into the Output's gain, in each
// numeric law a stored patch can carry it in: binary32, binary64 signals over binary32
// parameters, and binary64 parameters with the legacy (binary32 mappings) or the native
// (binary64 mappings) offset law. Every one compiles and plays: a voice rendered a block at
// a time gives, bit for bit, what a twin gives whose every frame is checked, and the route
// is heard. Binary64 mappings without binary64 parameters are refused with their message.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "patch_builders.h"
#include "synth/factory_patches.h"
#include "synth/modular_voice.h"
#include "synth/parameter_value_list.h"
#include "voice_builders.h"

namespace synth {
namespace {

using testing_patch::BuiltVoice;
using testing_patch::Road;
using testing_patch::stereo_frames;

constexpr float kRate = 48000.0f;

struct Law {
  const char* name;
  Road road;
  bool binary64_mappings;
};

const Law kLaws[] = {
    {"binary32", Road::Binary32, false},
    {"binary64 signals", Road::Binary64Signals, false},
    {"binary64 parameters, legacy offsets", Road::Binary64Parameters, false},
    {"binary64 parameters, native offsets", Road::Binary64Parameters, true},
};

const Law kNative = kLaws[3];

// The polyphonic unison stack (node 1, 2x) into the Output (node 2), with or without the
// route that adds half the stack's left output to the Output's gain.
ModularPatch routed_unison(const Law& law, bool routed) {
  ModularPatch patch = build_factory_patch(FactoryPatch::IndependentUnison);
  if (routed)
    patch.modulation_routes.push_back(ModulationRoute{
        {NodeId{1}, 0}, {NodeId{2}, {ParameterKeyCode::Gain, 0}}, MappingValue{0.5f}});
  if (law.road != Road::Binary32) {
    patch.binary64_signals = true;
    patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 44);
  }
  if (law.road == Road::Binary64Parameters) {
    patch.precise_controls = patch.binary64_parameters = patch.binary64_targets = true;
    for (ModularPatchNode& n : patch.nodes) n.parameters.set_domain(ParameterDomain::Binary64);
  }
  set_mapping_precision(patch, law.binary64_mappings);
  patch.voice.release_ms = 20.0f;
  return patch;
}

TEST(UnisonOutputRoute, PlaysInEveryNumericLawBlockByBlockAsFrameByFrame) {
  constexpr std::size_t kBlocks[] = {37, 1, 512, 3000, 4000};
  for (const Law& law : kLaws) {
    SCOPED_TRACE(law.name);
    BuiltVoice blocks(routed_unison(law, true), kRate);
    BuiltVoice frames(routed_unison(law, true), kRate);
    BuiltVoice plain(routed_unison(law, false), kRate);
    ASSERT_EQ(blocks.voice.wide_carrier() != nullptr, law.road != Road::Binary32);
    for (BuiltVoice* v : {&blocks, &frames, &plain})
      v->voice.start_note(60, 0.0f, 0.8f, std::nullopt);
    dsp::PhaseMixtureWorkTotals tally{};
    bool heard = false;  // the route moved a frame away from the unrouted patch's
    for (std::size_t b = 0; b < std::size(kBlocks); ++b) {
      if (b + 1 == std::size(kBlocks)) {
        // The release ends the voice inside the last block.
        blocks.voice.release();
        frames.voice.release();
      }
      const std::size_t n = kBlocks[b];
      const std::vector<float> got = stereo_frames(blocks.voice, n);
      const std::vector<float> without = stereo_frames(plain.voice, n);
      std::vector<float> want_l(n, 0.0f), want_r(n, 0.0f);
      for (std::size_t i = 0; i < n; ++i) {
        const CheckedFrame f = frames.voice.render_checked_frame(want_l[i], want_r[i], tally);
        ASSERT_TRUE(f) << "block " << b << " frame " << i;
        if (!*f) break;
      }
      for (std::size_t i = 0; i < n; ++i) {
        // render adds its frames into zeroed buffers, so a -0 frame is +0 there.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                  std::bit_cast<std::uint32_t>(0.0f + want_l[i]))
            << "block " << b << " frame " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[n + i]),
                  std::bit_cast<std::uint32_t>(0.0f + want_r[i]))
            << "block " << b << " frame " << i;
        if (b + 1 < std::size(kBlocks)) heard = heard || got[i] != without[i];
      }
      ASSERT_EQ(blocks.voice.sounding(), frames.voice.sounding()) << "block " << b;
    }
    EXPECT_TRUE(heard);
    EXPECT_FALSE(blocks.voice.sounding());
  }
}

// The native law writes binary64 values, so a patch may ask for binary64 mappings only with
// binary64 parameters on every node (and the schema that has them): any other document is
// refused before a voice could meet a native overlay without binary64 lanes.
TEST(UnisonOutputRoute, Binary64MappingsWithoutBinary64ParametersAreRefused) {
  struct Case {
    const char* name;
    Road road;
    std::uint32_t schema;  // 0: as built
  };
  const Case cases[] = {
      {"binary32", Road::Binary32, 0},
      {"binary64 signals", Road::Binary64Signals, 0},
      {"binary64 parameters before schema 44", Road::Binary64Parameters, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModularPatch patch = routed_unison(Law{c.name, c.road, true}, true);
    if (c.schema != 0) patch.schema_version = c.schema;
    const auto program = compile_patch(patch);
    ASSERT_FALSE(program);
    EXPECT_EQ(program.error().message(),
              "binary64 mappings require schema 44, binary64 signals and parameters");
  }
  EXPECT_TRUE(compile_patch(routed_unison(kNative, true)));
}

}  // namespace
}  // namespace synth
