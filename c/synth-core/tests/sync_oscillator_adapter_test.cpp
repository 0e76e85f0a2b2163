/*
 * Drives the sync oscillator adapter frame by frame and compares whole output histories, mostly
 * for exact equality between two instances whose inputs must be equivalent. Osc pairs an adapter
 * with its parameters, run feeds it edited input frames, and syncs counts the frames whose output
 * 6 is 1. Adapter state carries over between runs on the same Osc, so the order of run, rebind,
 * restart and restore_checkpoint decides what each expectation sees.
 */
#include "synth/sync_oscillator_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

using Inputs = std::array<float, kSyncInputs>;
using Params = std::array<float, kSyncParameters>;
using Outputs = std::array<float, kSyncOutputs>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Params defaults() {
  // ratio, transpose, fine, level, width, start, restart, following ratio, transpose,
  // fine, start, mode, target, pull, PM index.
  return {1, 0, 0, 1, 0.5f, 0, 1, 2.5f, 0, 0, 0, 1, 0, 1, 0};
}

Inputs note(float hz = 220.0f) {
  Inputs in{};
  in[0] = hz;
  return in;
}

constexpr std::array<bool, 12> kExternal = {true, true, true, true, true, true,
                                            true, true, true, true, true, true};
// Index 8 is the external sync input, the in[8] that the tests toggle. False means it has no
// cable, so its values must have no effect.
constexpr std::array<bool, 12> kNoExternal = {true, true, true,  true, true, true,
                                              true, true, false, true, true, true};

struct Osc {
  SyncAdapter a;
  Params p;
  explicit Osc(Params params = defaults(), bool external = false, bool direct = false)
      : a(48000.0f, params, direct, 1, external ? kExternal : kNoExternal), p(params) {}
  Outputs frame(const Inputs& in) {
    Outputs o{};
    a.process_frame(in, p, o);
    return o;
  }
};

// The outputs of `frames` frames; `change(frame, inputs)` edits the inputs first.
template <typename Change>
std::vector<Outputs> run(Osc& o, int frames, Change change) {
  // Inputs are rebuilt from note() for each frame, so an edit lasts one frame and a held level
  // must be written every time. The oscillator is not reset, so a second run continues the first.
  std::vector<Outputs> out;
  for (int f = 0; f < frames; ++f) {
    Inputs in = note();
    change(f, in);
    out.push_back(o.frame(in));
  }
  return out;
}
std::vector<Outputs> run(Osc& o, int frames) {
  return run(o, frames, [](int, Inputs&) {});
}

int syncs(const std::vector<Outputs>& frames) {
  int n = 0;
  for (const Outputs& o : frames) n += o[6] == 1.0f;
  return n;
}

TEST(SyncAdapter, ExternalSyncOnlyWhenCabledAndThenItReplacesTheInternalClock) {
  // The level is low in frames 0 to 36, high in 37 to 73, and so on. 2000 frames reach block 54,
  // and the odd blocks 1 to 53 each begin with one rise, hence 27.
  const auto toggle = [](int f, Inputs& in) { in[8] = (f / 37) % 2 == 0 ? 0.0f : 1.0f; };
  Osc free_running, uncabled, cabled_zero(defaults(), true), cabled(defaults(), true);
  const std::vector<Outputs> internal = run(free_running, 2000);
  EXPECT_GT(syncs(internal), 5);
  EXPECT_EQ(run(uncabled, 2000, toggle), internal);
  EXPECT_EQ(syncs(run(cabled_zero, 2000)), 0);
  EXPECT_EQ(syncs(run(cabled, 2000, toggle)), 27);  // one per rising edge
}

// A program that takes the cable away and a later one that cables it again: the held
// high level rises again, as on a node built with the cable.
TEST(SyncAdapter, AnExternalSyncCabledAgainRisesOnItsFirstHighFrame) {
  const auto held = [](int, Inputs& in) { in[8] = 1.0f; };
  Osc o(defaults(), true);
  EXPECT_EQ(syncs(run(o, 100, held)), 1);
  // The stored high level has to be dropped while the cable is away. If it survived, the held
  // input would show no rise afterwards and the last count would be 0.
  o.a.rebind(kNoExternal);
  (void)run(o, 100, held);
  o.a.rebind(kExternal);
  EXPECT_EQ(syncs(run(o, 100, held)), 1);
}

TEST(SyncAdapter, AHeldResetRestartsOnceAndNaNRearmsIt) {
  Osc held, once;
  const auto a = run(held, 600, [](int f, Inputs& in) { in[11] = f >= 100 ? 1.0f : 0.0f; });
  const auto b = run(once, 600, [](int f, Inputs& in) { in[11] = f == 100 ? 1.0f : 0.0f; });
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[100][2], a[0][2]);  // the leading phase restarted at its start phase
  Osc rearmed;
  // NaN at frame 300 counts as low, so the high level at frame 301 is a new rise and restarts the
  // phase there.
  const auto c = run(
      rearmed, 600, [](int f, Inputs& in) { in[11] = f == 300 ? kNaN : (f >= 100 ? 1.0f : 0.0f); });
  EXPECT_EQ(c[301][2], a[0][2]);
  EXPECT_NE(c[302], b[302]);
}

