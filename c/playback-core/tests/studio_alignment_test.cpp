/*
 * Checks how run_inserts lines up tracks whose inserts have different latencies. Each track is
 * delayed by the largest latency minus its own, and the frame records by the largest, so audio and
 * positions leave together. Once playback has ended, a tail counts down the records still held
 * back; when it reaches 0 the reported position is gone.
 */
#include <gtest/gtest.h>

#include "studio_fixture.h"
#include "testing/allocation_counter.h"

using namespace studio_test;

namespace {

InsertTransport playing() {
  return InsertTransport{0.0, 1.0, 48000, 1};
}
InsertTransport stopped() {
  return InsertTransport{0.0, 1.0, 48000, 0};
}

// An all-zero vector gives its size, an index past the end, so a lost impulse doesn't pass for one
// on frame 0.
std::size_t first_nonzero(const std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) return i;
  return v.size();
}

TEST(StudioAlignment, DelaysEveryTrackToTheLargestLatency) {
  Fixture f(3);
  f.install(0, 0);
  f.install(1, 64);
  f.install(2, 256);
  for (std::size_t t = 0; t < 3; ++t) {
    f.studio->scratch_left[t][0] = 1.0f;  // an impulse on frame 0 of every track
    f.studio->scratch_right[t][0] = -1.0f;
  }
  f.valid_records(512);
  ASSERT_TRUE(run_inserts(*f.studio, playing(), 512, false));
  EXPECT_EQ(f.studio->alignment.max_latency, 256u);
  // These are 256 - 0, 256 - 64 and 256 - 256. The probes pass audio straight through whatever
  // latency they report, so just the added delay is seen.
  const std::size_t expected[] = {256, 192, 0};
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(first_nonzero(f.studio->scratch_left[t]), expected[t]) << t;
    EXPECT_EQ(f.studio->scratch_right[t][expected[t]], -1.0f) << t;
  }
  // The first 256 records out are the empty places of the delay; the record written for frame 0
  // comes out at frame 256.
  for (std::size_t j = 0; j < 512; ++j)
    EXPECT_EQ(f.studio->frames[j].valid, j >= 256 ? 1u : 0u) << j;
  EXPECT_EQ(f.studio->frames[256].read_position, 0.0);
  EXPECT_EQ(f.studio->frames[511].read_position, 255.0);
  EXPECT_EQ(f.studio->reported_position(), 256.0);  // position after the last outgoing record
  EXPECT_EQ(f.studio->alignment_tail(), 256u);
}

TEST(StudioAlignment, CapsLatencyAndResetsLinesWhenItChanges) {
  Fixture f(2);
  ProbeInsert& probe = f.install(0, 10000);
  f.valid_records(100);
  run_inserts(*f.studio, playing(), 100, false);
  // The reported 10000 is held at 512, the longest delay used.
  EXPECT_EQ(f.studio->alignment.max_latency, 512u);
  EXPECT_EQ(f.studio->alignment.delay_lines[0].latency, 512u);
  EXPECT_EQ(f.studio->alignment.delay_lines[1].fill, 100u);  // the empty track is delayed by 512

  // The latency is read again on the next run, so an insert may change it while installed.
  probe.latency_ = 0;  // all latencies 0: nothing is delayed and records pass unchanged
  f.studio->scratch_left[1][3] = 0.5f;
  f.valid_records(10, 40.0);
  run_inserts(*f.studio, playing(), 10, false);
  EXPECT_EQ(f.studio->alignment.max_latency, 0u);
  EXPECT_EQ(f.studio->scratch_left[1][3], 0.5f);
  EXPECT_EQ(f.studio->frames[3].read_position, 43.0);
  EXPECT_EQ(f.studio->frames[3].valid, 1u);
  EXPECT_FALSE(f.studio->reported_position());
}

TEST(StudioAlignment, TailCountsDownAfterTheStopThenThePositionIsAbsent) {
  Fixture g(2);  // one track at 256, one without insert: n = 256
  g.install(0, 256);
  g.valid_records(512);
  run_inserts(*g.studio, playing(), 512, false);
  ASSERT_EQ(g.studio->reported_position(), 256.0);

  g.invalid_records(100);
  // Stopped, not ended: nothing is touched.
  EXPECT_FALSE(run_inserts(*g.studio, stopped(), 100, false));
  EXPECT_EQ(g.studio->alignment_tail(), 256u);

  // With the ended flag set, the held records are pushed out: 100 of 256 leave, so 156 remain and
  // the position moves from 256 to 356.
  run_inserts(*g.studio, stopped(), 100, true);
  EXPECT_EQ(g.studio->alignment_tail(), 156u);
  EXPECT_EQ(g.studio->reported_position(), 356.0);
  EXPECT_EQ(g.studio->frames[99].valid, 1u);

  g.invalid_records(156);
  run_inserts(*g.studio, stopped(), 156, true);
  EXPECT_EQ(g.studio->alignment_tail(), 0u);
  EXPECT_FALSE(g.studio->reported_position());
  EXPECT_EQ(g.studio->frames[155].valid, 1u);  // the last delayed record still came out
}

TEST(StudioAlignment, InsertsSeeTheTransportAndRunWithoutAllocating) {
  Fixture f(6);
  std::vector<ProbeInsert*> probes;
  // Latencies from 0 to 250 mean that five of the six tracks pass through a delay line while
  // allocations are counted.
  for (std::size_t t = 0; t < 6; ++t) probes.push_back(&f.install(t, t * 50));
  f.valid_records(512);
  const InsertTransport t{1234.5, 1.5, 44100, 1};
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 4; ++i) run_inserts(*f.studio, t, 512, false);
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(probes[3]->processed, 4);
  EXPECT_EQ(probes[3]->last.position, 1234.5);
  EXPECT_EQ(probes[3]->last.rate, 44100u);
}

}  // namespace
