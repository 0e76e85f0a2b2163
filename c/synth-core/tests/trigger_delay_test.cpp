/*
 * Tests the conversion of millisecond delays to sample counts, then the per-frame trigger bank
 * that uses such delays. TriggerDelayClock is compared with hand-worked cases and with an exact
 * rational model over 20000 random inputs. TriggerDelayBank keeps its jobs and the previous input
 * levels between process_frame calls, so each test feeds frames in order and starts from a new
 * bank. Outputs are read after each frame: a one-frame event, a busy flag, and a pulse with its
 * gate level.
 */
#include "synth/trigger_delay.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

mpq_class exact(float x) {
  mpq_class q(static_cast<double>(x));  // binary32 widens exactly
  return q;
}

// ceil and floor of clamp(ms + offset, 0, 60000) x rate / 1000 in exact rationals.
SampleCounts oracle(float ms, float offset, float rate) {
  // A nonfinite offset counts as zero. The offset is limited to +/-60000 by itself before it is
  // added, and the sum is limited again below.
  mpq_class o = std::isfinite(offset) ? exact(offset) : mpq_class(0);
  if (o > 60000) o = 60000;
  if (o < -60000) o = -60000;
  // The comparison is false for NaN, so a NaN delay becomes zero along with negative ones. An
  // infinite ms would have no rational form; the random test passes only finite values.
  mpq_class t = exact(ms > 0.0f ? ms : 0.0f) + o;
  if (t < 0) t = 0;
  if (t > 60000) t = 60000;
  const mpq_class s = t * exact(rate) / 1000;
  mpz_class fl;
  // The two integer divisions round down and up, so the counts differ by one unless the product is
  // whole: 1 ms at 44100 Hz is 44.1 samples, giving 44 and 45.
  mpz_fdiv_q(fl.get_mpz_t(), s.get_num_mpz_t(), s.get_den_mpz_t());
  mpz_class ce;
  mpz_cdiv_q(ce.get_mpz_t(), s.get_num_mpz_t(), s.get_den_mpz_t());
  // The ceiling comes first, as in SampleCounts. The largest product in the random test is 60000 x
  // 1536000 / 1000 = 92160000, which fits easily.
  return {ce.get_ui(), fl.get_ui()};
}

TEST(TriggerDelayClock, KnownConversions) {
  struct Case {
    float rate, ms, offset;
    std::uint64_t ceiling, floor;
  };
  // The rows cover both limits, NaN in each argument, and the smallest positive binary32 value,
  // whose tiny product still has a ceiling of 1.
  const Case cases[] = {
      {48000.0f, 1.0f, 0.0f, 48, 48},
      {48000.0f, 0.1f, 0.0f, 5, 4},  // 0.1f is a little above 0.1: 4.8000001...
      {48000.0f, 10.0f, -20.0f, 0, 0},
      {48000.0f, 60000.0f, 60000.0f, 2880000, 2880000},
      {48000.0f, 1e30f, -60000.0f, 2880000, 2880000},
      {48000.0f, 100000.0f, -60000.0f, 1920000, 1920000},  // the sum is what is limited
      {48000.0f, 5.0f, kNaN, 240, 240},
      {44100.0f, 1.0f, 0.0f, 45, 44},
      {kNaN, 1.0f, 0.0f, 48, 48},
      {100.0f, 1.0f, 0.0f, 8, 8},  // rate raised to 8000
      {48000.0f, 1e-45f, 0.0f, 1, 0},
      {48000.0f, kNaN, 0.0f, 0, 0},
      {48000.0f, kInf, 0.0f, 2880000, 2880000},
  };
  for (const Case& c : cases) {
    const TriggerDelayClock clock(c.rate);
    const SampleCounts got = clock.samples(c.ms, c.offset);
    EXPECT_EQ(got.ceiling, c.ceiling) << c.rate << " " << c.ms << " " << c.offset;
    EXPECT_EQ(got.floor, c.floor) << c.rate << " " << c.ms << " " << c.offset;
  }
}

