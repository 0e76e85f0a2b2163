/*
 * Drives the staged renderer, which attempts each frame, then commits it or rolls the voices back
 * to their state before it. render_staged() runs this cycle in blocks of at most 256 frames; other
 * tests call the steps by hand in the order begin, attempt, commit or discard, finish. The bank
 * and clock belong to the host, while the block state holds a second bank of the same shape for
 * restoring. A scripted voice makes faults, overflow and output predictable.
 */
#include "synth/staged_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fake_modular_voice.h"

namespace synth {
namespace {

// A bank voice whose checked frame outputs `value` and counts its frames, and faults at
// its frame number `fault_at` (as a failing wavetable node 3 in internal frame 1).
struct ScriptedVoice : testing_voice::FakeVoice {
  // Part of the voice state, so a rollback lowers it again and the tests can count committed
  // frames with it.
  std::uint64_t frames_rendered = 0;
  std::uint64_t fault_at = ~std::uint64_t{0};
  float value = 0.25f;
  std::uint64_t saturate_at = ~std::uint64_t{0};  // the frame whose work overflows
  std::uint64_t checked_calls = 0;  // not part of the voice state: survives restores

  // Stops before touching the script fields when the base refuses the copy. The call counter keeps
  // this voice's own count, so it also covers frames that were later discarded.
  bool copy_state_from(const ScriptedVoice& o) {
    const std::uint64_t calls = checked_calls;
    if (!FakeVoice::copy_state_from(o)) return false;
    frames_rendered = o.frames_rendered;
    fault_at = o.fault_at;
    value = o.value;
    saturate_at = o.saturate_at;
    checked_calls = calls;
    return true;
  }
  CheckedFrame render_checked_frame(float& left, float& right, dsp::PhaseMixtureWorkTotals& t) {
    ++checked_calls;
    // A silent voice reports false, which is not a fault, and leaves its outputs unwritten.
    if (!sounding()) return false;
    // The fault comes before any counter moves, so frames_rendered still equals fault_at
    // afterwards and the next try fails again.
    if (frames_rendered == fault_at) {
      return std::unexpected(CheckedFrameFault{3, 1, RenderFaultWavetablePreparation{7}});
    }
    t.counters[1] += 1;
    // The voice itself still succeeds here; turning the flag into a fault is left to the renderer.
    if (frames_rendered == saturate_at) t.saturated = true;
    ++frames_rendered;
    left = value;
    right = -value;
    return true;
  }
};
// Fails the build here, with a short message, if the voice no longer meets the renderer's
// requirements.
static_assert(StagedVoice<ScriptedVoice>);

using Bank = VoiceBank<ScriptedVoice>;

Bank poly(std::size_t n) {
  return Bank::create(BankSpec::poly(n), [](std::size_t) { return ScriptedVoice{}; });
}

// The state gets its own poly(4), equal in size to the live bank. The clock is declared before the
// state because the state's initializer reads it.
struct Staged {
  Bank bank = poly(4);
  TransportRecord clock{0, 0.0, 120.0, 48000.0, 1};
  std::unique_ptr<StagedBlockState<ScriptedVoice>> state =
      StagedBlockState<ScriptedVoice>::create(poly(4), clock);

