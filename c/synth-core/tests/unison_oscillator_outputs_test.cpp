// A unison node's binary64 frame widens its per-oscillator outputs into the graph's lanes
// only while a cable or route of the program reads one. Whatever reads them by other ways
// must see what a voice that cables one sees: the node's states evolve alike in both (the
// same inputs and controls), so every output of the node must have the same bits in both,
// whether probed between blocks, copied in from a checkpoint, or cabled by a mapping.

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

constexpr float kRate = 48000.0f;
constexpr std::size_t kCount = 5;  // one group of four outputs widened, then an overlapping one
constexpr std::size_t kOutputs = kCount + 2;

// A stack of saws (node 0) into the output (node 1): its left sum, or the oscillator
// output `read` when it is 2 or more, into the output's left input; its right sum into
// the right.
ModularPatch stack_patch(bool binary64, std::uint32_t read) {
  return testing_patch::saw_stack_patch(kCount, 23.0f, binary64, read);
}

void start(ModularVoice& v) {
  v.start_note(57, 0.0f, 0.8f, std::nullopt);
}

// Every output of the stack and the output node's two, as probed.
std::vector<std::uint64_t> probed(const ModularVoice& v) {
  std::vector<std::uint64_t> bits;
  for (std::size_t port = 0; port < kOutputs; ++port)
    bits.push_back(std::bit_cast<std::uint64_t>(v.node_output(0, port).first));
  for (std::size_t port = 0; port < 2; ++port)
    bits.push_back(std::bit_cast<std::uint64_t>(v.node_output(1, port).first));
  return bits;
}

enum class Way { Probe, Checkpoint, Mapping };

TEST(UnisonOscillatorOutputs, UnreadOutputsReadAsIfCabled) {
  struct Case {
    const char* what;
    Way way;
  };
  const Case cases[] = {
      {"probed between blocks", Way::Probe},
      {"copied from a checkpoint twin, then probed", Way::Checkpoint},
      {"cabled by a mapping, probed at once and after frames", Way::Mapping},
  };
  constexpr std::uint32_t kRead = 4;
  for (const bool binary64 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (binary64 ? ", binary64" : ", binary32"));
      // The reference cables oscillator kRead all along; its output node therefore reads
      // that oscillator, which the live voice's does only after a mapping.
      BuiltVoice reference(stack_patch(binary64, kRead), kRate);
      BuiltVoice live(stack_patch(binary64, 0), kRate);
      ASSERT_FALSE(live.program->layout.nodes[0].oscillator_outputs_used);
      ASSERT_TRUE(reference.program->layout.nodes[0].oscillator_outputs_used);
      start(reference.voice);
      start(live.voice);
      std::optional<ModularVoice> twin;
      if (c.way == Way::Checkpoint) {
        // A twin of the live program, in step with the reference, copied in each time.
        twin.emplace(live.program, kRate, 1, nullptr, live.plan);
        start(*twin);
      }
      std::optional<SharedProgram> reading;
      for (const std::size_t frames : {1u, 7u, 300u}) {
        (void)stereo_frames(reference.voice, frames);
        (void)stereo_frames(live.voice, frames);
        if (c.way == Way::Checkpoint) {
          (void)stereo_frames(*twin, frames);
          (void)stereo_frames(live.voice, 3);
          ASSERT_TRUE(live.voice.copy_from_checkpoint(*twin).has_value());
        }
        const std::vector<std::uint64_t> want = probed(reference.voice);
        std::vector<std::uint64_t> got = probed(live.voice);
        if (reading) {
          // Mapped: the output node reads the cabled oscillator from the first frame on.
          EXPECT_EQ(got, want) << "after " << frames << " frames";
        } else {
          EXPECT_EQ(std::vector(got.begin(), got.begin() + kOutputs),
                    std::vector(want.begin(), want.begin() + kOutputs))
              << "after " << frames << " frames";
        }
        if (c.way == Way::Mapping && !reading) {
          reading = program_of(stack_patch(binary64, kRead));
          MappingVoiceEntry entry;
          entry.program = reading->clone();
          live.voice.install_mapping(entry, {});
          got = probed(live.voice);
          EXPECT_EQ(std::vector(got.begin(), got.begin() + kOutputs),
                    std::vector(want.begin(), want.begin() + kOutputs))
              << "at the mapping";
        }
      }
    }
  }
}

}  // namespace
}  // namespace synth
