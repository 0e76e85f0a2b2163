// The pitch plug-in's audio-thread output: source choice, host sync, preview
// transport, crossfades, audition tone, level and meters, and the proof that a
// block never allocates or frees.

#include "ludmark/api/pluginoutput/block_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "testing/allocation_counter.h"

namespace ludmark {
struct RenderHandoffProbe {
  static void poison(RenderHandoff& handoff) {
    try {
      handoff.mutex_.with_lock([] { throw 1; });
    } catch (int) {
    }
  }
};
}  // namespace ludmark

namespace {

using ludmark::BlockOutput;
using ludmark::InputChannel;
using ludmark::PlaybackCommand;
using ludmark::SharedBuffer;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

SharedBuffer constant_buffer(float value, double seconds, std::uint32_t rate = 48000) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  return std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                  std::vector<float>(frames * 2, value), rate);
}

vst3::TransportSnapshot playing_at(double beats, bool valid = true) {
  vst3::TransportSnapshot t;
  t.playing = true;
  t.position = beats;
  t.position_valid = valid;
  return t;
}

vst3::TransportSnapshot stopped() {
  return {};
}

// One plug-in's output with a host input of constant 0.25 on both channels.
struct Rig {
  ludmark::PluginShared shared{48000};
  ludmark::PlaybackQueues queues = ludmark::PlaybackQueues::create();
  std::shared_ptr<ludmark::RenderHandoff> handoff = std::make_shared<ludmark::RenderHandoff>();
  BlockOutput output{48000, queues.commands, handoff, queues.retire};
  vst3::AudioCapture capture;
  std::vector<float> in_left = std::vector<float>(4096, 0.25f);
  std::vector<float> in_right = std::vector<float>(4096, 0.25f);
  std::vector<float> left = std::vector<float>(4096, 0.0f);
  std::vector<float> right = std::vector<float>(4096, 0.0f);
  bool input_bus = true;

  double block(std::size_t n, const vst3::TransportSnapshot& t,
               std::optional<std::int64_t> sample = std::nullopt) {
    InputChannel il, ir;
    if (input_bus) {
      il = std::span<const float>(in_left).first(n);
      ir = std::span<const float>(in_right).first(n);
    }
    return output.process(shared, capture, il, ir, std::span(left).first(n),
                          std::span(right).first(n), t, sample);
  }
  void send(PlaybackCommand c) { ASSERT_TRUE(queues.commands->try_send(c)); }
};

TEST(BlockOutput, ZeroFrameBlockChangesNothing) {
  Rig rig;
  rig.shared.peak_left = 0.7f;
  rig.shared.position = 3.0;
  rig.send(PlaybackCommand::seek(0.0));
  EXPECT_EQ(rig.block(0, playing_at(8.0)), 0.0);
  EXPECT_EQ(rig.shared.peak_left.load(), 0.7f);
  EXPECT_EQ(rig.shared.position.load(), 3.0);
  EXPECT_FALSE(rig.shared.host_playing.load());
  EXPECT_TRUE(rig.queues.commands->try_receive().has_value());  // still queued
}

TEST(BlockOutput, HostPlaybackPlaysTheRenderOnlyWhenEditedOrWithoutInput) {
  struct Case {
    bool has_edits, input_bus, compare, bypass;
    float expected;
  } cases[] = {
      {false, true, false, false, 0.25f},  // input present, nothing edited: the input
      {false, false, false, false, 0.5f},  // no input bus: the render
      {true, true, false, false, 0.5f},    // edited: the render
      {true, true, true, false, 0.25f},    // compare original: the input
      {true, true, false, true, 0.25f},    // bypass: the input
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.handoff->publish(nullptr, constant_buffer(0.5f, 2.0));
    rig.shared.has_edits = c.has_edits;
    rig.shared.compare_original = c.compare;
    rig.shared.bypass = c.bypass;
    rig.input_bus = c.input_bus;
    rig.block(256, playing_at(0.0));
    rig.block(256, playing_at(256.0 / 24000.0));
    EXPECT_FLOAT_EQ(rig.left[200], c.expected) << c.has_edits << c.input_bus << c.compare;
    EXPECT_FLOAT_EQ(rig.right[200], c.expected);
  }
}

