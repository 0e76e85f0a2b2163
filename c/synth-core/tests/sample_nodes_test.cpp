/*
 * Checks sample playback from its helpers up to complete nodes: region and conversion arithmetic
 * first, then SamplePlayback stepped by hand, then the player and granular nodes driven through
 * flat input and parameter arrays. Test audio comes from ramp_sample, and the sample's levels are
 * shared with whatever plays them. A playback step reports the cursor it read and then advances,
 * so the stored cursor is already one step ahead of the returned one. Array positions in the node
 * tests follow the name lists that RowsAgreeWithTheCatalogs compares with the catalogs.
 */
#include "synth/sample_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "synth/node_kind.h"
#include "synth/sample_playback.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// The ramp starts at 0.25 and rises towards 1.25, so no frame is zero and a 0.0 output can only
// mean silence. With 100 frames, frame 50 holds 0.75.
PreparedSample ramp_sample(std::size_t frames, std::uint32_t rate = 48000) {
  SampleAsset a;
  a.id = 1;
  a.source_rate = rate;
  a.points.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) a.points[i] = 0.25f + static_cast<float>(i) / frames;
  auto p = PreparedLevels::build(a);
  EXPECT_TRUE(p.has_value());
  return *p;
}

// Fractions are multiplied by the frame count and rounded down, the start is kept at or below the
// last frame, and the end is kept at least one past the start. So 0.5 to 0.2 over 100 frames
// becomes 50 to 51. Non-finite bounds fall back to the whole sample: an infinite start gives 0,
// not the last frame.
TEST(SampleRegion, AlwaysHoldsAFrame) {
  struct Case {
    float start, end;
    std::uint64_t frames, s, e;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 100, 99, 100}, {0.5f, 0.2f, 100, 50, 51},        {NAN, NAN, 100, 0, 100},
      {-1.0f, 2.0f, 100, 0, 100}, {0.25f, 0.5f, 100, 25, 50},       {0.0f, 0.0f, 1, 0, 1},
      {0.999f, 1.0f, 10, 9, 10},  {INFINITY, -INFINITY, 10, 0, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleRegion::of(c.start, c.end, c.frames), (SampleRegion{c.s, c.e}))
        << c.start << " " << c.end;
  }
}

// Values are truncated, not rounded, so 254.9 gives 254. NaN and negative input give 0, and
// anything too large, infinity included, gives the type's maximum.
TEST(SaturatingConversions, ClampToTheTypeRange) {
  struct Case {
    float v;
    std::uint8_t byte;
    std::uint32_t word;
  };
  const Case cases[] = {
      {-5.0f, 0, 0},
      {NAN, 0, 0},
      {0.9f, 0, 0},
      {2.7f, 2, 2},
      {254.9f, 254, 254},
      {300.0f, 255, 300},
      {16777215.0f, 255, 16777215},
      {1e10f, 255, 0xFFFFFFFFu},
      {INFINITY, 255, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_byte(c.v), c.byte) << c.v;
    EXPECT_EQ(saturating_word(c.v), c.word) << c.v;
  }
}

// The sample must be declared before the playback, because members are initialised in declaration
// order and the playback is built from sample.levels.
struct Player {
  PreparedSample sample;
  SamplePlayback playback;
  explicit Player(std::size_t frames)
      : sample(ramp_sample(frames)), playback(sample.levels, 48000.0) {}
};

// The region covers frames 50 to 99. Going backwards at speed 1, the first step reads 99 and the
// 50th reads 50, which leaves the cursor at 49 and ends playback. Later steps return silence.
TEST(SamplePlayback, OneShotBackwardsStartsAtTheLastFrameAndFinishesBelowTheRegion) {
  Player p(100);
  SamplePlaybackControls c;
  c.region_start = 0.5f;
  PlaybackStep first = p.playback.step(c, -1.0, 0.0f, true, false);
  EXPECT_EQ(first.cursor, 99.0);
  EXPECT_FALSE(first.finished);
  EXPECT_NE(first.left, 0.0f);
  int steps = 1;
  while (!p.playback.finished() && steps < 1000) {
    p.playback.step(c, -1.0, 0.0f, true, false);
    ++steps;
  }
  EXPECT_EQ(steps, 50);
  EXPECT_EQ(p.playback.cursor(), 49.0);
  const PlaybackStep after = p.playback.step(c, -1.0, 0.0f, true, false);
  EXPECT_TRUE(after.finished);
  EXPECT_EQ(after.left, 0.0f);
}