TEST(TriggerDelayClock, MatchesExactRationalsForRandomBinary32) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7f7fffffu);  // finite, non-negative
  std::uniform_real_distribution<float> ms_range(0.0f, 70000.0f);
  const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 1536000.0f, 22050.5f};
  for (int i = 0; i < 20000; ++i) {
    // Both branches stay within 8000 to 1536000 Hz. The added quarter keeps the rate off whole
    // numbers and is exact in binary32 at this size.
    const float rate =
        (i % 2) ? rates[i % 7] : 8000.0f + static_cast<float>(rng() % 1528000) + 0.25f;
    // Half the cases on whole binary32 patterns (tiny and huge values), half in the
    // authored range where the ceiling matters.
    const float ms = (i % 3 == 0) ? std::bit_cast<float>(bits(rng)) : ms_range(rng);
    float offset = (i % 5 == 0) ? std::bit_cast<float>(bits(rng)) : ms_range(rng) - 35000.0f;
    if (i % 4 == 0) offset = -offset;
    const TriggerDelayClock clock(rate);
    const SampleCounts got = clock.samples(ms, offset);
    // The model takes the rate the clock stored, so this test compares only the time limits and
    // the rounding, not how the constructor adjusts a rate.
    const SampleCounts want = oracle(ms, offset, clock.sample_rate);
    ASSERT_EQ(got.ceiling, want.ceiling) << rate << " " << ms << " " << offset;
    ASSERT_EQ(got.floor, want.floor) << rate << " " << ms << " " << offset;
  }
}

// One channel's expected outputs per frame.
struct Expect {
  // busy spans the wait and the pulse, event marks the single frame where the delay runs out, and
  // high follows the pulse alone.
  bool event, busy, high;
};

TEST(TriggerDelayBank, JobArrivesAfterTheDelayAndPulsesForTheWidth) {
  // 1 kHz would be raised to 8000; use 8000 Hz so 1 ms = 8 samples.
  TriggerDelayBank bank(8000.0f, 1);
  TriggerDelayChannelParams p;
  p.delay_ms = 0.25f;         // 2 samples
  p.pulse_width_ms = 0.375f;  // 3 samples
  p.pulse_level = 0.75f;
  const TriggerDelayChannelParams params[] = {p};
  // The input is held for three frames but only its rise at frame 0 counts. The event falls on
  // frame 0 + 2, the pulse covers frames 2 to 4, and busy drops at frame 5.
  const std::vector<float> trigger{1, 1, 1, 0, 0, 0, 0, 0};
  const std::vector<Expect> expect{
      {false, true, false}, {false, true, false},  {true, true, true},    {false, true, true},
      {false, true, true},  {false, false, false}, {false, false, false}, {false, false, false}};
  for (std::size_t f = 0; f < trigger.size(); ++f) {
    TriggerDelayInputs in;
    in.triggers[0] = {true, trigger[f]};
    TriggerDelayOutputs out;
    bank.process_frame(params, in, TriggerCoupling::Independent, out);
    SCOPED_TRACE(f);
    EXPECT_EQ(out.event[0], expect[f].event);
    EXPECT_EQ(out.busy[0], expect[f].busy);
    EXPECT_EQ(out.pulse_high[0], expect[f].high);
    EXPECT_EQ(out.gate[0], expect[f].high ? 0.75f : 0.0f);
    EXPECT_EQ(out.any_busy, expect[f].busy);
    EXPECT_EQ(out.any_event, expect[f].event);
  }
}

TEST(TriggerDelayBank, ZeroDelayAndWidthGiveOnlyAnEvent) {
  TriggerDelayBank bank(48000.0f, 1);
  TriggerDelayChannelParams p;
  p.pulse_width_ms = 0.0f;
  const TriggerDelayChannelParams params[] = {p};
  TriggerDelayInputs in;
  in.triggers[0] = {true, 1.0f};
  TriggerDelayOutputs out;
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  // With nothing to wait for, the event comes out in the same frame as the edge, and no pulse
  // remains to keep the channel busy.
  EXPECT_TRUE(out.event[0]);
  EXPECT_FALSE(out.busy[0]);
  EXPECT_EQ(out.gate[0], 0.0f);
}

TEST(TriggerDelayBank, CouplingSpreadsRequests) {
  TriggerDelayChannelParams zero;
  zero.pulse_width_ms = 0.0f;
  const std::vector<TriggerDelayChannelParams> params(32, zero);
  struct Case {
    TriggerCoupling coupling;
    int edge_channel;
    std::uint32_t events;  // bit per channel, 4 channels
  };
  // Series passes a request on to every higher channel, so an edge on channel 2 gives 0b1100.
  // Parallel spreads from channel 0 to all channels, while an edge on channel 1 stays there.
  const Case cases[] = {
      {TriggerCoupling::Series, 0, 0b1111},   {TriggerCoupling::Parallel, 0, 0b1111},
      {TriggerCoupling::Parallel, 1, 0b0010}, {TriggerCoupling::Independent, 0, 0b0001},
      {TriggerCoupling::Series, 2, 0b1100},
  };
  for (const Case& c : cases) {
    // A new bank per case keeps trigger levels and jobs of the previous case from affecting the
    // next one.
    TriggerDelayBank bank(48000.0f, 4);
    TriggerDelayInputs in;
    in.triggers[c.edge_channel] = {true, 1.0f};
    TriggerDelayOutputs out;
    bank.process_frame(params, in, c.coupling, out);
    std::uint32_t events = 0;
    for (int i = 0; i < 4; ++i) events |= out.event[i] ? 1u << i : 0u;
    EXPECT_EQ(events, c.events) << static_cast<int>(c.coupling) << " " << c.edge_channel;
  }
}