TEST(BlockOutput, ATakeArmedWhileStoppedPlaysBackWhereItWasSung) {
  // Armed while the host stands at beat 4 (2 s at 120 BPM), then played: the
  // take's origin is beat 4 and an edit of it plays at the host time it was
  // sung, not shifted by the wait before play.
  Rig rig;
  vst3::CaptureTake take;
  rig.capture.arm(48000, 120.0, 4, 4);
  take.active = true;
  vst3::TransportSnapshot waiting = stopped();
  waiting.position = 4.0;
  waiting.position_valid = true;
  for (int b = 0; b < 8; ++b) rig.block(512, waiting);
  for (int b = 0; b < 4; ++b) rig.block(512, playing_at(4.0 + b * 512.0 / 24000.0));
  const vst3::CapturedAudio got = rig.capture.finish(take);
  EXPECT_EQ(got.origin, 4.0);
  EXPECT_EQ(got.samples.size(), 4u * 512u);

  rig.shared.origin_beats = got.origin;
  rig.shared.has_edits = true;
  rig.handoff->publish(nullptr, constant_buffer(0.5f, 2.0));
  EXPECT_NEAR(rig.block(480, playing_at(5.0)), 0.5 + 0.01, 1e-9);  // one beat into the take
  EXPECT_FLOAT_EQ(rig.left[479], 0.5f);
}

TEST(BlockOutput, ATakeFromTheSessionStartIsNotShiftedByPreRollBlocks) {
  // Armed at 0 while stopped, then played: the host first plays 768 frames of
  // pre-roll standing at position 0, then rolls from 0. A click sung at
  // timeline frame 2048 must sit at frame 2048 of the take, and an edit of
  // the take must play it back there.
  constexpr double kBeat = 1.0 / 24000.0;  // beats a frame at 120 BPM, 48 kHz
  constexpr std::size_t kClick = 2048;
  Rig rig;
  vst3::CaptureTake take;
  rig.capture.arm(48000, 120.0, 4, 4);
  take.active = true;
  for (int b = 0; b < 4; ++b) rig.block(512, stopped());
  struct HostBlock {
    std::size_t frames;
    double position_frames;
  };
  const HostBlock blocks[] = {{768, 0}, {256, 0}, {1024, 256}, {1024, 1280}, {1024, 2304}};
  std::size_t streamed = 0;  // frames the host has played, pre-roll included
  for (const HostBlock& b : blocks) {
    for (std::size_t i = 0; i < b.frames; ++i) {
      const bool click = streamed + i == 768 + kClick;
      rig.in_left[i] = rig.in_right[i] = click ? 1.0f : 0.0f;
    }
    rig.block(b.frames, playing_at(b.position_frames * kBeat));
    streamed += b.frames;
  }
  take.drain_from(rig.capture);
  const vst3::CapturedAudio got = rig.capture.finish(take);
  EXPECT_EQ(got.origin, 0.0);
  ASSERT_EQ(got.samples.size(), streamed - 768);
  const auto loudest = std::max_element(got.samples.begin(), got.samples.end());
  EXPECT_EQ(static_cast<std::size_t>(loudest - got.samples.begin()), kClick);

  // The take as its edited render, played by a host rolling from 0.
  std::vector<float> stereo(got.samples.size() * 2);
  for (std::size_t i = 0; i < got.samples.size(); ++i)
    stereo[2 * i] = stereo[2 * i + 1] = got.samples[i];
  rig.handoff->publish(nullptr, std::make_shared<const pcm::AudioBuffer>(
                                    pcm::ChannelLayout::stereo(), std::move(stereo), 48000));
  rig.shared.origin_beats = got.origin;
  rig.shared.has_edits = true;
  std::fill(rig.in_left.begin(), rig.in_left.end(), 0.0f);
  std::fill(rig.in_right.begin(), rig.in_right.end(), 0.0f);
  std::vector<float> played;
  for (std::size_t at = 0; at < 3072; at += 512) {
    rig.block(512, playing_at(static_cast<double>(at) * kBeat));
    played.insert(played.end(), rig.left.begin(), rig.left.begin() + 512);
  }
  const auto heard = std::max_element(played.begin(), played.end());
  EXPECT_EQ(static_cast<std::size_t>(heard - played.begin()), kClick);
}

