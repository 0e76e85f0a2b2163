/*
 * Drives ScopeService from one thread through a MeterChannel that the tests fill by hand. Frames,
 * level records and snapshots are pushed into the channel, and nothing shows in the service until
 * update drains them. One update feeds the 8192-frame history, the traces, RMS levels and spectra,
 * and also the live history of tenth-of-a-second blocks. The service takes its rate from the
 * channel during update and restarts when it changes, so tests at other rates run one update on
 * the empty channel first.
 */
#include "nattle/service/scope/scope_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace nattle {
namespace {

// A channel built by the test, frames pushed straight into it.
struct Rig {
  explicit Rig(std::uint32_t rate) { channel.set_sample_rate(rate); }

  // Frame i carries i in its input left and -i in its output left, so that positions
  // can be read back; the right channels hold `right`.
  void push_counted(std::uint64_t count, float right = 0.0f) {
    // The count carries on from earlier calls, so a frame's value is its position since the Rig
    // was made. Floats hold whole numbers exactly up to 2^24, far above the counts used here.
    std::vector<ScopeFrame> frames(count);
    for (auto& f : frames) {
      const auto x = static_cast<float>(pushed++);
      f = {x, right, -x, right};
    }
    ASSERT_EQ(channel.samples().push_slice(frames), count);
  }
  void push_frames(std::vector<ScopeFrame> frames) {
    pushed += frames.size();
    ASSERT_EQ(channel.samples().push_slice(frames), frames.size());
  }
  void push_levels(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      LevelRecord r;
      r.momentary = static_cast<float>(levels_pushed++);
      ASSERT_TRUE(channel.levels().push(std::move(r)));
    }
  }

  // The queues must take a whole push at once, since the helpers assert that nothing was turned
  // away. The largest single push of frames here is 40 * 800 = 32,000.
  MeterChannel channel{32768, 1024, 2048};
  ScopeService scope;
  std::uint64_t pushed = 0;
  std::uint64_t levels_pushed = 0;
};

std::vector<ScopeFrame> sine_frames(std::size_t count, std::uint32_t rate, float amplitude,
                                    std::size_t blocks_of_silence_first = 0) {
  std::vector<ScopeFrame> frames(count);
  for (std::size_t i = blocks_of_silence_first; i < count; ++i) {
    const auto x = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                           static_cast<double>(i) / rate));
    frames[i] = {x, x, x, x};
  }
  return frames;
}

TEST(ScopeService, ChannelRateIsClampedAndARateChangeRestartsEverything) {
  struct Case {
    std::uint32_t channel_rate, rate, nyquist;
  } cases[] = {{4000, 8000, 4000},
               {0, 8000, 4000},
               {500000, 384000, 192000},
               {44100, 44100, 22050},
               {48000, 48000, 24000}};
  for (const Case& c : cases) {
    Rig rig(48000);
    // 9000 frames are more than the history holds, so it is full before the rate changes and a
    // restart is plain to see.
    rig.push_frames(sine_frames(9000, 48000, 0.5f));
    rig.push_levels(10);
    rig.scope.update(rig.channel);
    ASSERT_EQ(rig.scope.valid_frames(), 8192u);

    rig.channel.set_sample_rate(c.channel_rate);
    rig.scope.update(rig.channel);
    EXPECT_EQ(rig.scope.sample_rate(), c.rate) << c.channel_rate;
    EXPECT_EQ(rig.scope.spectra().nyquist, c.nyquist) << c.channel_rate;
    // What counts is the clamped rate, not the one requested. Setting 48000 again is no change and
    // must keep the history, levels and spectra.
    const bool restarted = c.rate != 48000;
    EXPECT_EQ(rig.scope.valid_frames(), restarted ? 0u : 8192u) << c.channel_rate;
    EXPECT_EQ(rig.scope.levels().size(), restarted ? 0u : 10u) << c.channel_rate;
    EXPECT_EQ(rig.scope.spectra().entries.empty(), restarted) << c.channel_rate;
    // The 1 kHz sine falls in tonal range 2, so that level sits at the floor only once the
    // spectrum has been cleared.
    EXPECT_EQ(rig.scope.input_spectrum().tonal[2] == kSpectrumFloorDb, restarted);
    EXPECT_EQ(rig.scope.live_history().rate(), c.rate);
    if (restarted) {
      EXPECT_EQ(rig.scope.history()[8191].input_left, 0.0f);
    }
  }
}