// Frames of a channel with delay 2 and width 3 (at 8000 Hz) retriggered by a
// second edge at frame `second` (delay 5 when given); returns the frames with the pulse high.
std::vector<int> pulse_frames(float mode, int second, float second_width_ms,
                              float delay_ms = 0.25f) {
  TriggerDelayBank bank(8000.0f, 1);
  TriggerDelayChannelParams p;
  p.delay_ms = delay_ms;
  p.pulse_width_ms = 0.375f;
  p.busy_retrigger = mode;
  std::vector<int> high;
  for (int f = 0; f < 16; ++f) {
    TriggerDelayInputs in;
    // The trigger is high for one frame at a time, so it is low just before the second edge and
    // that edge is seen as a rise.
    const bool on = f == 0 || f == second;
    in.triggers[0] = {true, on ? 1.0f : 0.0f};
    // The offset turns the width into second_width_ms for this frame only, so the result shows
    // which width a retrigger picks up.
    if (f == second) in.width_offset_ms[0] = second_width_ms - 0.375f;
    TriggerDelayOutputs out;
    const TriggerDelayChannelParams params[] = {p};
    bank.process_frame(params, in, TriggerCoupling::Independent, out);
    if (out.pulse_high[0]) high.push_back(f);
  }
  return high;
}

// With the second edge at frame 3, restart cuts the pulse after frame 2 and waits two samples
// again, giving 5 to 7. Extending by 1.0 ms is 8 samples counted from frame 3, so the pulse ends
// at frame 10. During a wait the start stays at frame 5 and only the width grows, to 6 samples. A
// shorter width never pulls the end in.
TEST(TriggerDelayBank, BusyRetriggerModes) {
  EXPECT_EQ(pulse_frames(0, 3, 1.0f), (std::vector<int>{2, 3, 4}));       // ignore
  EXPECT_EQ(pulse_frames(1, 3, 0.375f), (std::vector<int>{2, 5, 6, 7}));  // restart
  EXPECT_EQ(pulse_frames(2, 3, 1.0f),
            (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));  // extend pulse
  EXPECT_EQ(pulse_frames(2, 2, 0.75f, 0.625f),
            (std::vector<int>{5, 6, 7, 8, 9, 10}));                          // extend wait
  EXPECT_EQ(pulse_frames(2, 3, 0.125f), (std::vector<int>{2, 3, 4}));        // shorter: unchanged
  EXPECT_EQ(pulse_frames(kNaN, 3, 0.375f), (std::vector<int>{2, 5, 6, 7}));  // default restart
}

TEST(TriggerDelayBank, DisableFreezesAndResetCancels) {
  TriggerDelayBank bank(8000.0f, 1);
  TriggerDelayChannelParams p;
  p.delay_ms = 0.25f;
  const TriggerDelayChannelParams params[] = {p};
  TriggerDelayOutputs out;
  TriggerDelayInputs in;
  in.triggers[0] = {true, 1.0f};
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  // The trigger stays high throughout, so neither the disabled frames nor the re-enabling produce
  // a new edge. The remaining delay is kept, and the event needs two more enabled frames.
  in.enable = false;
  for (int i = 0; i < 5; ++i) {
    bank.process_frame(params, in, TriggerCoupling::Independent, out);
    EXPECT_TRUE(out.busy[0]);
    EXPECT_FALSE(out.event[0]);
  }
  in.enable = true;
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  EXPECT_FALSE(out.event[0]);
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  EXPECT_TRUE(out.event[0]);
  // A reset edge drops the job and the trigger edge of its frame.
  in.triggers[0] = {true, 0.0f};
  // One low frame re-arms the trigger, so that the next frame holds a trigger edge and a reset
  // edge together.
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  in.triggers[0] = {true, 1.0f};
  in.reset = {true, 1.0f};
  bank.process_frame(params, in, TriggerCoupling::Independent, out);
  EXPECT_FALSE(out.busy[0]);
  in.reset = {true, 0.0f};
  // The trigger is still high here; a dropped edge must not come back once the reset is released.
  for (int i = 0; i < 4; ++i) {
    bank.process_frame(params, in, TriggerCoupling::Independent, out);
    EXPECT_FALSE(out.busy[0]);
  }
}

TEST(TriggerDelayBank, ChannelCountIsClamped) {
  EXPECT_EQ(TriggerDelayBank(48000.0f, 0).channel_count, 1u);
  EXPECT_EQ(TriggerDelayBank(48000.0f, 99).channel_count, 32u);
}

}  // namespace
}  // namespace synth