// A host transport at frame `at` that writes its musical position in ticks of
// 1/1920 quarter note, rounded down (as Ardour 7 does), beside the exact frame.
vst3::TransportSnapshot rounding_host_at(std::int64_t at) {
  constexpr double kBeat = 1.0 / 24000.0;  // beats a frame at 120 BPM, 48 kHz
  vst3::TransportSnapshot t =
      playing_at(std::floor(static_cast<double>(at) * kBeat * 1920.0) / 1920.0);
  t.sample_position_valid = true;
  t.sample_position = at;
  return t;
}

// A sung-like input that differs at every frame, so that a shift of one frame shows.
float input_at(std::int64_t frame) {
  const auto f = static_cast<double>(frame);
  return static_cast<float>(0.3 * std::sin(f * 0.0391) + 0.2 * std::sin(f * 0.1537 + 1.0));
}

TEST(BlockOutput, ATakeArmedMidSongOnAHostThatRoundsItsBeatsPlaysBackToTheFrame) {
  // Armed while playing, at any block offset: the host rolled from 2 s in 1024-frame
  // blocks and the take begins with the block at frame 104192, which the host's
  // ticks put 4.5 frames early. Its render (here the take at half level, so that
  // every frame shows where it came from) must play, when the host rolls again
  // from 0, from the very frame the take began, inside a block of the new run, and
  // frame for frame after it.
  constexpr std::int64_t kTakeStart = 104192;
  constexpr std::size_t kBlock = 1024;
  Rig rig;
  vst3::CaptureTake take;
  rig.capture.arm(48000, 120.0, 4, 4);
  take.active = true;
  for (std::int64_t at = kTakeStart; at < kTakeStart + 8 * 1024; at += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i)
      rig.in_left[i] = rig.in_right[i] = input_at(at + static_cast<std::int64_t>(i));
    rig.block(kBlock, rounding_host_at(at), at);
  }
  take.drain_from(rig.capture);
  const vst3::CapturedAudio got = rig.capture.finish(take);
  ASSERT_EQ(got.samples.size(), 8u * kBlock);

  std::vector<float> stereo(got.samples.size() * 2);
  for (std::size_t i = 0; i < got.samples.size(); ++i)
    stereo[2 * i] = stereo[2 * i + 1] = 0.5f * got.samples[i];
  rig.handoff->publish(nullptr, std::make_shared<const pcm::AudioBuffer>(
                                    pcm::ChannelLayout::stereo(), std::move(stereo), 48000));
  rig.shared.origin_beats = got.origin;
  rig.shared.has_edits = true;
  std::size_t wrong = 0;
  std::int64_t first_wrong = -1;
  for (std::int64_t at = kTakeStart - 3 * 1024 + 256; at < kTakeStart + 7 * 1024; at += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i)
      rig.in_left[i] = rig.in_right[i] = input_at(at + static_cast<std::int64_t>(i));
    rig.block(kBlock, rounding_host_at(at), at);
    for (std::size_t i = 0; i < kBlock; ++i) {
      const std::int64_t frame = at + static_cast<std::int64_t>(i);
      const float expected = frame < kTakeStart ? input_at(frame) : 0.5f * input_at(frame);
      if (rig.left[i] != expected || rig.right[i] != expected) {
        if (wrong++ == 0) first_wrong = frame;
      }
    }
  }
  EXPECT_EQ(wrong, 0u) << "first at frame " << first_wrong << " (the take begins at " << kTakeStart
                       << ")";
}