TEST(ScopeService, LevelQueueKeepsTheNewestSixSecondsAndDrainingIsBounded) {
  Rig rig(48000);
  rig.push_levels(1500);
  for (int i = 0; i < 600; ++i) {
    fx::mixbus::MeterReading r{};
    r.values[0] = static_cast<float>(i);
    ASSERT_TRUE(rig.channel.snapshots().push(std::move(r)));
  }
  EXPECT_TRUE(rig.scope.update(rig.channel));
  // One update reads at most 8 x 128 records and 8 x 64 snapshots.
  EXPECT_EQ(rig.channel.levels().size(), 1500u - 1024u);
  EXPECT_EQ(rig.channel.snapshots().size(), 600u - 512u);
  EXPECT_EQ(rig.scope.latest_snapshot().values[0], 511.0f);
  ASSERT_EQ(rig.scope.levels().size(), 600u);
  // The first update reads records 0 to 1023 and keeps the newest 600, from 424 on. The second
  // reads the other 476, up to 1499, which moves the oldest kept record to 900.
  EXPECT_EQ(rig.scope.levels()[0].momentary, 424.0f);
  EXPECT_EQ(rig.scope.levels()[599].momentary, 1023.0f);

  rig.scope.update(rig.channel);
  EXPECT_EQ(rig.scope.levels()[0].momentary, 900.0f);
  EXPECT_EQ(rig.scope.levels()[599].momentary, 1499.0f);
  EXPECT_EQ(rig.scope.latest_snapshot().values[0], 599.0f);
}

TEST(ScopeService, AFreshServiceShowsSilence) {
  ScopeService scope;
  EXPECT_EQ(scope.sample_rate(), 48000u);
  for (float v : scope.rms_levels()) EXPECT_EQ(v, -120.0f);
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(scope.latest_snapshot().values[i], (i < 8 || i == 11) ? -120.0f : 0.0f) << i;
  EXPECT_FALSE(meters_have_signal(scope));
  EXPECT_EQ(analysis_activity_fraction(scope), 0.0f);
}

TEST(ScopeService, SpectraArriveTwentyFourTimesASecondAndTwelveAreHeld) {
  Rig rig(48000);
  for (int u = 0; u < 30; ++u) {
    rig.push_counted(1000);
    // 48,000 / 24 = 2000 frames between spectra, so every second push of 1000 adds one. They start
    // before the 8192-frame history is full, and from the 24th push on the oldest is dropped for
    // each new one.
    rig.scope.update(rig.channel);
    // An entry every 2000 frames.
    EXPECT_EQ(rig.scope.spectra().entries.size(), std::min(12, (u + 1) / 2)) << u;
  }
  const auto entries = rig.scope.spectra().entries;
  ASSERT_EQ(entries.size(), 12u);
  // Entries run newest first and are stamped with the frame position at which they were taken,
  // from 30,000 back to 8000.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(entries[i].position, 30000u - 2000u * i) << i;
}

TEST(ScopeService, TracesStepThroughTheNewestFrames) {
  struct Case {
    std::uint32_t rate, step;
  } cases[] = {{8000, 1}, {44100, 1}, {48000, 2}, {96000, 4}, {384000, 12}};
  // The steps match rate / 24,000 rounded down, held between 1 and 12. At 384 kHz a step of 16
  // would reach 639 * 16 = 10,224 frames back, beyond the history; 12 reaches 7668.
  for (const Case& c : cases) {
    Rig rig(c.rate);
    rig.scope.update(rig.channel);  // take the rate
    rig.push_counted(10000);
    rig.scope.update(rig.channel);
    for (std::size_t i : {0u, 1u, 100u, 639u}) {
      const float frame = 9999.0f - static_cast<float>(i * c.step);
      EXPECT_EQ(rig.scope.input_trace()[i].left, frame) << c.rate << " " << i;
      EXPECT_EQ(rig.scope.output_trace()[i].left, -frame) << c.rate << " " << i;
    }
  }
}