TEST(SamplePlayback, GateEdgesRestartOnlyWhenAskedAndTriggersAlways) {
  Player p(1000);
  SamplePlaybackControls c;
  c.restart_on_note = false;
  for (int n = 0; n < 10; ++n) p.playback.step(c, 1.0, 0.0f, true, false);
  EXPECT_EQ(p.playback.cursor(), 10.0);
  // A low gate does not stop the player: this step reads frame 10 and moves on to 11, which is
  // where the new gate picks up.
  p.playback.step(c, 1.0, 0.0f, false, false);
  const PlaybackStep regate = p.playback.step(c, 1.0, 0.0f, true, false);
  EXPECT_EQ(regate.cursor, 11.0);  // continues
  const PlaybackStep triggered = p.playback.step(c, 1.0, 0.0f, true, true);
  EXPECT_EQ(triggered.cursor, 0.0);
  c.restart_on_note = true;
  p.playback.step(c, 1.0, 0.0f, false, false);
  p.playback.step(c, 1.0, 0.0f, false, false);
  EXPECT_EQ(p.playback.step(c, 1.0, 0.0f, true, false).cursor, 0.0);
  // The gate is already high, so there is no edge to restart on. Only the pending start can bring
  // the cursor back to 0.
  p.playback.set_pending_start();
  EXPECT_EQ(p.playback.step(c, 1.0, 0.0f, true, false).cursor, 0.0);
}

// In the first row the region is 10 to 20, so 19 + 3 = 22 overshoots by 2 and wraps to 12.
// Backwards, 10 - 3 = 7 wraps to 17. With overlap Y the wrap lands at start + Y + overshoot: 25 ms
// is 1200 frames, so 4000 + 1000 overshoots by 200 and lands on 1400. Ping pong folds travel over
// a period of twice the span, so travel 12 of 20 reads frame 8. Mode 7 must also stay on a
// one-frame region.
TEST(SamplePlayback, CursorsWrapAndBounceByMode) {
  struct Case {
    std::uint8_t mode;
    float start, end, overlap_ms;
    double speed;
    std::size_t frames;
    std::vector<double> cursors;  // the results' cursors, from the launch on
  };
  const Case cases[] = {
      // forward loop, no overlap: s + (overshoot mod (e - s))
      {1, 0.1f, 0.2f, 0.0f, 3.0, 100, {10, 13, 16, 19, 12, 15}},
      {1, 0.1f, 0.2f, 0.0f, 25.0, 100, {10, 15, 10, 15}},
      {1, 0.1f, 0.2f, 0.0f, -3.0, 100, {19, 16, 13, 10, 17}},
      // 4800 frames with 100 ms (and 50 ms) overlap: Y is half the region
      {1, 0.0f, 1.0f, 100.0f, 1000.0, 4800, {0, 1000, 2000, 3000, 4000, 2600}},
      {1, 0.0f, 1.0f, 50.0f, 1000.0, 4800, {0, 1000, 2000, 3000, 4000, 2600}},
      {1, 0.0f, 1.0f, 25.0f, 1000.0, 4800, {0, 1000, 2000, 3000, 4000, 1400}},
      // ping pong over 11 frames (span 10)
      {2, 0.0f, 1.0f, 0.0f, 3.0, 11, {0, 3, 6, 9, 8, 5, 2, 1, 4}},
      {2, 1.0f, 1.0f, 0.0f, 3.0, 11, {10, 10, 10}},
      {7, 1.0f, 1.0f, 0.0f, -3.0, 11, {10, 10, 10}},
  };
  for (const Case& k : cases) {
    Player p(k.frames);
    SamplePlaybackControls c;
    c.mode = k.mode;
    c.region_start = k.start;
    c.region_end = k.end;
    c.loop_overlap = k.overlap_ms;
    std::vector<double> seen;
    for (std::size_t n = 0; n < k.cursors.size(); ++n) {
      seen.push_back(p.playback.step(c, k.speed, 0.0f, true, false).cursor);
    }
    EXPECT_EQ(seen, k.cursors) << int(k.mode) << " speed " << k.speed << " overlap "
                               << k.overlap_ms;
  }
}