TEST(BlockOutput, ZeroSamplePositionIsTrustedOnlyNearTheSongStart) {
  struct Case {
    double beats;
    double expected_start;  // seconds where the block played
  } cases[] = {
      {3.0, 1.5},    // zero samples at 3 beats: the beats at 120 BPM give 1.5 s
      {0.005, 0.0},  // zero samples at 0.005 beats: the sample position counts
  };
  for (const Case& c : cases) {
    Rig rig;
    const double next = rig.block(480, playing_at(c.beats), 0);
    EXPECT_NEAR(next, c.expected_start + 0.01, 1e-9) << c.beats;
  }
}

TEST(BlockOutput, SampleAdvanceSetsTheSyncRate) {
  struct Case {
    double advance;
    double expected_rate;
  } cases[] = {{1.003, 1.0}, {1.5, 1.5}, {3.0, 1.5}};
  for (const Case& c : cases) {
    Rig rig;
    const vst3::TransportSnapshot t = playing_at(0.0, false);
    // A first advance of 1.5 blocks, then the advance under test.
    rig.block(512, t, 1000);
    rig.block(512, t, 1000 + 768);
    ASSERT_DOUBLE_EQ(rig.output.sync_rate(), 1.5);
    rig.block(512, t, 1000 + 768 + static_cast<std::int64_t>(std::lround(512 * c.advance)));
    EXPECT_DOUBLE_EQ(rig.output.sync_rate(), c.expected_rate) << c.advance;
  }
}

TEST(BlockOutput, SourceSwitchStartsAtTheLastSampleAndReachesTheNewSignalAfter64Frames) {
  Rig rig;
  rig.handoff->publish(nullptr, constant_buffer(0.5f, 2.0));
  rig.block(256, playing_at(0.0));
  ASSERT_FLOAT_EQ(rig.left[255], 0.25f);
  rig.shared.has_edits = true;
  rig.block(256, playing_at(256.0 / 24000.0));
  for (int i = 0; i < 64; ++i) {
    const float w = 1.0f - static_cast<float>(64 - i) / 64.0f;
    EXPECT_FLOAT_EQ(rig.left[i], 0.5f * w + 0.25f * (1.0f - w)) << i;
  }
  EXPECT_FLOAT_EQ(rig.left[0], 0.25f);
  EXPECT_FLOAT_EQ(rig.left[64], 0.5f);
  EXPECT_FLOAT_EQ(rig.right[64], 0.5f);
}

TEST(BlockOutput, AuditionClampsNoteAndReferenceAndLastsTwentyEightHundredths) {
  Rig rig;
  std::fill(rig.in_left.begin(), rig.in_left.end(), 0.0f);
  std::fill(rig.in_right.begin(), rig.in_right.end(), 0.0f);
  rig.send(PlaybackCommand::audition(20.0f, 500.0f));
  const std::size_t total = 48000 * 28 / 100;  // 13440
  const double frequency = 480.0 * std::exp2((24.0 - 69.0) / 12.0);
  std::vector<float> played;
  while (played.size() < total + 2048) {
    rig.block(1024, stopped());
    played.insert(played.end(), rig.left.begin(), rig.left.begin() + 1024);
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(rig.left[i], rig.right[i]);
  }
  for (std::size_t k = 0; k < total; ++k) {
    const double fade_in = std::min(static_cast<double>(k) / (48000 / 80), 1.0);
    const double fade_out = std::min(static_cast<double>(total - k) / (0.65 * total), 1.0);
    const double expected =
        std::sin(2.0 * std::numbers::pi * frequency * k / 48000.0) * 0.18 * fade_in * fade_out;
    ASSERT_NEAR(played[k], expected, 2e-4) << k;
  }
  for (std::size_t k = total; k < played.size(); ++k) ASSERT_EQ(played[k], 0.0f) << k;
  // Fully faded in only at rate div 80 = 600 frames.
  EXPECT_LT(std::fabs(played[300]), 0.18f * 0.51f);
}