  // Points at members of this object, so the Staged must stay in place while a host or render made
  // from it is in use.
  StagedHost<ScriptedVoice> host() { return {&bank, &clock, true, 48000.0f}; }
  StagedBlockRender<ScriptedVoice> render() { return {host(), state.get()}; }
  // Uses a different key for each voice, from 60 up, and starts it at once.
  void play(std::size_t voices) {
    for (std::size_t i = 0; i < voices; ++i) {
      bank.pool().note_on(static_cast<std::uint8_t>(60 + i),
                          [](ScriptedVoice& v) { v.start(MonoVoiceStart{}); });
    }
  }
  // The plain callback reports a failure, because with staged storage present it must not run.
  StagedOutcome run(std::vector<float>& l, std::vector<float>& r) {
    return render_staged(host(), state.get(), std::span<float>(l), std::span<float>(r),
                         [](std::size_t) { ADD_FAILURE() << "plain path"; });
  }
};

TEST(StagedBlock, LoopRunsBlocksOfAtMost256CommittedFrames) {
  struct Case {
    std::size_t frames;
    std::size_t last_block;
  } cases[] = {{600, 88}, {256, 256}, {257, 1}, {1, 1}};
  // 600 frames split into 256 + 256 + 88, and 257 into 256 + 1; the state keeps the size of the
  // last block only.
  for (const Case& c : cases) {
    Staged s;
    s.play(2);
    std::vector<float> l(c.frames, 1.0f), r(c.frames, 0.0f);
    const StagedOutcome out = s.run(l, r);
    EXPECT_TRUE(out.ok()) << c.frames;
    EXPECT_EQ(out.frames, c.frames);
    EXPECT_EQ(s.state->frames, c.last_block) << c.frames;
    EXPECT_EQ(s.render().finish_block().count, c.last_block);
    EXPECT_TRUE(s.clock.frame_position == c.frames) << c.frames;
    EXPECT_EQ(s.bank.voice(0).frames_rendered, c.frames);
    // Two voices each add one unit of work per frame.
    EXPECT_EQ(out.work.counters[1], 2 * c.frames);
    // Each voice's pair is added into the caller's frames, voice by voice.
    EXPECT_EQ(l.back(), 1.5f);
    // The left buffer starts at 1.0 and gains 2 * 0.25; the right starts at 0.0 and gains 2 *
    // -0.25.
    EXPECT_EQ(r.back(), -0.5f);
    EXPECT_TRUE(s.state->last_outcome.ok());
  }
}

TEST(StagedBlock, FaultRollsTheVoicesBackToTheLastCommittedFrame) {
  Staged s;
  s.play(3);
  // The first block commits 256 frames, so frame 266 tests a rollback in the middle of a block.
  s.bank.voice(2).fault_at = 266;  // frame 10 (from 0) of the second block
  std::vector<float> l(600, 0.0f), r(600, 0.0f);
  const StagedOutcome out = s.run(l, r);
  ASSERT_FALSE(out.ok());
  // Counts committed frames over both blocks, 256 + 10, without the failing one.
  EXPECT_EQ(out.frames, 266u);
  const InstrumentRenderFault expected{
      std::uint8_t{2}, std::uint32_t{3}, std::uint8_t{1},
      InstrumentRenderCause{InstrumentRenderCause::Kind::WavetablePreparation, 7}};
  EXPECT_EQ(*out.fault, expected);
  EXPECT_EQ(s.state->last_outcome.fault, out.fault);  // readable after a discarding render
  // Voices 0 and 1 had no fault of their own, yet they must stand at the same frame as voice 2.
  for (std::size_t v = 0; v < 3; ++v) EXPECT_EQ(s.bank.voice(v).frames_rendered, 266u) << v;
  EXPECT_TRUE(s.clock.frame_position == 266);
  // Three voices at 0.25 make 0.75 in the last committed frame. The frame after it stays
  // untouched, with no partial sum from the healthy voices.
  EXPECT_EQ(l[265], 0.75f);
  EXPECT_EQ(l[266], 0.0f);
  EXPECT_FALSE(s.state->attempted);
  // The same fault comes back at the next call, from the same state.
  std::vector<float> l2(10, 0.0f), r2(10, 0.0f);
  // Frame 266 fails at once, so nothing is committed and the clock does not move.
  EXPECT_EQ(s.run(l2, r2).frames, 0u);
  EXPECT_TRUE(s.clock.frame_position == 266);
}

TEST(StagedBlock, IdleBlockIsSilenceWithoutRenderingAVoice) {
  Staged s;
  std::vector<float> l(256, 0.0f), r(256, 0.0f);
  const StagedOutcome out = s.run(l, r);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.frames, 256u);
  EXPECT_TRUE(s.state->idle_at_start);
  EXPECT_EQ(l, std::vector<float>(256, 0.0f));
  // This counter is not rolled back, so zero proves that the voice was never asked for a frame.
  EXPECT_EQ(s.bank.voice(0).checked_calls, 0u);
  // Silence still takes time: the clock moves on by the whole block.
  EXPECT_TRUE(s.clock.frame_position == 256);
}

TEST(StagedBlock, FrameOperationsRefuseTheWrongState) {
  Staged s;
  s.play(1);
  // One frame above the limit of 256; no attempt is open, so only the size can trip the assertion.
  EXPECT_DEATH(s.render().begin_block(s.clock, 257),
               "assertion failed: !state.attempted && frames <= STAGED_BLOCK_FRAMES");
  StagedBlockRender<ScriptedVoice> render = s.render();
  render.begin_block(s.clock, 4);
  ASSERT_TRUE(render.attempt_frame().ok());
  // A death test runs its statement in a child process, so the pending frame is still there for
  // the checks that follow.
  EXPECT_DEATH(render.begin_block(s.clock, 4),
               "assertion failed: !state.attempted && frames <= STAGED_BLOCK_FRAMES");
  EXPECT_DEATH(render.attempt_frame(),
               "assertion failed: !state.attempted && state.count < state.frames");
  render.commit_frame();
  EXPECT_DEATH(render.commit_frame(), "assertion failed: state.attempted");

  // A frame that is not finite has no pending frame: only a discard follows it.
  s.bank.voice(0).value = std::numeric_limits<float>::infinity();
  const StagedOutcome bad = render.attempt_frame();
  // A failed attempt stays open until it is discarded, though it left nothing that could be
  // committed.
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.fault->cause.kind, InstrumentRenderCause::Kind::NonfiniteSample);
  EXPECT_EQ(bad.fault->voice, std::uint8_t{0});
  EXPECT_DEATH(render.commit_frame(), "successful pending frame");
  render.discard_frame();
  // One frame was committed before the bad one, and the discard returns the voice to that point.
  EXPECT_EQ(s.bank.voice(0).frames_rendered, 1u);
  // Reports the committed frames, not the four that the block was opened for.
  EXPECT_EQ(render.finish_block().count, 1u);