TEST(SyncAdapter, SyncModeParameterIsTruncatedAndLimited) {
  struct Case {
    float raw, mode;
  };
  const Case cases[] = {{2.7f, 2}, {9, 3}, {-1, 0}, {kNaN, 0}, {1.99f, 1}};
  for (const Case& k : cases) {
    Params raw = defaults(), exact = defaults();
    raw[11] = k.raw;
    exact[11] = k.mode;
    Osc a(raw), b(exact);
    EXPECT_EQ(run(a, 1500), run(b, 1500)) << k.raw;
  }
}

TEST(SyncAdapter, StartPhasesAndTranspositionsAreSanitised) {
  struct Case {
    double raw, phase;
  };
  // Phases wrap into the range from 0 up to but not including 1. For -1e-17 the sum 1 - 1e-17
  // rounds to exactly 1.0 in double, which is outside that range, so the result must be 0.
  const Case cases[] = {{1.0, 0.0}, {-1.0, 0.0}, {-0.25, 0.75},
                        {2.5, 0.5}, {NAN, 0.0},  {-1e-17, 0.0}};
  for (const Case& k : cases) EXPECT_EQ(node_start_phase(k.raw), k.phase) << k.raw;

  Params wrapped = defaults(), plain = defaults();
  wrapped[5] = -0.25f;
  plain[5] = 0.75f;
  Osc a(wrapped), b(plain);
  EXPECT_EQ(run(a, 500), run(b, 500));

  // A transposition input of 300 must act as 192. The base of 0.001 Hz matters because two pitches
  // that both met a frequency ceiling would agree without showing this limit.
  Osc beyond, at_limit;
  const auto x = run(beyond, 200, [](int, Inputs& in) {
    in[0] = 0.001f;
    in[1] = 300.0f;
  });
  const auto y = run(at_limit, 200, [](int, Inputs& in) {
    in[0] = 0.001f;
    in[1] = 192.0f;
  });
  EXPECT_EQ(x, y);
}

TEST(SyncAdapter, TheFrameAfterAResetOrANoteRestartReportsNoSync) {
  for (bool by_note : {false, true}) {
    Osc o(defaults(), true);
    const auto edges = [](int f, Inputs& in) { in[8] = f % 2 == 1 ? 1.0f : 0.0f; };
    // Nine frames end on frame 8, which is low, so the high level of the next frame would report a
    // sync if no restart came with it.
    run(o, 9, edges);
    if (by_note) o.a.restart(o.p);
    EXPECT_EQ(o.a.restart_pending(), by_note);
    Inputs in = note();
    in[8] = 1.0f;
    in[11] = by_note ? 0.0f : 1.0f;
    EXPECT_EQ(o.frame(in)[6], 0.0f);
    // One frame consumes the pending restart. In the reset case in[11] stays at 1 from here on,
    // but a held level does not restart again.
    EXPECT_FALSE(o.a.restart_pending());
    in[8] = 0.0f;
    o.frame(in);
    in[8] = 1.0f;
    EXPECT_EQ(o.frame(in)[6], 1.0f);
  }
  Params keep = defaults();
  keep[6] = 0.0f;
  Osc o(keep);
  o.a.restart(keep);
  EXPECT_FALSE(o.a.restart_pending());
}

TEST(SyncAdapter, RatesLawsAndCheckpoints) {
  const Params p = defaults();
  EXPECT_EQ(SyncAdapter(NAN, p, false, 0, kNoExternal).sample_rate(), 48000.0f);
  EXPECT_EQ(SyncAdapter(2e6f, p, false, 0, kNoExternal).sample_rate(), 1536000.0f);
  EXPECT_TRUE(std::holds_alternative<LinearLawState>(
      SyncAdapter(48000.0f, p, true, 0, kNoExternal).kernel().law));
  EXPECT_TRUE(std::holds_alternative<CubicLawState>(
      SyncAdapter(48000.0f, p, false, 0, kNoExternal).kernel().law));

  for (bool direct : {false, true}) {
    Osc twin(defaults(), false, direct), live(defaults(), false, direct);
    run(twin, 777);
    live.a.restore_checkpoint(twin.a);
    EXPECT_EQ(run(live, 500), run(twin, 500));
  }
}

TEST(SyncAdapter, FramesAllocateNothing) {
  Osc o(defaults(), true);
  Inputs in = note();
  Outputs out{};
  // Counting starts once the oscillator and arrays exist, so construction may allocate but no
  // frame may.
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 4096; ++f) {
    in[0] = 200.0f + static_cast<float>(f % 50);
    in[8] = (f / 20) % 2 == 0 ? 0.0f : 1.0f;
    in[11] = f % 1000 == 0 ? 1.0f : 0.0f;
    o.a.process_frame(in, o.p, out);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(SyncAdapterDeath, BrokenLayoutsAbort) {
  EXPECT_DEATH(
      {
        Osc a(defaults(), false, true);
        Osc b(defaults(), false, false);
        a.a.restore_checkpoint(b.a);
      },
      "checkpoint construction law");
  EXPECT_DEATH(
      {
        Osc a;
        std::vector<float> out(8);
        a.a.process_frame(note(), a.p, out);
      },
      "index out of range");
}

}  // namespace
}  // namespace synth