TEST(BlockOutput, TwoPublishesBeforePickupKeepTheNewestOfEachKind) {
  Rig rig;
  const SharedBuffer original = constant_buffer(0.1f, 1.0);
  SharedBuffer first = constant_buffer(0.2f, 1.0);
  const std::weak_ptr<const pcm::AudioBuffer> first_watch = first;
  const SharedBuffer second = constant_buffer(0.3f, 1.0);
  rig.handoff->publish(original, std::move(first));
  rig.handoff->publish(nullptr, second);
  EXPECT_TRUE(first_watch.expired());  // replaced while waiting
  rig.block(64, stopped());
  EXPECT_EQ(rig.output.original(), original);
  EXPECT_EQ(rig.output.corrected(), second);

  // Only a corrected one later: the original stays, the old corrected retires.
  const SharedBuffer third = constant_buffer(0.4f, 1.0);
  rig.handoff->publish(nullptr, third);
  rig.block(64, stopped());
  EXPECT_EQ(rig.output.original(), original);
  EXPECT_EQ(rig.output.corrected(), third);
  auto retired = rig.queues.retire->try_receive();
  ASSERT_TRUE(retired.has_value());
  EXPECT_EQ(*retired, second);
}

TEST(BlockOutput, PoisonedHandoffStoresAndDeliversNothing) {
  Rig rig;
  const SharedBuffer playing = constant_buffer(0.5f, 1.0);
  rig.handoff->publish(nullptr, playing);
  rig.block(64, stopped());
  ludmark::RenderHandoffProbe::poison(*rig.handoff);
  SharedBuffer refused = constant_buffer(0.7f, 1.0);
  const std::weak_ptr<const pcm::AudioBuffer> watch = refused;
  rig.handoff->publish(nullptr, std::move(refused));
  EXPECT_TRUE(watch.expired());
  rig.block(64, stopped());
  EXPECT_EQ(rig.output.corrected(), playing);
}

TEST(BlockOutput, FullRetireQueueReleasesOnTheAudioThread) {
  Rig rig;
  SharedBuffer old = constant_buffer(0.5f, 1.0);
  const std::weak_ptr<const pcm::AudioBuffer> watch = old;
  rig.handoff->publish(nullptr, std::move(old));
  rig.block(64, stopped());
  for (std::uint64_t i = 0; i < ludmark::kRetireQueueCapacity; ++i)
    ASSERT_TRUE(rig.queues.retire->try_send(constant_buffer(0.0f, 0.001)));
  rig.handoff->publish(nullptr, constant_buffer(0.6f, 1.0));
  rig.block(64, stopped());
  EXPECT_TRUE(watch.expired());
}

TEST(BlockOutput, SeekPastTheEndLandsOnTheDurationAndThePreviewStops) {
  Rig rig;
  rig.handoff->publish(constant_buffer(0.5f, 0.1), nullptr);
  rig.block(64, stopped());
  rig.send(PlaybackCommand::set_playing(true));
  rig.send(PlaybackCommand::seek(10.0));
  rig.block(64, stopped());
  EXPECT_DOUBLE_EQ(rig.output.position(), 0.1);
  EXPECT_FALSE(rig.output.preview_playing());
  EXPECT_FALSE(rig.shared.preview_playing.load());
}

