// A companion as a stem insert: the chunks and the transport the plug-in receives in
// real time and offline, the bypass flag, the reported latency and the real-time
// pass's allocations.

#include "tamblin/companion_insert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_plugin_fixture.h"
#include "testing/allocation_counter.h"

namespace tamblin {
namespace {

using vst3host::Plugin;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CompanionInsertTest : public vst3host::TestPluginFixture {
 protected:
  // Loads the test plug-in into the caller's Plugin, opens it and wraps it in an insert that
  // shares the fixture's bypass flag and transport. The caller declares the Plugin first, so the
  // insert is destroyed before it.
  std::unique_ptr<CompanionInsert> insert(Plugin& p, const std::string& instance = "{}",
                                          std::uint32_t rate = 48000) {
    p = load(instance);
    auto made = open(p, {}, {48000, 4096, false});
    EXPECT_TRUE(made) << vst3host::error_of(made);
    return std::make_unique<CompanionInsert>(vst3host::SharedPlugin(std::move(*made)), rate, bypass,
                                             transport);
  }
  // The position is in quarter notes, not in seconds or samples.
  void set_transport(double tempo, double speed, double position, bool playing,
                     std::uint32_t rate = 48000) {
    transport->tempo = tempo;
    transport->speed = speed;
    transport->position = position;
    transport->playing = playing;
    transport->sample_rate = rate;
  }
  static const vst3::abi::ProcessContext& last_context(const Plugin& p) {
    // The newest record sits at the call count minus one, so at least one call must have been
    // made.
    return p.calls().process_record(p.calls().process_calls.load() - 1).context;
  }

  // Held jointly with the insert, so a change made by a test takes effect on the next process call
  // without rebuilding anything.
  std::shared_ptr<CompanionBypass> bypass = std::make_shared<CompanionBypass>(false);
  std::shared_ptr<CompanionTransport> transport = std::make_shared<CompanionTransport>();
  // Longer than two chunks of 4096, and at a different level from the right channel so that the
  // two can be told apart.
  std::vector<float> left = std::vector<float>(10000, 0.5f);
  std::vector<float> right = std::vector<float>(10000, 0.25f);
};

TEST_F(CompanionInsertTest, ABlockReachesThePlugInInChunksOfTheScratchLength) {
  Plugin p;
  auto i = insert(p);
  // The shorter channel sets the length: 9000 frames are 4096 + 4096 + 808, and the last 1000
  // frames on the left are not sent.
  i->process(left, std::span(right).first(9000), {});
  ASSERT_EQ(p.calls().process_calls.load(), 3u);
  EXPECT_EQ(p.calls().process_record(0).frames, 4096);
  EXPECT_EQ(p.calls().process_record(1).frames, 4096);
  EXPECT_EQ(p.calls().process_record(2).frames, 808);  // only the shorter channel

  const std::size_t before = p.calls().process_calls.load();
  i->process(left, right, {});
  EXPECT_EQ(p.calls().process_record(before + 2).frames, 1808);
  EXPECT_EQ(last_context(p).timeSigNumerator, 4);
  EXPECT_EQ(last_context(p).timeSigDenominator, 4);
}

TEST_F(CompanionInsertTest, TempoSpeedAndRateAreSanitisedBeforeTheyReachThePlugIn) {
  struct Case {
    double tempo, speed;
    std::uint32_t rate;
    double sent_tempo, used_rate;  // the rate positions are counted at
  };
  // The tempo sent is the tempo times the speed, each made usable first. Below 20 or NaN the tempo
  // becomes 120, and 500 becomes 400. Speed 3.0 counts as 2.5, giving 300, and 0.2 counts as 0.25,
  // giving 30; 0.05 and NaN count as 1.
  const Case cases[] = {
      {0.0, 1.0, 48000, 120.0, 48000.0},     {kNaN, 1.0, 48000, 120.0, 48000.0},
      {19.9, 1.0, 48000, 120.0, 48000.0},    {500.0, 1.0, 48000, 400.0, 48000.0},
      {120.0, 0.05, 48000, 120.0, 48000.0},  {120.0, kNaN, 48000, 120.0, 48000.0},
      {120.0, 3.0, 48000, 300.0, 48000.0},   {120.0, 0.2, 48000, 30.0, 48000.0},
      {100.0, 0.25, 48000, 25.0, 48000.0},   {120.0, 1.0, 4000, 120.0, 8000.0},
      {120.0, 1.0, 500000, 120.0, 384000.0},
  };
  Plugin p;
  auto i = insert(p);
  for (const Case& c : cases) {
    set_transport(c.tempo, c.speed, 2.0, false, c.rate);
    i->process(std::span(left).first(64), std::span(right).first(64), {});
    const auto& context = last_context(p);
    EXPECT_EQ(context.tempo, c.sent_tempo) << c.tempo << " at " << c.speed;
    // Stopped: every chunk sits at the host position.
    EXPECT_EQ(context.projectTimeMusic, 2.0);
    // Samples follow from the sent tempo: 2 quarters at 30 BPM last 4 s, which is 192000 samples
    // at 48 kHz.
    EXPECT_EQ(context.projectTimeSamples, std::llround(60.0 * 2.0 / c.sent_tempo * c.used_rate));
  }
}

TEST_F(CompanionInsertTest, PlayingRunsOnFromItsOwnCountUntilTheHostSeeks) {
  Plugin p;
  auto i = insert(p);
  set_transport(120.0, 1.0, 4.0, true);
  i->process(std::span(left).first(480), std::span(right).first(480), {});
  EXPECT_EQ(last_context(p).projectTimeMusic, 4.0);  // the first playing chunk anchors
  // Four quarters at 120 BPM are 2 s, or 96000 samples.
  EXPECT_EQ(last_context(p).projectTimeSamples, 96000);
  // The host did not move: the plug-in's position runs on (480 frames = 0.02 quarters).
  for (int block = 1; block <= 3; ++block) {
    i->process(std::span(left).first(480), std::span(right).first(480), {});
    EXPECT_NEAR(last_context(p).projectTimeMusic, 4.0 + 0.02 * block, 1e-12);
    EXPECT_EQ(last_context(p).projectTimeSamples, 96000 + 480 * block);
  }
  // A small move within a quarter note does not re-anchor either.
  transport->position = 4.2;
  i->process(std::span(left).first(480), std::span(right).first(480), {});
  // This is the fourth chunk after the anchor, 4 + 4 * 0.02. The host's 4.2 is only 0.14 ahead of
  // the position before it and is ignored.
  EXPECT_NEAR(last_context(p).projectTimeMusic, 4.08, 1e-12);
  // A seek over a quarter note does.
  transport->position = 9.0;
  i->process(std::span(left).first(480), std::span(right).first(480), {});
  EXPECT_EQ(last_context(p).projectTimeMusic, 9.0);
  // Nine quarters at 120 BPM are 4.5 s, or 216000 samples.
  EXPECT_EQ(last_context(p).projectTimeSamples, 216000);
  // After a reset the next playing chunk anchors again.
  i->process(std::span(left).first(480), std::span(right).first(480), {});
  i->reset();
  i->process(std::span(left).first(480), std::span(right).first(480), {});
  // Without the reset this chunk would have continued at 9.04.
  EXPECT_EQ(last_context(p).projectTimeMusic, 9.0);
}

// The plug-in hears the song at the practice speed, so its musical position runs at
// the tempo it is told: at half speed a 120 BPM song is 60 BPM, and a 480-frame chunk
// at 48 kHz is 0.01 quarter notes.
TEST_F(CompanionInsertTest, PlayingPositionAdvancesAtThePracticeSpeedTempo) {
  struct Case {
    double tempo, speed, sent_tempo, quarters_per_chunk;
  };
  const Case cases[] = {
      {120.0, 0.5, 60.0, 0.01}, {120.0, 1.0, 120.0, 0.02}, {100.0, 1.5, 150.0, 0.025}};
  for (const Case& c : cases) {
    // A new plug-in and insert for each case, so that chunk 0 anchors at 4.0 instead of running on
    // from the previous case.
    Plugin p;
    auto i = insert(p);
    set_transport(c.tempo, c.speed, 4.0, true);
    for (int chunk = 0; chunk <= 4; ++chunk) {
      i->process(std::span(left).first(480), std::span(right).first(480), {});
      const auto& context = last_context(p);
      EXPECT_EQ(context.tempo, c.sent_tempo) << c.speed;
      EXPECT_NEAR(context.projectTimeMusic, 4.0 + c.quarters_per_chunk * chunk, 1e-12)
          << c.speed << " chunk " << chunk;
    }
  }
}

TEST_F(CompanionInsertTest, OfflineBlocksCapTheTempoBeforeSpeedAndAdvanceBySpeed) {
  Plugin p;
  auto i = insert(p);
  // A tempo of 400 shows the offline limit of 320, which the real-time pass does not apply. The
  // transport is stopped at speed 1, so the moving position and the halved tempo below must come
  // from the block's own values.
  set_transport(400.0, 1.0, 0.0, false);
  i->process_offline(left, right, {48000.0, 0.5, 48000, true});
  ASSERT_GE(p.calls().process_calls.load(), 3u);
  // Looks at the last three calls only, since 10000 frames make three chunks and calls before them
  // are allowed.
  const std::size_t first = p.calls().process_calls.load() - 3;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& context = p.calls().process_record(first + k).context;
    // A chunk of 4096 frames at half speed covers 2048 frames of the song, so the chunks start at
    // 48000, 50048 and 52096.
    const double position = 48000.0 + 4096.0 * 0.5 * static_cast<double>(k);
    EXPECT_EQ(context.tempo, 160.0);  // 320 × 0.5
    EXPECT_EQ(context.projectTimeSamples, std::llround(position));
    // The musical position uses the capped tempo before speed is applied: 1 s at 320 BPM is 5.33
    // quarters.
    EXPECT_DOUBLE_EQ(context.projectTimeMusic, position / 48000.0 * 320.0 / 60.0);
  }
  // Stopped: every chunk at the same position.
  i->process_offline(left, right, {1000.0, 1.0, 48000, false});
  const std::size_t last = p.calls().process_calls.load();
  EXPECT_EQ(p.calls().process_record(last - 1).context.projectTimeSamples, 1000);
  EXPECT_EQ(p.calls().process_record(last - 3).context.projectTimeSamples, 1000);
}

TEST_F(CompanionInsertTest, ABypassedInsertLeavesTheStemAlone) {
  Plugin p;
  auto i = insert(p, R"({"process": {"gain": 2}})");
  bypass->store(true);
  i->process(std::span(left).first(100), std::span(right).first(100), {});
  i->process_offline(std::span(left).first(100), std::span(right).first(100), {});
  // The plug-in is not called at all in either pass, which is stricter than discarding its output.
  EXPECT_EQ(p.calls().process_calls.load(), 0u);
  EXPECT_EQ(left[0], 0.5f);
  bypass->store(false);
  i->process(std::span(left).first(100), std::span(right).first(100), {});
  // The gain of 2 is heard once the flag is cleared, so bypass can be switched on a live insert.
  EXPECT_EQ(left[0], 1.0f);
  EXPECT_EQ(right[0], 0.5f);
}

TEST_F(CompanionInsertTest, ReportsThePlugInsLatencyAndPreparesForItsRate) {
  Plugin p;
  auto i = insert(p, R"({"latency": 512})", 44100);
  EXPECT_EQ(i->latency(), 512u);
  // The fixture opened the plug-in at 48000, so this rate comes from the insert's own preparation.
  EXPECT_EQ(p.calls().last_sample_rate.load(), 44100.0);
  EXPECT_EQ(p.calls().last_max_block.load(), 4096);
  // Below 8000 Hz the earlier preparation stays.
  CompanionInsert low(i->plugin(), 1000, bypass, transport);
  EXPECT_EQ(p.calls().last_sample_rate.load(), 44100.0);
}

TEST_F(CompanionInsertTest, TheRealTimePassAllocatesNothing) {
  Plugin p;
  auto i = insert(p, R"({"process": {"record": false}})");
  set_transport(97.0, 1.3, 1.0, true);
  // Created after the setup, whose allocations must not count.
  testing_support::AllocationCounter counter;
  for (int block = 0; block < 20; ++block) {
    // Alternates between a block that fits in one chunk and one that needs three, with a reset on
    // the way, so these paths are all counted.
    i->process(std::span(left).first(block % 2 == 0 ? 512 : 10000), right, {});
    if (block == 10) i->reset();
  }
  // Stops counting before the checks, which may allocate themselves.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace tamblin