// Ping pong stores distance travelled instead of position, so a new region has to convert the
// current cursor back into travel while keeping its direction. The test moves the end twice and
// then changes the mode, without any step starting again from the region start.
TEST(SamplePlayback, RegionChangesMoveTheCursorWithoutALaunch) {
  Player p(100);
  SamplePlaybackControls c;
  c.mode = 2;
  for (int n = 0; n < 120; ++n) p.playback.step(c, 1.0, 0.0f, true, false);
  // travel 120 of period 198: on the way back at 78.
  EXPECT_EQ(p.playback.cursor(), 78.0);
  c.region_end = 0.905f;  // e = 90, span 89: the cursor keeps heading back
  const PlaybackStep moved = p.playback.step(c, 1.0, 0.0f, true, false);
  EXPECT_EQ(moved.cursor, 78.0);
  // Travel is rebuilt for the new span: on the way back, frame 78 is 2 * 89 - 78 = 100, and the
  // step adds 1. That gives the cursor 178 - 101 = 77.
  EXPECT_EQ(p.playback.travel(), 2.0 * 89 - 78 + 1);
  EXPECT_EQ(p.playback.cursor(), 77.0);
  // The region now ends at 50, so the cursor at 77 is pulled to the last frame, 49, and then heads
  // back to 48.
  c.region_end = 0.5f;  // clamped onto the new end
  EXPECT_EQ(p.playback.step(c, 1.0, 0.0f, true, false).cursor, 49.0);
  EXPECT_EQ(p.playback.cursor(), 48.0);
  c.mode = 0;  // a mode change alone also moves the cursor into force, unchanged here
  EXPECT_EQ(p.playback.step(c, 1.0, 0.0f, true, false).cursor, 48.0);
}

TEST(SamplePlayback, LoopSeamCrossfadesTowardsThePartner) {
  SamplePlaybackControls c;
  c.mode = 1;
  c.loop_overlap = 10.0f;  // 480 frames
  c.overlap_shape = 0.0f;  // linear
  // Launch 3/4 through the seam at a crawl and read there.
  Player q(4800);
  // This aims at frame 4680, which is 360 frames into a seam that starts at 4320, so t is about
  // 0.75. The partner is read 4320 frames earlier, near 360. The expected mix uses the reported
  // cursor because the float note_start may not land exactly on 4680.
  c.note_start = static_cast<float>((4800.0 - 480.0 + 360.0) / 4799.0);
  const PlaybackStep at = q.playback.step(c, 1e-9, 0.0f, true, false);
  const double cursor = at.cursor;
  const double t = (cursor - (4800.0 - 480.0)) / 480.0;
  const StereoFrame a = q.sample.levels->read(cursor, 1e-9);
  const StereoFrame b = q.sample.levels->read(cursor - (4800.0 - 480.0), 1e-9);
  EXPECT_EQ(at.left, static_cast<float>((1.0 - t) * a.left + t * b.left));
}

// A node frame's inputs and parameters at their catalog defaults.
std::vector<float> player_parameters() {
  return {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};
}

// Level 2 times gain input 0.5 makes a total gain of 1, so the left output must equal a raw
// playback of the same levels at speed 1. Position is the frame read divided by the last frame
// index: after 240 calls that is 239 / 479.
TEST(SamplePlayerNode, WritesGainPositionAndFinished) {
  const PreparedSample s = ramp_sample(480);
  SamplePlayerNode node = build_sample_player_state(s, 48000.0);
  EXPECT_EQ(node.tuning.semitone_bits, 0xFFFFFFFFu);
  std::vector<float> p = player_parameters();
  p[3] = 2.0f;
  std::vector<float> in(kSamplePlayerInputs, 0.0f);
  in[0] = 440.0f;  // the sample's root: speed 1
  in[5] = 1.0f;
  in[8] = 0.5f;
  std::vector<float> out(kSamplePlayerOutputs);
  node.process_frame(in, p, out);
  EXPECT_EQ(out[2], 0.0f);
  const PlaybackStep raw = [&] {
    SamplePlayback probe(s.levels, 48000.0);
    return probe.step(SamplePlaybackControls{}, 1.0, 0.0f, true, false);
  }();
  EXPECT_EQ(out[0], raw.left * 1.0f);
  for (int n = 0; n < 239; ++n) node.process_frame(in, p, out);
  EXPECT_FLOAT_EQ(out[2], 239.0f / 479.0f);
  // Frozen: the position output stops while the player keeps sounding.
  in[9] = 1.0f;
  std::vector<float> frozen;
  for (int n = 0; n < 5; ++n) {
    node.process_frame(in, p, out);
    frozen.push_back(out[2]);
    EXPECT_NE(out[0], 0.0f);
  }
  EXPECT_EQ(frozen, std::vector<float>(5, frozen[0]));
  in[9] = 0.0f;
  // These frames are more than the rest of the 480-frame sample needs, so the one shot has ended.
  // The node then reports finished, outputs silence and leaves position at 1.
  for (int n = 0; n < 300; ++n) node.process_frame(in, p, out);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 1.0f);
}