TEST(BlockOutput, ShortLoopsAreIgnoredAndBoundsMayComeEndFirst) {
  struct Case {
    double a, b;
    double expected_after_wrap;  // position after playing past 0.6 s from 0.5 s
  } cases[] = {
      {0.5, 0.51, 0.7},  // 0.01 s: the whole recording plays on
      {0.5, 0.6, 0.5},   // wraps to the start
      {0.6, 0.5, 0.5},   // end first: the same region
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.handoff->publish(constant_buffer(0.5f, 1.0), nullptr);
    rig.shared.loop = true;
    rig.block(480, stopped());
    rig.send(PlaybackCommand::set_loop(c.a, c.b));
    rig.send(PlaybackCommand::seek(0.5));
    rig.send(PlaybackCommand::set_playing(true));
    for (int i = 0; i < 20; ++i) rig.block(480, stopped());  // 0.2 s of 10 ms blocks
    EXPECT_NEAR(rig.output.position(), c.expected_after_wrap, 1e-9) << c.a << " " << c.b;
    EXPECT_TRUE(rig.output.preview_playing());
  }
}

TEST(BlockOutput, OutputLevelIsClampedAndPeaksIgnoreNaNAndStopAtOnePointFive) {
  struct Case {
    float gain;
    float input;
    float expected_out;
    float expected_peak;
  } cases[] = {
      {3.0f, 0.25f, 0.5f, 0.5f},
      {std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.25f, 0.25f},
      {-1.0f, 0.25f, 0.0f, 0.0f},
      {2.0f, 1.0f, 2.0f, 1.5f},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::fill(rig.in_left.begin(), rig.in_left.end(), c.input);
    std::fill(rig.in_right.begin(), rig.in_right.end(), c.input);
    rig.in_left[3] = std::numeric_limits<float>::quiet_NaN();
    rig.shared.output_gain = c.gain;
    rig.block(128, stopped());
    EXPECT_FLOAT_EQ(rig.left[100], c.expected_out) << c.gain;
    EXPECT_FLOAT_EQ(rig.shared.peak_left.load(), c.expected_peak) << c.gain;
    EXPECT_FLOAT_EQ(rig.shared.peak_right.load(), c.expected_peak) << c.gain;
  }
}

TEST(BlockOutput, CaptureAppendsInputUnlessBypassedAndKeepsTheRenderOff) {
  Rig rig;
  rig.handoff->publish(nullptr, constant_buffer(0.5f, 2.0));
  rig.shared.has_edits = true;
  rig.capture.arm(48000, 120.0, 4, 4);
  rig.block(256, playing_at(0.0));
  EXPECT_EQ(rig.capture.written(), 256u);
  EXPECT_FLOAT_EQ(rig.left[200], 0.25f);  // capturing: the input plays
  rig.shared.bypass = true;
  rig.block(256, playing_at(256.0 / 24000.0));
  EXPECT_EQ(rig.capture.written(), 256u);
}

