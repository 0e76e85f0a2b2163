/*
 * Checks render_checked_frame, which renders one frame and can report an error, against the
 * ordinary block render of the same voice. Two voices built from one program and plan get the same
 * note and events, one is rendered in blocks and the other frame by frame, and their samples must
 * agree. Further tests cover silent and fading voices. The last ones install a wavetable source
 * that fails, first in a single voice and then in a staged bank, and check that the error names
 * its cause and that the voice, the bank and the clock stay as they were.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "base/cpu_features.h"
#include "patch_builders.h"
#include "synth/modular_voice.h"
#include "synth/staged_block.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;

// Stops the build if the real voice no longer fits the staged block code, which the last test runs
// with it.
static_assert(StagedVoice<ModularVoice>);

// The numbers are node ids, as given to node_of, and not places in patch.nodes.
Cable cable(std::uint32_t from, std::uint32_t out, std::uint32_t to, std::uint32_t in) {
  return Cable{{NodeId{from}, out}, {NodeId{to}, in}, MappingValue{1.0f}, MappingValue{0.0f}};
}

// Performance -> Oscillator (saw) -> Vca <- Envelope, Vca -> Output, with a musical clock.
ModularPatch saw_patch(bool binary64, std::uint8_t quality) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Performance), node_of(2, NodeKindCode::Oscillator, 1),
                 node_of(3, NodeKindCode::Vca),         node_of(4, NodeKindCode::Envelope),
                 node_of(5, NodeKindCode::Output),      node_of(6, NodeKindCode::MusicalClock)};
  patch.output_node = NodeId{5};
  patch.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0), cable(4, 0, 3, 1), cable(3, 0, 5, 0)};
  patch.binary64_signals = binary64;
  // The version is raised along with the binary64 signals; without them the patch keeps its
  // default version.
  if (binary64) patch.schema_version = 44;
  patch.render_quality = quality;
  // At 48000 frames a second the attack takes 48 frames and the release 240, so the stages pass
  // within the short buffers of the tests.
  patch.voice.attack_ms = 1.0f;
  patch.voice.release_ms = 5.0f;
  return patch;
}

// A wavetable source (node id 7, index 1) into the output, with a musical clock.
ModularPatch wavetable_patch(std::uint8_t quality) {
  ModularPatch patch;
  patch.nodes = {node_of(2, NodeKindCode::Output), node_of(7, NodeKindCode::Wavetable),
                 node_of(8, NodeKindCode::MusicalClock)};
  // The asset number must match that of the bank below, since this is how the node finds its
  // table.
  patch.nodes[1].kind.asset = 9;
  patch.wavetable_banks = {testing_patch::wavetable(9)};
  patch.output_node = NodeId{2};
  patch.cables = {cable(7, 0, 2, 0)};
  patch.render_quality = quality;
  return patch;
}

struct Built {
  SharedProgram program;
  VoiceStoragePlan plan;
};

Built build(const ModularPatch& patch,
            const MonoControls& mono = {GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0}) {
  // The function returns a value, so the ASSERT macros, which return nothing, cannot be used in
  // it. A patch that does not compile has its message recorded before the abort, as no voice could
  // be built from it.
  auto program = compile_patch(patch);
  if (!program) {
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  auto plan = VoiceStoragePlan::build(**program, 48000.0f, 1, mono);
  if (!plan) std::abort();
  return {*program, *plan};
}

// The prepared pieces a moment-law wavetable source reads.
struct MomentPieces {
  dsp::SharedBacking<SourcePlan> plan{std::nullopt, SourcePlan::assemble(base::cpu_features())};
  dsp::SharedBacking<PrefilterKernel> prefilter{std::nullopt, PrefilterKernel::build()};

  // Node 1 of the voice becomes a moment source reading `lookup`.
  void install(ModularVoice& v, MomentBankLookup lookup) {
    // Place 1 is the wavetable node in wavetable_patch, the one with id 7. In saw_patch the same
    // place holds the oscillator, so the two must not be mixed up.
    v.nodes()[1].runtime = WavetablePhaseSource(nullptr, 0.0f, PhaseSourceLaw::Moment20,
                                                48000.0f * 4, &plan, &prefilter, &lookup);
  }
};

TEST(CheckedFrame, OrdinaryVoiceRendersTheBitsOfTheBlockLoop) {
  struct Case {
    bool binary64;
    std::uint8_t quality;
    bool mono;
  } cases[] = {
      {false, 0, false}, {false, 2, false}, {false, 1, true}, {true, 0, false}, {true, 2, false}};
  for (const Case& c : cases) {
    const MonoControls mono = c.mono ? MonoControls{GlideLaw::Linear, 500.0f, 500.0f, 1, 0, 0, 0}
                                     : MonoControls{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0};
    const Built b = build(saw_patch(c.binary64, c.quality), mono);
    // Both voices get the same index, program and plan, so a difference in their output can come
    // just from the way they are rendered.
    ModularVoice block(b.program, 48000.0f, 0, nullptr, b.plan);
    ModularVoice checked(b.program, 48000.0f, 0, nullptr, b.plan);
    for (ModularVoice* v : {&block, &checked}) v->start_note(64, 0.0f, 0.8f, std::nullopt);
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    block.render(l, r);
    dsp::PhaseMixtureWorkTotals tally;
    testing_support::AllocationCounter counter;
    for (std::size_t i = 0; i < l.size(); ++i) {
      // The 9 would show up in the result if the checked frame added to its outputs, as render
      // does, instead of setting them.
      float left = 9.0f;
      float right = 9.0f;
      const CheckedFrame f = checked.render_checked_frame(left, right, tally);
      // The first test says that no error came up, the second that the frame sounded.
      ASSERT_TRUE(f && *f) << i;
      ASSERT_EQ(left, l[i]) << c.binary64 << " " << int(c.quality) << " " << i;
      ASSERT_EQ(right, r[i]) << i;
    }
    // Paused before the checks that follow, so the count covers the checked frames alone.
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(checked.transport() == block.transport());
    EXPECT_TRUE(checked.rendered_since_note());
  }
}

// A block of frames takes its envelope levels and gains first, a batch at a time, and
// ends the batch where the envelope goes idle or a fade ends; the checked road steps them
// frame by frame. The voice's events fall between render calls, so at any frame within
// a batch.
TEST(CheckedFrame, BlockGainsThroughEveryStageKeepTheBitsOfFramesOneByOne) {
  enum class Event { Release, Fade, Gain, Sustain };
  struct Case {
    const char* what;
    bool accurate_adsr;
    std::uint8_t quality;
    float sustain;
    std::size_t chunk;  // frames a render call
    // The frames must ascend, as both loops walk the list once with a single index, and the list
    // must not be empty, as its last entry is read at the end.
    std::vector<std::pair<std::size_t, Event>> events;
  } cases[] = {
      // Attack (48 frames), decay (96) and sustain meet inside batches.
      {"release ends inside a batch", false, 0, 0.4f, 37, {{333, Event::Release}}},
      {"binary64 release", true, 1, 0.4f, 37, {{333, Event::Release}}},
      {"release in the attack", true, 0, 0.4f, 5, {{21, Event::Release}}},
      {"release in the decay", false, 2, 0.4f, 64, {{101, Event::Release}}},
      {"fade in the sustain", false, 0, 0.4f, 37, {{407, Event::Fade}}},
      {"binary64 fade in the decay", true, 1, 0.4f, 512, {{99, Event::Fade}}},
      {"fade during a release", true, 0, 0.4f, 37, {{300, Event::Release}, {311, Event::Fade}}},
      {"release ends during a fade",
       false,
       0,
       0.4f,
       37,
       {{300, Event::Release}, {430, Event::Fade}}},
      {"gain moving then settling",
       false,
       0,
       0.4f,
       37,
       {{200, Event::Gain}, {2000, Event::Release}}},
      {"binary64 sustain changed while settled",
       true,
       0,
       0.4f,
       37,
       {{400, Event::Sustain}, {900, Event::Release}}},
      {"sustain changed while settled",
       false,
       1,
       0.4f,
       100,
       {{400, Event::Sustain}, {900, Event::Release}}},
      {"no sustain", true, 0, 0.0f, 37, {{700, Event::Release}}},
      {"full sustain", false, 0, 1.0f, 37, {{700, Event::Release}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModularPatch patch = saw_patch(false, c.quality);
    patch.accurate_adsr = c.accurate_adsr;
    if (c.accurate_adsr) patch.schema_version = 44;
    // With the attack of 48 frames, a decay of 96 brings the voice to its sustain at frame 144,
    // ahead of the events that are meant to find it settled.
    patch.voice.decay_ms = 2.0f;
    patch.voice.sustain = c.sustain;
    const Built b = build(patch);
    ModularVoice block(b.program, 48000.0f, 0, nullptr, b.plan);
    ModularVoice checked(b.program, 48000.0f, 0, nullptr, b.plan);
    ASSERT_NE(block.graph_return().legacy(), nullptr);
    for (ModularVoice* v : {&block, &checked}) v->start_note(64, 0.0f, 0.8f, std::nullopt);
    const auto happen = [](ModularVoice& v, Event e) {
      switch (e) {
        case Event::Release:
          v.release();
          break;
        case Event::Fade:
          v.begin_fade();
          break;
        case Event::Gain:
          v.broadcast_state().voice_gain = 0.9f;
          break;
        case Event::Sustain: {
          // Attack, decay and release repeat the values of the patch, so just the sustain level
          // moves, from 0.4 to 0.25.
          AdsrControls controls{1.0f, 2.0f, 0.25f, 5.0f};
          v.envelope().reconfigure(controls);
          break;
        }
      }
    };
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    std::size_t next = 0;
    for (std::size_t at = 0; at < l.size();) {
      while (next < c.events.size() && c.events[next].first == at)
        happen(block, c.events[next++].second);
      std::size_t end = std::min(at + c.chunk, l.size());
      // A render call is cut short at the next event. With chunks of 64 and a release at 101 the
      // calls cover frames 0 to 63, 64 to 100 and then 101 on. Events at the current frame have
      // been used up by now, so the next one lies ahead and the loop always moves on.
      if (next < c.events.size()) end = std::min(end, c.events[next].first);
      block.render(std::span<float>(l).subspan(at, end - at),
                   std::span<float>(r).subspan(at, end - at));
      at = end;
    }
    EXPECT_FALSE(block.sounding());
    dsp::PhaseMixtureWorkTotals tally;
    next = 0;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      while (next < c.events.size() && c.events[next].first == i)
        happen(checked, c.events[next++].second);
      float left = 0.0f;
      float right = 0.0f;
      const CheckedFrame f = checked.render_checked_frame(left, right, tally);
      ASSERT_TRUE(f);
      // Ends up one past the last frame that sounded.
      if (*f) frames = i + 1;
      // render() adds its frames into the (zeroed) buffers.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(0.0f + left), std::bit_cast<std::uint32_t>(l[i])) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(0.0f + right), std::bit_cast<std::uint32_t>(r[i]))
          << i;
    }
    EXPECT_FALSE(checked.sounding());
    // The voice sounded and went silent inside the buffer, after the last event.
    EXPECT_GT(frames, c.events.back().first);
    EXPECT_LT(frames, l.size());
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](float x) { return x != 0.0f; }));
    // The graphs stopped at the same frame: a next note on either sounds the same.
    for (ModularVoice* v : {&block, &checked}) v->start_note(60, 0.0f, 0.8f, std::nullopt);
    // Render adds to what is there, so the old samples must go first. Just the left side is
    // compared below.
    std::fill(l.begin(), l.end(), 0.0f);
    block.render(std::span<float>(l).first(300), std::span<float>(r).first(300));
    for (std::size_t i = 0; i < 300; ++i) {
      float left = 0.0f;
      float right = 0.0f;
      ASSERT_TRUE(checked.render_checked_frame(left, right, tally));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(0.0f + left), std::bit_cast<std::uint32_t>(l[i])) << i;
    }
  }
}

TEST(CheckedFrame, SilentAndFadingVoices) {
  const Built b = build(saw_patch(false, 0));
  ModularVoice v(b.program, 48000.0f, 0, nullptr, b.plan);
  dsp::PhaseMixtureWorkTotals tally;
  float left = 3.0f;
  float right = 4.0f;
  // Silent at the call: nothing written.
  ASSERT_TRUE(v.render_checked_frame(left, right, tally));
  EXPECT_FALSE(*v.render_checked_frame(left, right, tally));
  EXPECT_EQ(left, 3.0f);
  EXPECT_EQ(right, 4.0f);

  // A quick fade: the frame that ends it is returned, the voice is reset after it.
  v.start_note(69, 0.0f, 1.0f, std::nullopt);
  // Fifty frames take the voice past its attack of 48 frames before the fade begins.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(*v.render_checked_frame(left, right, tally));
  v.begin_fade();
  std::size_t frames = 0;
  while (*v.render_checked_frame(left, right, tally)) ++frames;
  // The fade lasts 3 ms, which is 144 frames. The loop counts the frame that ends it, and the call
  // after that returns false.
  EXPECT_NEAR(static_cast<double>(frames), 144.0, 1.0);
  EXPECT_FALSE(v.sounding());
  EXPECT_FALSE(v.rendered_since_note());
  left = 3.0f;
  EXPECT_FALSE(*v.render_checked_frame(left, right, tally));
  EXPECT_EQ(left, 3.0f);
}

TEST(CheckedFrame, FailingMomentSourceNamesItsNodeAndInternalFrame) {
  MomentPieces pieces;
  struct Case {
    const char* what;
    bool flush_to_zero;
    InstrumentRenderCause cause;
  } cases[] = {
      {"bank failed to prepare", false, {InstrumentRenderCause::Kind::WavetablePreparation, 7}},
      {"flush to zero",
       true,
       {InstrumentRenderCause::Kind::Phase,
        static_cast<std::uint32_t>(
            MomentSourceError(MomentSourceUnsupportedArithmetic{}).index())}},
  };
  for (const Case& c : cases) {
    const Built b = build(wavetable_patch(2));
    ModularVoice v(b.program, 48000.0f, 0, nullptr, b.plan);
    // Quality 2 renders four internal frames for each output frame, which fits the rate of 48000 *
    // 4 that install gives the source.
    ASSERT_EQ(v.oversampling_factor(), 4u);
    // The first bank is empty but counts as prepared, so the failure has to come from the
    // arithmetic mode. The second lookup carries an error code instead of a bank.
    const MomentBankLookup lookup =
        c.flush_to_zero ? MomentBankLookup{dsp::SharedBacking<CompiledMomentBank>(
                              std::nullopt, CompiledMomentBank{32.0 * 4 * 48000.0, {}, {}})}
                        : MomentBankLookup{std::uint8_t{7}};
    pieces.install(v, lookup);
    v.start_note(69, 0.0f, 1.0f, std::nullopt);
    const auto before = v.transport().frame_position;
    dsp::PhaseMixtureWorkTotals tally;
    float left = 5.0f;
    float right = 5.0f;
    const unsigned csr = _mm_getcsr();
    // Bit 15 of the SSE control register turns on flush to zero. The old value is put back right
    // after the call, so the checks and later tests run in the normal mode.
    if (c.flush_to_zero) _mm_setcsr(csr | 0x8000u);
    const CheckedFrame f = v.render_checked_frame(left, right, tally);
    _mm_setcsr(csr);
    ASSERT_FALSE(f) << c.what;
    EXPECT_EQ(f.error().node, 7u);
    EXPECT_EQ(f.error().lane, 0u);  // every internal frame fails, the first one ends it
    // For the failed bank the code is the 7 handed in through the lookup, which happens to equal
    // the node id; the staged test uses 3 and so tells them apart. For flush to zero it is the
    // error's index in its variant.
    EXPECT_EQ(instrument_cause(f.error().cause), c.cause) << c.what;
    EXPECT_EQ(left, 5.0f);
    // The failed frame must not move the transport on, just as it leaves the output at 5.
    EXPECT_TRUE(v.transport().frame_position == before);
  }
}

// A staged bank of real voices whose moment source fails at once: the first frame is
// discarded, the voices stay as they were and the outcome says why.
TEST(CheckedFrame, StagedBankOfFailingMomentVoicesRollsBack) {
  MomentPieces pieces;
  const Built b = build(wavetable_patch(0));
  // Called twice, for the live bank and for the one the staged state keeps, so both have the same
  // shape and the same failing source.
  auto make = [&] {
    return VoiceBank<ModularVoice>::create(BankSpec::poly(2), [&](std::size_t i) {
      ModularVoice v(b.program, 48000.0f, i, nullptr, b.plan);
      pieces.install(v, std::uint8_t{3});
      return v;
    });
  };
  VoiceBank<ModularVoice> bank = make();
  TransportRecord clock{0, 0.0, 120.0, 48000.0, 1};
  auto state = StagedBlockState<ModularVoice>::create(make(), clock);
  bank.pool().note_on(60, [](ModularVoice& v) { v.start_note(60, 0.0f, 1.0f, std::nullopt); });
  // Taken before the render, so that the check below can tell that the voice still holds the same
  // note.
  const std::uint64_t serial = bank.voice(0).note_serial();
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  testing_support::AllocationCounter counter;
  const StagedOutcome out =
      render_staged(StagedHost<ModularVoice>{&bank, &clock, true, 48000.0f}, state.get(),
                    std::span<float>(l), std::span<float>(r), [](std::size_t) {});
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.frames, 0u);
  EXPECT_EQ(out.fault->cause.kind, InstrumentRenderCause::Kind::WavetablePreparation);
  EXPECT_EQ(out.fault->cause.code, 3u);
  EXPECT_EQ(out.fault->node, 7u);
  // The host got pointers to this clock and to the bank, so a change made by the failed block
  // would show here.
  EXPECT_TRUE(clock.frame_position == 0);
  EXPECT_EQ(bank.voice(0).note_serial(), serial);
  EXPECT_TRUE(bank.voice(0).sounding());
  // The state keeps the outcome as well, so the fault can still be read after the call.
  EXPECT_EQ(state->last_outcome.fault, out.fault);
}

}  // namespace
}  // namespace synth