// The step is frequency / 440 * 2^(transpose / 12) * (speed parameter + speed offset). One octave
// of transpose doubles it, and 220 Hz at speed -1 gives -0.5. The sum 3 + 3 is limited to 4.
TEST(SamplePlayerNode, SpeedFollowsTheTuningLawOverTheRoot) {
  const PreparedSample s = ramp_sample(48000);
  struct Case {
    float frequency, transpose_param, speed_param, speed_offset;
    double step;
  };
  const Case cases[] = {
      {440.0f, 0.0f, 1.0f, 0.0f, 1.0},   {880.0f, 0.0f, 1.0f, 0.0f, 2.0},
      {440.0f, 12.0f, 1.0f, 0.0f, 2.0},  {440.0f, 0.0f, 3.0f, 3.0f, 4.0},
      {220.0f, 0.0f, -1.0f, 0.0f, -0.5},
  };
  for (const Case& c : cases) {
    SamplePlayerNode node = build_sample_player_state(s, 48000.0);
    std::vector<float> p = player_parameters();
    p[1] = c.transpose_param;
    p[4] = c.speed_param;
    p[8] = 1.0f;  // forward loop
    std::vector<float> in(kSamplePlayerInputs, 0.0f);
    in[0] = c.frequency;
    in[3] = c.speed_offset;
    in[5] = 1.0f;
    in[8] = 1.0f;
    std::vector<float> out(kSamplePlayerOutputs);
    node.process_frame(in, p, out);
    // The first call launches the sample, so movement is measured between the cursors left by the
    // first and second calls. That keeps the launch position out of the result.
    const double first = node.playback.cursor();
    node.process_frame(in, p, out);
    double moved = node.playback.cursor() - first;
    // A backward step over the loop start lands near the end and looks like a huge forward jump.
    // Taking off one loop length restores the real step: 47999.5 becomes -0.5.
    if (moved > 24000.0) moved -= 48000.0;
    EXPECT_NEAR(moved, c.step, 1e-9) << c.frequency << " " << c.transpose_param;
  }
}