TEST(BlockOutput, MissingOrShortInputsPassZerosOrTheLeftOnBoth) {
  std::vector<float> l(8, 0.3f), r(8, 0.6f), short_r(4, 0.6f);
  struct Case {
    InputChannel left, right;
    float expected_left, expected_right;
  } cases[] = {
      {std::span<const float>(l), std::span<const float>(r), 0.3f, 0.6f},
      {std::span<const float>(l), std::nullopt, 0.3f, 0.3f},
      {std::span<const float>(l), std::span<const float>(short_r), 0.3f, 0.3f},
      {std::nullopt, std::span<const float>(r), 0.0f, 0.0f},
      {std::span<const float>(short_r), std::span<const float>(r), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> out_l(8, 9.0f), out_r(8, 9.0f);
    ludmark::copy_input_to_output(c.left, c.right, out_l, out_r);
    EXPECT_EQ(out_l[7], c.expected_left);
    EXPECT_EQ(out_r[7], c.expected_right);
  }
}

TEST(ReadBufferBlock, ReadsEveryLayoutAndSilencesUnusableOnes) {
  using pcm::ChannelLayout;
  struct Case {
    pcm::AudioBuffer buffer;
    float left0, right0;
  } cases[] = {
      {{ChannelLayout::mono(), {0.1f, 0.2f}, 48000}, 0.1f, 0.1f},
      {{ChannelLayout::stereo(), {0.1f, 0.2f, 0.3f, 0.4f}, 48000}, 0.1f, 0.2f},
      {{ChannelLayout::stereo(), {0.1f, 0.2f, 0.3f, 0.4f}, 48000, true}, 0.1f, 0.3f},
      {{ChannelLayout::multi(3), {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 48000}, 0.1f, 0.2f},
      {{ChannelLayout::multi(0), {0.1f, 0.2f}, 48000}, 0.0f, 0.0f},
      {{ChannelLayout::multi(3), {0.1f, 0.2f}, 48000}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> l(4, 9.0f), r(4, 9.0f);
    ludmark::read_buffer_block(c.buffer, 0.0, 48000, 1.0, l, r);
    EXPECT_EQ(l[0], c.left0);
    EXPECT_EQ(r[0], c.right0);
    EXPECT_EQ(l[3], 0.0f);  // past the end
  }
}

TEST(ReadBufferBlock, InterpolatesARampExactlyAtHalfSpeedAndStartsMidBuffer) {
  std::vector<float> ramp(64);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const pcm::AudioBuffer buffer(pcm::ChannelLayout::mono(), ramp, 48000);
  std::vector<float> l(16), r(16);
  // Catmull-Rom reproduces a straight line away from the ends.
  ludmark::read_buffer_block(buffer, 10.0 / 48000.0, 48000, 0.5, l, r);
  for (std::size_t k = 0; k < l.size(); ++k) EXPECT_NEAR(l[k], 10.0f + 0.5f * k, 1e-4f) << k;
  // A source at half the output rate steps half a frame per output frame.
  const pcm::AudioBuffer slow(pcm::ChannelLayout::mono(), ramp, 24000);
  ludmark::read_buffer_block(slow, 0.0, 48000, 1.0, l, r);
  EXPECT_NEAR(l[5], 2.5f, 1e-4f);
}

// A whole run through every path that touches the chain, the queues and the
// buffers; the rate change in the shared record must not make the block
// rebuild the chain.
TEST(BlockOutput, NoBlockAllocatesOrFrees) {
  Rig rig;
  rig.handoff->publish(constant_buffer(0.2f, 1.0), constant_buffer(0.4f, 1.0));
  const SharedBuffer later = constant_buffer(0.45f, 1.0);
  // The selection word as the processor's commands write it: preset i on is 2i + 3.
  rig.shared.dsp_selection = 2 * 2 + 3;
  rig.shared.has_edits = true;
  std::size_t allocations = 0, frees = 0;
  {
    testing_support::AllocationCounter counter;
    double beats = 0.0;
    for (int i = 0; i < 40; ++i) {
      if (i == 5) rig.shared.dsp_selection = 7 * 2 + 3;
      if (i == 8) rig.shared.dsp_selection = 7 * 2 + 2;  // switched off, preset kept
      if (i == 9) rig.shared.dsp_selection = 7 * 2 + 3;
      if (i == 10) *rig.shared.sample_rate = 44100;
      if (i == 12) rig.queues.commands->try_send(PlaybackCommand::audition(60.0f, 440.0f));
      if (i == 14) rig.handoff->publish(nullptr, later);
      if (i == 16) rig.shared.output_gain = 0.5f;
      rig.block(512, playing_at(beats), static_cast<std::int64_t>(i) * 512);
      beats += 512.0 / 24000.0;
    }
    rig.queues.commands->try_send(PlaybackCommand::set_loop(0.1, 0.3));
    rig.queues.commands->try_send(PlaybackCommand::seek_and_toggle(0.2));
    rig.shared.loop = true;
    for (int i = 0; i < 40; ++i) rig.block(512, stopped());
    rig.queues.commands->try_send(PlaybackCommand::stop());
    rig.block(512, stopped());
    allocations = counter.allocations();
    frees = counter.frees();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  EXPECT_EQ(rig.output.chain_rate(), 48000.0f);
  rig.output.set_sample_rate(44100);
  EXPECT_EQ(rig.output.chain_rate(), 44100.0f);
}

}  // namespace