  // Without a state there is nothing to restore from, so the frame operations abort, while
  // render_staged() falls back to its callback.
  StagedBlockRender<ScriptedVoice> cold(s.host(), nullptr);
  EXPECT_DEATH(cold.attempt_frame(), "cold staged storage");
}

TEST(StagedBlock, WithoutStagedStorageTheLoopIsThePlainRender) {
  Staged s;
  std::vector<float> l(300, 0.0f), r(200, 0.0f);
  std::size_t plain = 0;
  const StagedOutcome out = render_staged(s.host(), static_cast<StagedBlockState<ScriptedVoice>*>(nullptr), std::span<float>(l),
                                          std::span<float>(r), [&](std::size_t n) { plain = n; });
  EXPECT_TRUE(out.ok());
  // The shorter of the two channels, 200 against 300, sets the length.
  EXPECT_EQ(out.frames, 200u);
  EXPECT_EQ(plain, 200u);
}

TEST(StagedBlock, SaturatedWorkEndsTheLoopAsAnOverflowAndDiscardsTheFrame) {
  Staged s;
  s.play(1);
  // The voice finishes this frame and counts it, so the 5 expected at the end shows that a
  // rollback took place.
  s.bank.voice(0).saturate_at = 5;
  std::vector<float> l(8, 0.0f), r(8, 0.0f);
  const StagedOutcome out = s.run(l, r);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.fault->cause.kind, InstrumentRenderCause::Kind::WorkOverflow);
  EXPECT_EQ(out.frames, 5u);
  EXPECT_EQ(s.bank.voice(0).frames_rendered, 5u);
}