// The node tests address inputs and parameters by bare index, so inserting or reordering a row
// would silently change what they set. Comparing every name in order catches that. The size checks
// are ASSERTs because the loops index the expected list up to the catalog's size.
TEST(SampleNodes, RowsAgreeWithTheCatalogs) {
  const std::string_view player[] = {"Frequency ratio",
                                     "Transpose",
                                     "Fine tune",
                                     "Level",
                                     "Signed playback speed",
                                     "Source region start",
                                     "Source region end",
                                     "Note start within source region",
                                     "One shot / forward / ping pong",
                                     "Source loop overlap",
                                     "Linear to cosine overlap",
                                     "Restart on note",
                                     "Freeze source cursor/scan",
                                     "Live read-position displacement",
                                     "Source position CV amount"};
  const std::string_view granular[] = {"Frequency ratio",
                                       "Transpose",
                                       "Fine tune",
                                       "Level",
                                       "Signed playback speed",
                                       "Grain scan position",
                                       "Source region start",
                                       "Source region end",
                                       "Grain density",
                                       "Grain duration",
                                       "Birth-position spread",
                                       "Birth-pitch spread",
                                       "Stereo balance",
                                       "Birth-pan spread",
                                       "Birth-gain spread",
                                       "Birth-duration spread",
                                       "Launch-interval spread",
                                       "Reverse-grain probability",
                                       "Hann / triangle / Gaussian / Tukey",
                                       "Gaussian width / Tukey taper",
                                       "Window peak position",
                                       "Independent source scan rate",
                                       "Restart on note",
                                       "Freeze source cursor/scan",
                                       "Clamp / wrap / reflect grains",
                                       "Birth-randomness seed",
                                       "Source position CV amount"};
  const std::string_view player_in[] = {
      "frequency", "transpose", "linear_fm",        "speed_offset", "position_offset",
      "gate",      "trigger",   "crossfade_offset", "gain",         "freeze"};
  const std::string_view player_out[] = {"left", "right", "position", "finished"};
  const std::string_view granular_in[] = {
      "frequency",   "transpose", "linear_fm", "speed_offset", "position_offset", "density_offset",
      "size_offset", "gate",      "trigger",   "pan_offset",   "freeze",          "gain"};
  const std::string_view granular_out[] = {"left", "right", "active_grains", "overflow",
                                           "position"};
  struct Catalog {
    NodeKind kind;
    std::span<const std::string_view> parameters, inputs, outputs;
  };
  const Catalog catalogs[] = {
      {NodeKind{NodeKindCode::SamplePlayer}, player, player_in, player_out},
      {NodeKind{NodeKindCode::Granular, 8}, granular, granular_in, granular_out},
  };
  for (const Catalog& c : catalogs) {
    const auto specs = c.kind.parameter_specs();
    ASSERT_EQ(specs.size(), c.parameters.size());
    for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(specs[i].name, c.parameters[i]);
    const auto in = c.kind.input_ports();
    ASSERT_EQ(in.size(), c.inputs.size());
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i].name, c.inputs[i]);
    const auto out = c.kind.output_ports();
    ASSERT_EQ(out.size(), c.outputs.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].name, c.outputs[i]);
  }
}

// Defaults are read from the catalog, so a changed default reaches the granular tests directly,
// unlike the fixed list in player_parameters.
std::vector<float> granular_defaults() {
  const auto specs = NodeKind{NodeKindCode::Granular, 8}.parameter_specs();
  std::vector<float> p;
  for (const ParameterSpec& s : specs) p.push_back(s.default_value);
  return p;
}

// Offsets are added to the parameters: density 40 + 10 = 50, and duration 100 - 20 = 80. Selectors
// are truncated and then clamped, so window shape 2.9 becomes 2 and 200 becomes 3, boundary 9
// becomes 2, and seed -4 becomes 0. The freeze input is enough on its own to freeze the scan.
TEST(GranularNode, SettingsTakeParametersAndInputs) {
  std::vector<float> p = granular_defaults();
  ASSERT_EQ(p.size(), kGranularParameters);
  std::vector<float> in(kGranularInputs, 0.0f);
  in[4] = 0.1f;  // position offset, x CV amount 1
  in[5] = 10.0f;
  in[6] = -20.0f;
  in[9] = 0.25f;
  p[18] = 2.9f;
  p[24] = 9.0f;
  p[25] = -4.0f;
  const GrainSettings g = granular_settings(in, p);
  EXPECT_FLOAT_EQ(g.scan_position, 0.6f);
  EXPECT_EQ(g.density, 50.0f);
  EXPECT_EQ(g.duration, 80.0f);
  EXPECT_EQ(g.balance, 0.25f);
  EXPECT_EQ(g.window_shape, 2);
  EXPECT_EQ(g.boundary, 2);
  EXPECT_EQ(g.seed, 0u);
  EXPECT_TRUE(g.restart_on_note);
  EXPECT_FALSE(g.frozen);
  in[10] = 1.0f;
  p[18] = 200.0f;
  EXPECT_TRUE(granular_settings(in, p).frozen);
  EXPECT_EQ(granular_settings(in, p).window_shape, 3);
}

