/*
 * Copies the state of one ModularVoice into another and checks what both render afterwards, sample
 * for sample. Where a copy must succeed or be refused, a reference voice that plays the same note
 * but takes no part in the copy supplies the expected frames. The tests go from admission, through
 * a round trip and a copy taken during a release, to twins whose node storage no longer matches.
 * Rendering advances a voice, so two voices stay comparable only while they have been played and
 * rendered alike.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_voice.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;
using testing_patch::program_of;

// The ends are NodeId values, which saw_patch numbers from 1, not positions in the node list:
// cable(4, 0, 3, 1) runs from output 0 of the Envelope to input 1 of the Vca.
Cable cable(std::uint32_t from, std::uint32_t out, std::uint32_t to, std::uint32_t in) {
  return Cable{{NodeId{from}, out}, {NodeId{to}, in}, MappingValue{1.0f}, MappingValue{0.0f}};
}

// Performance -> Oscillator (saw) -> Vca <- Envelope, Vca -> Output; a musical clock
// and a unit delay give the copy a transport and a held value to carry.
ModularPatch saw_patch(bool binary64) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Performance), node_of(2, NodeKindCode::Oscillator, 1),
                 node_of(3, NodeKindCode::Vca),         node_of(4, NodeKindCode::Envelope),
                 node_of(5, NodeKindCode::Output),      node_of(6, NodeKindCode::MusicalClock),
                 node_of(7, NodeKindCode::UnitDelay)};
  patch.output_node = NodeId{5};
  // Node 6 has no cable and node 7 only an incoming one, so neither feeds the output. They add
  // state to the voice without changing the rendered sound.
  patch.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0), cable(4, 0, 3, 1), cable(3, 0, 5, 0),
                  cable(2, 0, 7, 0)};
  patch.binary64_signals = binary64;
  if (binary64) patch.schema_version = 44;
  // At 48000 Hz these are 48 and 960 frames, so a note played for 40 frames is still within the
  // attack time and one played for 200 frames is past it.
  patch.voice.attack_ms = 1.0f;
  patch.voice.release_ms = 20.0f;
  return patch;
}

VoiceStoragePlan plan_of(const SharedProgram& program, float rate) {
  auto plan = VoiceStoragePlan::build(*program, rate, 1,
                                      MonoControls{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0});
  // gtest's fatal assertions need a function returning void, so a missing plan ends the process
  // here before it can be dereferenced.
  if (!plan) std::abort();
  return *plan;
}

// Returns the left channel only; the right one is rendered and dropped. The call moves the voice
// on by n frames.
std::vector<float> render(ModularVoice& v, std::size_t n) {
  std::vector<float> l(n, 0.0f), r(n, 0.0f);
  v.render(l, r);
  return l;
}

// Plays the same note on a voice: equal calls on equal voices give equal states.
void play(ModularVoice& v, std::uint8_t key, std::size_t frames) {
  v.start_note(key, 7.0f, 0.6f, std::array<float, 4>{0.5f, 0.1f, 0.2f, 0.3f});
  v.set_parameter_target(1, 0, ParameterValue{2.0f});
  (void)render(v, frames);
}

TEST(CheckpointCopy, TwinsAreAdmittedByIdentityAndRateBitsBeforeAnyWrite) {
  const ModularPatch patch = saw_patch(false);
  const SharedProgram program = program_of(patch);
  // Built from the same patch but as a separate object, so it has equal content and another
  // identity.
  const SharedProgram equal_program = program_of(patch);
  struct Case {
    const char* what;
    float destination_rate;
    float source_rate;
    bool separate_program;
    std::optional<std::pair<float, float>> resource_rates;  // destination, source
    bool admitted;
  } cases[] = {
      {"same rates", 48000.0f, 48000.0f, false, std::nullopt, true},
      {"other host rate", 48000.0f, 44100.0f, false, std::nullopt, false},
      {"equal program compiled apart", 48000.0f, 48000.0f, true, std::nullopt, false},
      {"resource rates +0 and -0", 48000.0f, 48000.0f, false, std::pair{0.0f, -0.0f}, false},
      {"equal resource rates", 48000.0f, 48000.0f, false, std::pair{0.0f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    VoiceStoragePlan to_plan = plan_of(program, c.destination_rate);
    VoiceStoragePlan from_plan = plan_of(program, c.source_rate);
    // The override comes after both plans were built at equal host rates, so render_rate is all
    // that sets the twins apart. 0.0f == -0.0f holds although the sign bits differ, so refusing
    // that pair takes a comparison of bits, not of values.
    if (c.resource_rates) {
      to_plan.render_rate = c.resource_rates->first;
      from_plan.render_rate = c.resource_rates->second;
    }
    ModularVoice to(program, c.destination_rate, 0, nullptr, to_plan);
    ModularVoice reference(program, c.destination_rate, 1, nullptr, to_plan);
    ModularVoice from(c.separate_program ? equal_program : program, c.source_rate, 2, nullptr,
                      from_plan);
    play(to, 60, 40);
    play(reference, 60, 40);
    // Another key and length than the destination's, so that state leaking through a refused copy
    // would show against the reference.
    play(from, 72, 300);
    // Read once the voices exist, so references they hold are already counted. An unchanged count
    // afterwards means that neither copy call gained or dropped a reference to the program.
    const std::uint64_t strong = program.strong_count();
    const auto result = to.copy_from_checkpoint(from);
    EXPECT_EQ(result.has_value(), c.admitted) << c.what;
    EXPECT_EQ(to.copy_state_from(from), c.admitted) << c.what;
    EXPECT_EQ(program.strong_count(), strong) << c.what;
    // An admitted destination now carries the state of key 72, so the reference playing key 60 no
    // longer applies to it.
    if (c.admitted) continue;
    // Refused: the destination goes on exactly as its untouched reference.
    EXPECT_EQ(to.note_serial(), reference.note_serial()) << c.what;
    EXPECT_EQ(render(to, 128), render(reference, 128)) << c.what;
  }
}

TEST(CheckpointCopy, CopiedTwinContinuesBitForBitAndARoundTripLeavesTheSource) {
  for (const bool binary64 : {false, true}) {
    const SharedProgram program = program_of(saw_patch(binary64));
    const VoiceStoragePlan plan = plan_of(program, 48000.0f);
    ModularVoice a(program, 48000.0f, 0, nullptr, plan);
    ModularVoice reference(program, 48000.0f, 0, nullptr, plan);
    ModularVoice b(program, 48000.0f, 1, nullptr, plan);
    play(a, 64, 300);
    play(reference, 64, 300);
    // Gives b a different key, age and envelope stage before the copy, so state left over from its
    // own note would break the comparison below.
    play(b, 50, 77);
    b.release();
    (void)render(b, 30);

    // Counting starts after the voices are built and played and is paused before the comparisons,
    // so it spans just the two copies.
    testing_support::AllocationCounter counter;
    ASSERT_TRUE(b.copy_from_checkpoint(a));
    // Copies back what b has just received. Anything lost on the way into b would now be missing
    // from a as well, and both are compared with the reference.
    ASSERT_TRUE(a.copy_from_checkpoint(b));
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u) << binary64;

    for (ModularVoice* v : {&a, &b}) {
      EXPECT_EQ(v->note_serial(), reference.note_serial()) << binary64;
      EXPECT_TRUE(v->transport() == reference.transport()) << binary64;
      EXPECT_EQ(v->amplitude().level.current, reference.amplitude().level.current);
    }
    // Rendered once and used for both voices. Each of the three thus advances by 512 frames, which
    // keeps the transport comparisons after it valid.
    const std::vector<float> expected = render(reference, 512);
    EXPECT_EQ(render(a, 512), expected) << binary64;
    EXPECT_EQ(render(b, 512), expected) << binary64;
    EXPECT_TRUE(a.transport() == reference.transport()) << binary64;
    EXPECT_TRUE(b.transport() == reference.transport()) << binary64;
  }
}

TEST(CheckpointCopy, ReleasingVoiceOntoAnIdleTwinKeepsStageLevelAndReturnTail) {
  ModularPatch patch = saw_patch(false);
  patch.render_quality = 2;  // a decimating return with frames in flight
  const SharedProgram program = program_of(patch);
  const VoiceStoragePlan plan = plan_of(program, 48000.0f);
  ModularVoice live(program, 48000.0f, 0, nullptr, plan);
  ModularVoice twin(program, 48000.0f, 1, nullptr, plan);
  // 200 frames are about 4.2 ms, past the 1 ms attack. The 10 frames after the release are about
  // 0.2 ms of 20 ms, so the copy is taken early in the release.
  play(live, 69, 200);
  live.release();
  (void)render(live, 10);
  ASSERT_EQ(live.envelope().stage(), AdsrStage::Release);
  ASSERT_FALSE(twin.sounding());
  ASSERT_TRUE(twin.copy_from_checkpoint(live));
  EXPECT_EQ(twin.envelope().stage(), AdsrStage::Release);
  // std::get throws if the envelope holds another law, so this line also requires the binary32 law
  // in both voices.
  EXPECT_EQ(std::get<AdsrLaw32>(twin.envelope().law).level,
            std::get<AdsrLaw32>(live.envelope().law).level);
  EXPECT_EQ(twin.graph_return().tail_left(), live.graph_return().tail_left());
  // 2000 frames are about 41.7 ms, so the comparison runs on well beyond the 20 ms release time.
  EXPECT_EQ(render(twin, 2000), render(live, 2000));
}

TEST(CheckpointCopy, TwinsOfOneProgramWithAnotherShapeAreBrokenInvariants) {
  const SharedProgram program = program_of(saw_patch(false));
  const VoiceStoragePlan plan = plan_of(program, 48000.0f);
  ModularVoice a(program, 48000.0f, 0, nullptr, plan);
  ModularVoice b(program, 48000.0f, 1, nullptr, plan);
  // Program and rates still agree, so the twins pass admission and the mismatch is met during the
  // copy itself, where it ends the process instead of returning a refusal.
  b.nodes()[1].runtime = UnitDelayRuntime{};
  // The statement runs in a child process, so a is unchanged here and can serve again as the
  // destination below.
  EXPECT_DEATH((void)a.copy_from_checkpoint(b), "checkpoint node kind");
  ModularVoice c(program, 48000.0f, 1, nullptr, plan);
  // The node kind still matches this time; only the length of one node's control list differs.
  c.nodes()[1].controls.push_back(0.0f);
  EXPECT_DEATH((void)a.copy_from_checkpoint(c), "different lengths");
}

}  // namespace
}  // namespace synth