TEST(StagedBlock, AdmissionReservesInThePoolOrCreatesNothing) {
  struct Case {
    const char* what;
    std::uint64_t pool_bytes;
    bool admitted;
  } cases[] = {{"too little left", 999, false}, {"enough", 1000, true}};
  for (const Case& c : cases) {
    const dsp::ResourcePool pool(dsp::ResourceLimits{c.pool_bytes, 10});
    std::unique_ptr<StagedBlockState<ScriptedVoice>> staged;
    std::optional<dsp::SynthesisReservation> credit;
    int twins = 0;
    const TransportRecord clock{7, 0.5, 90.0, 48000.0, 1};
    auto admit = [&] {
      // Counts how often the second bank is built; the comma expression then returns that bank.
      return try_admit_staged_rendering(staged, credit, &pool, dsp::StorageSize{1000, 2}, clock,
                                        [&] { return ++twins, poly(4); });
    };
    const auto result = admit();
    EXPECT_EQ(result.has_value(), c.admitted) << c.what;
    EXPECT_EQ(static_cast<bool>(staged), c.admitted) << c.what;
    // A refusal comes before the factory is called, so no bank is built for a request that does
    // not fit.
    EXPECT_EQ(twins, c.admitted ? 1 : 0) << c.what;
    if (!c.admitted) {
      EXPECT_EQ(result.error().kind, dsp::ResourceError::Kind::LimitExceeded);
      // A refused request must leave no partial reservation behind.
      EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
      continue;
    }
    // The new state starts from the given clock, here at position 7, not from zero.
    EXPECT_TRUE(staged->block_clock.frame_position == 7);
    EXPECT_TRUE(staged->idle_at_start);
    EXPECT_TRUE(staged->last_outcome.ok());
    // Already staged: ok without another admission.
    EXPECT_TRUE(admit().has_value());
    EXPECT_EQ(twins, 1);
    // The second call did not reserve again, otherwise this would read 2000 and 4.
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{1000, 2}));
  }
}

// A monophonic voice silent at the checkpoint comes back only in its transport; a
// sounding one comes back whole.
TEST(StagedBlock, MonophonicRestoreCopiesTheSilentVoicesTransportOnly) {
  // Called twice per round, because the live bank and the restoring one must have the same shape.
  auto mono = [] {
    return Bank::create(BankSpec::monophonic(MonoControls{}), [](std::size_t) {
      return ScriptedVoice{};
    });
  };
  for (const bool sounding : {false, true}) {
    Bank bank = mono();
    TransportRecord clock{0, 0.0, 120.0, 48000.0, 1};
    auto state = StagedBlockState<ScriptedVoice>::create(mono(), clock);
    StagedBlockRender<ScriptedVoice> render({&bank, &clock, true, 48000.0f}, state.get());
    // The voice must start before begin_block(), since the checkpoint decides whether it counts as
    // sounding.
    if (sounding) bank.voice(0).start(MonoVoiceStart{});
    render.begin_block(clock, 4);
    // Force a non-idle block so that transports are copied.
    state->idle_at_start = false;
    ASSERT_TRUE(render.attempt_frame().ok());
    bank.voice(0).node_value = 42;  // a change the restore must undo only for a full copy
    // The tempo belongs to the transport, which is restored in both cases; node_value returns to 0
    // only for the sounding voice.
    bank.voice(0).window.tempo = 99.0;
    render.discard_frame();
    EXPECT_EQ(bank.voice(0).window.tempo, 120.0) << sounding;
    EXPECT_EQ(bank.voice(0).node_value, sounding ? 0 : 42) << sounding;
    EXPECT_TRUE(clock.frame_position == 0);
  }
}

}  // namespace
}  // namespace synth