// A shared table needs one known window length, so a duration spread rules it out, and the
// triangle shape does not get one either. Length is rate * milliseconds / 1000: 1.5 ms at 48000 is
// 72 frames. A NaN rate counts as 48000, a duration of 0.001 ms is raised to 1 ms (48 frames), and
// the result is at least 8 frames.
TEST(GrainWindowPlan, SharesATableOnlyForFixedWindows) {
  struct Case {
    double rate;
    std::size_t capacity;
    float density, launch_spread, duration, duration_spread, shape;
    std::uint8_t kind;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {48000.0, 8, 40.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0, 4800},
      {48000.0, 8, 40.0f, 0.0f, 100.0f, 0.0f, 1.0f, 4, 0},       // triangle
      {48000.0, 8, 40.0f, 0.0f, 100.0f, 0.3f, 2.0f, 4, 0},       // duration spread
      {48000.0, 8, 1000.0f, 0.0f, 100.0f, 0.0f, 0.0f, 4, 0},     // the memo covers it
      {48000.0, 2, 1000.0f, 0.0f, 100.0f, 0.0f, 3.0f, 3, 4800},  // no memo below 4 grains
      {48000.0, 8, 1000.0f, 0.5f, 1.5f, 0.0f, 2.0f, 2, 72},
      {NAN, 8, 40.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0, 480},
      {1000.0, 8, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 8},
      {48000.0, 8, 40.0f, 0.0f, 0.001f, 0.0f, 0.0f, 0, 48},
  };
  for (const Case& c : cases) {
    std::vector<float> p = granular_defaults();
    p[8] = c.density;
    p[16] = c.launch_spread;
    p[9] = c.duration;
    p[15] = c.duration_spread;
    p[18] = c.shape;
    p[19] = 0.3f;
    p[20] = 0.6f;
    const GrainWindowPlan plan = GrainWindowPlan::for_node(c.rate, c.capacity, p);
    EXPECT_EQ(plan.kind, c.kind) << c.density << " " << c.shape;
    // Without a table the other plan fields are not compared, so the 0 in those rows is only a
    // filler.
    if (c.kind != GrainWindowPlan::kNoTable) {
      EXPECT_EQ(plan.frames, c.frames);
      EXPECT_EQ(plan.width, 0.3f);
      EXPECT_EQ(plan.peak, 0.6f);
    }
  }
  // Below 4 grains there is no memo. From there it is 128 slots per grain rounded up to a power of
  // two, so 5 grains need 640 and get 1024.
  const std::pair<std::size_t, std::uint64_t> memo[] = {{1, 0},    {3, 0},     {4, 512},
                                                        {8, 1024}, {64, 8192}, {5, 1024}};
  for (const auto& [c, m] : memo) EXPECT_EQ(grain_memo_slots(c), m) << c;
}

// Capacities 0 and 65 abort the process instead of being clamped into range.
TEST(GrainWindowPlanDeath, InvalidCapacityIsABrokenInvariant) {
  const std::vector<float> p = granular_defaults();
  EXPECT_DEATH(GrainWindowPlan::for_node(48000.0, 0, p), "compiled grain capacity is valid");
  EXPECT_DEATH(GrainWindowPlan::for_node(48000.0, 65, p), "compiled grain capacity is valid");
}

TEST(SampleNodes, FramesAllocateNothing) {
  const PreparedSample s = ramp_sample(4800);
  SamplePlayerNode player = build_sample_player_state(s, 48000.0);
  GranularNode granular = build_granular_state(s, 48000.0, 16, 5, {});
  std::vector<float> pp = player_parameters();
  pp[8] = 2.0f;
  std::vector<float> gp = granular_defaults();
  gp[8] = 1000.0f;
  // Both nodes read this one buffer, but the same index can mean different things. Index 5 is the
  // player's gate and the granular density offset, and index 8 is the player's gain and the
  // granular trigger. The player gets only the first kSamplePlayerInputs entries.
  std::vector<float> in(kGranularInputs, 0.0f);
  in[0] = 440.0f;
  in[5] = 1.0f;
  in[7] = 1.0f;
  in[8] = 1.0f;
  in[11] = 1.0f;
  std::vector<float> out(kGranularOutputs);
  // Counting starts after the nodes and vectors are built, so only the frame loop is measured. The
  // total is copied out before the first EXPECT, which keeps the test framework's own work out of
  // it.
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 4000; ++n) {
    player.process_frame(std::span(in).first(kSamplePlayerInputs), pp, out);
    granular.process_frame(in, gp, out);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  // Each grain lasts 100 ms, or 4800 frames, longer than the 4000 frames run here, so no slot is
  // freed and births stop at the capacity of 16. At about 1000 launches a second one is due
  // roughly every 48 frames, around 83 in all, which leaves well over 50 refused.
  EXPECT_EQ(granular.cloud.counters().births, 16u);
  EXPECT_GT(granular.cloud.counters().refused, 50u);
}

}  // namespace
}  // namespace synth