TEST(ScopeService, RmsCoversTheNewestEighthOfASecond) {
  struct Case {
    std::uint32_t rate;
    std::size_t frames, window;  // frames pushed, frames the RMS must cover
  } cases[] = {{8000, 8192, 1000}, {48000, 8192, 6000}, {48000, 300, 300}, {44100, 6000, 5512}};
  // An eighth of a second at 44.1 kHz is 5512.5 frames, rounded down. With only 300 frames
  // received the mean is taken over those 300; dividing by 6000 would read about 13 dB too low.
  for (const Case& c : cases) {
    Rig rig(c.rate);
    rig.scope.update(rig.channel);
    // Inside the window the input left is 0.5, the output right 0.25; just outside it a
    // loud frame that a window one frame too long would pick up.
    std::vector<ScopeFrame> frames(c.frames, ScopeFrame{100.0f, 0.0f, 0.0f, 100.0f});
    for (std::size_t i = c.frames - c.window; i < c.frames; ++i) frames[i] = {0.5f, 0, 0, 0.25f};
    rig.push_frames(frames);
    rig.scope.update(rig.channel);
    const auto& rms = rig.scope.rms_levels();
    // The signal is constant inside the window, so its RMS is the value itself. One stray frame of
    // 100 would add 10,000 / 6000 to a mean square of 0.25 and miss the tolerance by far.
    EXPECT_NEAR(rms[0], 20.0f * std::log10(0.5f), 1e-4f) << c.rate << " " << c.frames;
    EXPECT_EQ(rms[1], -120.0f);
    EXPECT_EQ(rms[2], -120.0f);
    EXPECT_NEAR(rms[3], 20.0f * std::log10(0.25f), 1e-4f) << c.rate << " " << c.frames;
  }
}

TEST(ScopeService, ALargeBacklogFillsTheHistoryWithTheNewestAndTheRestGoesLive) {
  Rig rig(48000);
  rig.scope.update(rig.channel);
  rig.push_counted(20000);
  EXPECT_TRUE(rig.scope.update(rig.channel));
  EXPECT_EQ(rig.channel.samples().size(), 0u);
  EXPECT_EQ(rig.scope.frame_position(), 20000u);
  EXPECT_EQ(rig.scope.valid_frames(), 8192u);
  // 20,000 - 8192 = 11,808, the oldest frame still held. Frames older than that skip the history
  // but must not skip the live blocks.
  EXPECT_EQ(rig.scope.history().front().input_left, 11808.0f);
  EXPECT_EQ(rig.scope.history().back().input_left, 19999.0f);
  // All 20,000 frames reached the live history: four blocks of 4800 and 800 more.
  EXPECT_EQ(rig.scope.live_history().blocks().size(), 4u);
  EXPECT_EQ(rig.scope.live_history().current().frames, 800u);
  EXPECT_EQ(rig.scope.live_history().blocks()[0].peak, 4799.0f);
  EXPECT_EQ(rig.scope.spectra().entries.size(), 1u);  // at most one per update
}

TEST(ScopeService, DroppedFramesRestartTheLiveHistoryAndKeepTheNewest) {
  Rig rig(48000);
  rig.scope.update(rig.channel);
  rig.push_counted(6000);
  rig.scope.update(rig.channel);
  ASSERT_EQ(rig.scope.live_history().blocks().size(), 1u);
  rig.push_counted(10000);
  // Dropped frames leave a gap, and a block built across it would join audio that was never
  // adjacent. The frames drained with the flag still fill the history and advance the position,
  // but none enter the live history.
  rig.channel.set_frames_dropped();
  rig.scope.update(rig.channel);
  EXPECT_TRUE(rig.scope.live_history().blocks().empty());
  EXPECT_EQ(rig.scope.live_history().current().frames, 0u);
  EXPECT_EQ(rig.channel.samples().size(), 0u);
  EXPECT_EQ(rig.scope.history().front().input_left, 16000.0f - 8192.0f);
  EXPECT_EQ(rig.scope.history().back().input_left, 15999.0f);
  EXPECT_EQ(rig.scope.frame_position(), 16000u);

  // The next frames go to the live history again.
  rig.push_counted(100);
  rig.scope.update(rig.channel);
  // A count of 100 shows that the flag was used up by the previous update; if it stayed set, these
  // frames would be kept out too.
  EXPECT_EQ(rig.scope.live_history().current().frames, 100u);
}

TEST(ScopeService, MetersHaveSignalWithAFullHistoryOrAnAudibleRange) {
  struct Case {
    std::size_t frames;
    float amplitude;
    // 4096 frames are enough even when they are silent. With fewer, the level decides: an
    // amplitude of 1e-5 does not count, while 0.3 does after only 2000 frames.
    bool signal;
  } cases[] = {{4095, 0.0f, false}, {4096, 0.0f, true}, {4095, 1e-5f, false}, {2000, 0.3f, true}};
  for (const Case& c : cases) {
    Rig rig(48000);
    rig.push_frames(sine_frames(c.frames, 48000, c.amplitude));
    rig.scope.update(rig.channel);
    EXPECT_EQ(meters_have_signal(rig.scope), c.signal) << c.frames << " " << c.amplitude;
  }
}

TEST(ScopeService, ActivityFractionCountsActiveBlocksUntilLongSilence) {
  struct Case {
    std::size_t active, silent;
    // 28 active blocks make a full reading, so 14 give 0.5 and 40 are capped at 1. Eleven silent
    // blocks (1.1 s) leave the value alone; the twelfth drops it straight to 0.
    float fraction;
  } cases[] = {{0, 0, 0.0f}, {14, 0, 0.5f}, {28, 0, 1.0f}, {40, 11, 1.0f}, {40, 12, 0.0f}};
  for (const Case& c : cases) {
    Rig rig(8000);
    rig.scope.update(rig.channel);
    rig.push_frames(sine_frames(c.active * 800, 8000, 0.03f));
    rig.scope.update(rig.channel);
    rig.push_frames(std::vector<ScopeFrame>(c.silent * 800));
    rig.scope.update(rig.channel);
    EXPECT_FLOAT_EQ(analysis_activity_fraction(rig.scope), c.fraction)
        << c.active << "/" << c.silent;
  }
}

TEST(ScopeService, CaptureSwitchRestartsTheHistoryAndGivesASource) {
  Rig rig(8000);
  rig.scope.update(rig.channel);
  rig.push_frames(sine_frames(30 * 800, 8000, 0.03f));
  rig.scope.update(rig.channel);
  EXPECT_TRUE(rig.scope.live_report());
  // Enough audio for a live report is still no capture: the switch has to be on before a source is
  // given.
  EXPECT_FALSE(rig.scope.capture_source());

  rig.scope.set_capture(true);
  // Switching clears the blocks at once, without waiting for an update, so audio heard before the
  // switch cannot end up in the capture.
  EXPECT_TRUE(rig.scope.live_history().blocks().empty());
  EXPECT_FALSE(rig.scope.live_report());
  rig.push_frames(sine_frames(30 * 800, 8000, 0.03f));
  rig.scope.update(rig.channel);
  const auto source = rig.scope.capture_source();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->length, 30u * 800u);

  // Callers may repeat the current setting without losing a capture in progress; only a real
  // change clears the blocks.
  rig.scope.set_capture(true);  // unchanged: the history stays
  EXPECT_EQ(rig.scope.live_history().blocks().size(), 30u);
}

}  // namespace
}  // namespace nattle
