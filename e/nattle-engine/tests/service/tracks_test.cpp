/*
 * Checks how stereo tracks are built, rendered through a mixbus patch and matched to a loudness
 * target. The helpers synthesise interleaved samples and wrap them in a shared track, which the
 * render and match tests feed to the service with a ProgressCell and a ProgressThrottle. The cell
 * carries progress out and the cancel flag in, while the throttle's replaceable clock lets a test
 * control time or run code in the middle of a pass. Expected failures are compared by FailureKind,
 * so a refusal for the wrong reason also fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "codec/audio_decode_error.h"
#include "nattle/service/tracks/track_audio.h"
#include "nattle/service/tracks/track_jobs.h"
#include "nattle/service/tracks/track_progress.h"
#include "pcm/audio_buffer.h"

namespace nattle {
namespace {

using fx::mixbus::Patch;
namespace mb = fx::mixbus;

// Interleaved stereo sine of `amplitude` on both channels.
std::vector<float> stereo_sine(std::uint64_t frames, double hz, double amplitude,
                               std::uint32_t rate = 48000) {
  std::vector<float> s(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // The product starts as a double and is evaluated left to right, so i / rate is not an integer
    // division; grouping those two would turn the first second into zeros.
    const float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    s[2 * i] = v;
    s[2 * i + 1] = v;
  }
  return s;
}

// A refused track is recorded as a test failure and comes back as null. EXPECT is used because
// ASSERT returns without a value and so cannot appear in a function that returns one.
SharedTrack make_track(std::vector<float> samples, std::uint32_t rate = 48000) {
  auto t = TrackAudio::create(rate, std::move(samples));
  EXPECT_TRUE(t.has_value());
  return t ? *t : nullptr;
}

TEST(TrackAudio, CreateRefusesBadAudioInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::vector<float> samples;
    FailureKind want;
  };
  std::vector<Case> cases;
  // Two faults at once: the sample count is one over the limit and the rate is one below the
  // lowest accepted. TooLarge must win, which pins the size check ahead of the rate check. The
  // later rows all give Invalid, so the order among those checks is not pinned.
  cases.push_back({"too many samples even with a bad rate", 7999,
                   std::vector<float>(kTrackMaxSamples + 1), FailureKind::TooLarge});
  cases.push_back({"rate below", 7999, {0.0f, 0.0f}, FailureKind::Invalid});
  cases.push_back({"rate above", 384001, {0.0f, 0.0f}, FailureKind::Invalid});
  cases.push_back({"empty", 48000, {}, FailureKind::Invalid});
  cases.push_back({"odd count", 48000, {0.0f, 0.0f, 0.0f}, FailureKind::Invalid});
  // The bad value sits in the right sample here and in the left sample in the next row, so a check
  // that looks at one channel does not pass both.
  cases.push_back({"NaN", 48000, {0.0f, nan}, FailureKind::Invalid});
  cases.push_back({"infinity", 48000, {-inf, 0.0f}, FailureKind::Invalid});
  for (auto& c : cases) {
    auto t = TrackAudio::create(c.rate, std::move(c.samples));
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error(), c.want) << c.name;
  }
  // Both ends of the rate range are accepted, one step from the refused 7999 and 384001. Two
  // samples make one frame, and the second of them is the right channel.
  for (std::uint32_t rate : {8000u, 384000u}) {
    auto t = TrackAudio::create(rate, {0.25f, -0.5f});
    ASSERT_TRUE(t.has_value()) << rate;
    EXPECT_EQ((*t)->frames(), 1u);
    EXPECT_EQ((*t)->right(0), -0.5f);
  }
}

TEST(TrackAudio, FromDecodedLayouts) {
  // Mono is doubled, planar stereo interleaved.
  auto mono =
      TrackAudio::from_decoded(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.1f, 0.2f}, 44100));
  ASSERT_TRUE(mono.has_value());
  EXPECT_EQ(std::vector<float>((*mono)->samples().begin(), (*mono)->samples().end()),
            (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
  EXPECT_EQ((*mono)->rate(), 44100u);

  // The last argument marks the data as planar: the whole left channel 1, 2, 3 comes first, then
  // the right channel -1, -2, -3. The negated values show at once if channels or frames get mixed
  // up.
  auto planar = TrackAudio::from_decoded(
      pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {1, 2, 3, -1, -2, -3}, 48000, true));
  ASSERT_TRUE(planar.has_value());
  EXPECT_EQ(std::vector<float>((*planar)->samples().begin(), (*planar)->samples().end()),
            (std::vector<float>{1, -1, 2, -2, 3, -3}));

  struct Case {
    const char* name;
    pcm::AudioBuffer buffer;
    FailureKind want;
  };
  std::vector<Case> cases;
  // Twelve samples are two whole frames of six channels, so the channel count is what gets
  // refused, not a ragged buffer.
  cases.push_back({"5.1",
                   pcm::AudioBuffer(pcm::ChannelLayout::multi(6), std::vector<float>(12), 48000),
                   FailureKind::Invalid});
  cases.push_back({"no channels", pcm::AudioBuffer(pcm::ChannelLayout::multi(0), {}, 48000),
                   FailureKind::Invalid});
  // Mono holds one sample per frame, so this buffer is a single frame over the limit. It must be
  // reported as TooLarge, unlike the layout and rate faults around it.
  cases.push_back(
      {"72,000,001 mono frames",
       pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(kTrackMaxFrames + 1), 48000),
       FailureKind::TooLarge});
  cases.push_back(
      {"no rate", pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {0, 0}, 0), FailureKind::Invalid});
  for (auto& c : cases) {
    auto t = TrackAudio::from_decoded(std::move(c.buffer));
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error(), c.want) << c.name;
  }
}

TEST(TrackAudio, DecoderFailuresMap) {
  using K = codec::AudioDecodeError::Kind;
  EXPECT_EQ(failure_of_decode(codec::AudioDecodeError::limit_exceeded("frames", 2, 1)),
            FailureKind::TooLarge);
  EXPECT_EQ(failure_of_decode(codec::AudioDecodeError::allocation("samples", 1)),
            FailureKind::TooLarge);
  // The kinds that do not concern size collapse into Decode. A file that cannot be opened, below,
  // ends up as the same kind.
  for (K k : {K::Io, K::Decode, K::UnsupportedChannelLayout, K::InvalidInput})
    EXPECT_EQ(failure_of_decode(codec::AudioDecodeError::with_text(k, "x")), FailureKind::Decode);
  auto missing = decode_track_file("/nonexistent/track.wav");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), FailureKind::Decode);
}

TEST(ProgressThrottle, NotifiesAtMostEvery40Ms) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point t{};
  ProgressThrottle throttle;
  throttle.now = [&] { return t; };
  // Starting the interval at the fake clock's current time is what makes the first step, with no
  // time elapsed, stay silent.
  throttle.last = t;
  ProgressCell cell;
  int calls = 0;
  cell.set_notifier([&] { ++calls; });
  struct Step {
    std::chrono::nanoseconds advance;
    int calls_after;
  };
  // The interval runs from the last notification, not from the last report. 39,999,999 ns is one
  // short, and 1 ns more makes exactly 40 ms and notifies. The next 39 ms is silent, the following
  // 1 s brings the gap to 1.039 s and notifies, and a further 40 ms notifies again. Restarting the
  // interval on each report would lose the call at the 1 ns step.
  const Step steps[] = {{0ns, 0}, {39'999'999ns, 0}, {1ns, 1}, {39ms, 1}, {1s, 2}, {40ms, 3}};
  float v = 0.0f;
  for (const auto& s : steps) {
    t += s.advance;
    v += 0.1f;
    // The return value is the cancel flag, not whether a notification went out. The cell takes the
    // new value even on steps where the notifier stays quiet.
    EXPECT_FALSE(report_progress(cell, throttle, v));
    EXPECT_EQ(cell.progress(), v);
    EXPECT_EQ(calls, s.calls_after) << s.advance.count();
  }
  cell.set_cancel(true);
  EXPECT_TRUE(report_progress(cell, throttle, 0.5f));
}

TEST(RenderTrack, OutputKeepsTheSourceLength) {
  for (std::uint64_t frames : {1u, 383u, 384u, 5000u}) {
    auto track = make_track(stereo_sine(frames, 440, 0.25));
    ProgressCell cell;
    ProgressThrottle throttle;
    auto r = render_track(*track, Patch::default_patch(), cell, throttle);
    ASSERT_TRUE(r.has_value()) << frames;
    EXPECT_EQ(r->track->frames(), frames);
    EXPECT_EQ(r->track->rate(), 48000u);
    // A render by itself leaves progress at 0.88; a completed loudness match is what brings it to
    // 1.0.
    EXPECT_FLOAT_EQ(cell.progress(), 0.88f);
  }
}

TEST(RenderTrack, BypassIsTheSourceDelayedOutAndRefusals) {
  // With Bypass on the chain passes the source through; after the latency is
  // removed the output lines up with the input frame for frame.
  auto samples = stereo_sine(3000, 997, 0.5);
  // Passed as a copy, because the original samples are needed for the comparison below.
  auto track = make_track(samples);
  Patch bypass = Patch::default_patch();
  bypass.set_param(mb::kBypass, 1.0f);
  ProgressCell cell;
  ProgressThrottle throttle;
  auto r = render_track(*track, bypass, cell, throttle);
  ASSERT_TRUE(r.has_value());
  for (std::size_t i = 0; i < samples.size(); ++i)
    ASSERT_NEAR(r->track->samples()[i], samples[i], 1e-6) << i;

  Patch unclean = Patch::default_patch();
  unclean.values[0] = std::numeric_limits<float>::quiet_NaN();
  auto refused = render_track(*track, unclean, cell, throttle);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), FailureKind::Invalid);

  // The flag is raised before the call, so the render has to notice it without help from a
  // notifier or the clock. The patch is a valid one, which leaves cancellation as the cause.
  cell.set_cancel(true);
  auto cancelled = render_track(*track, Patch::default_patch(), cell, throttle);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), FailureKind::Cancelled);
}

TEST(MatchLoudness, PreconditionsFailBeforeAnyPass) {
  auto track = make_track(stereo_sine(48000, 997, 0.1));
  struct Case {
    const char* name;
    float target;
    unsigned id;
    float value;
  };
  // Each row breaks one rule. The target rows write a Gain of 0, which the match accepts, so the
  // target is at fault. The refused -5 and -33 lie just outside -6 and -32, which the bounds test
  // below uses successfully.
  const Case cases[] = {
      {"target -5", -5.0f, mb::kGain, 0.0f},
      {"target -33", -33.0f, mb::kGain, 0.0f},
      {"target NaN", std::numeric_limits<float>::quiet_NaN(), mb::kGain, 0.0f},
      {"bypass on", -14.0f, mb::kBypass, 1.0f},
      {"amount 9.9", -14.0f, mb::kAmount, 9.9f},
  };
  for (const auto& c : cases) {
    Patch p = Patch::default_patch();
    p.set_param(c.id, c.value);
    ProgressCell cell;
    ProgressThrottle throttle;
    int notes = 0;
    cell.set_notifier([&] { ++notes; });
    // A marker value: a pass would overwrite it with its own progress, so finding exactly 0.75
    // afterwards shows that the refusal came before any rendering.
    cell.set_progress(0.75f);
    auto m = match_loudness(*track, p, c.target, cell, throttle);
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error(), FailureKind::Invalid) << c.name;
    EXPECT_EQ(cell.progress(), 0.75f) << c.name << ": a pass started";
  }
  // One second of silence with a valid patch and target. Silence has no loudness from which a gain
  // correction could be worked out, so the match is refused instead of returning a patch.
  auto silent = make_track(std::vector<float>(2 * 48000));
  ProgressCell cell;
  ProgressThrottle throttle;
  auto m = match_loudness(*silent, Patch::default_patch(), -14.0f, cell, throttle);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), FailureKind::Invalid);
}

TEST(MatchLoudness, GainStaysInItsBoundsWithTheLimiterOn) {
  // A quiet sine needs far more than +9 dB to reach -8 LUFS; a loud one must come down.
  struct Case {
    const char* name;
    double amplitude;
    float start_gain;
    float target;
  };
  // The rows press on different bounds. At amplitude 0.01 the source is near -40 LUFS, so -8 hits
  // the limit of 9 dB above the starting gain. Starting at 15, that limit would allow 24, so the
  // ceiling of 18 applies first. At 0.7 the source is near -3 LUFS and -32 asks for about 29 dB
  // less, which the floor of -12 cuts short.
  const Case cases[] = {
      {"quiet source, loud target", 0.01, 0.0f, -8.0f},
      {"gain near its top", 0.05, 15.0f, -6.0f},
      {"loud source, quiet target", 0.7, 0.0f, -32.0f},
  };
  auto quiet_start = [](const Case& c) {
    Patch p = Patch::default_patch();
    p.set_param(mb::kGain, c.start_gain);
    // The limiter starts off so that finding it on in the returned patch shows the match switched
    // it on itself.
    p.set_param(mb::kLimiterEnabled, 0.0f);
    return p;
  };
  for (const auto& c : cases) {
    auto track = make_track(stereo_sine(4 * 48000, 997, c.amplitude));
    ProgressCell cell;
    ProgressThrottle throttle;
    auto m = match_loudness(*track, quiet_start(c), c.target, cell, throttle);
    ASSERT_TRUE(m.has_value()) << c.name;
    const float gain = m->patch.param(mb::kGain);
    EXPECT_LE(gain, c.start_gain + 9.0f) << c.name;
    EXPECT_GE(gain, -12.0f) << c.name;
    EXPECT_LE(gain, 18.0f) << c.name;
    EXPECT_EQ(m->patch.param(mb::kLimiterEnabled), 1.0f) << c.name;
    EXPECT_EQ(m->target, c.target);
    EXPECT_EQ(cell.progress(), 1.0f);
    // 40 blocks of 100 ms: one curve point per block, the first four below the gate.
    ASSERT_EQ(m->curve.size(), 40u) << c.name;
    EXPECT_EQ(m->curve.front().momentary, -120.0f);
  }
}

TEST(MatchLoudness, ReachesAReachableTarget) {
  // A 997 Hz sine of 0.1 on both channels is already near -20 LUFS before the chain, so the gain
  // limits do not stand in the way of this target.
  auto track = make_track(stereo_sine(4 * 48000, 997, 0.1));
  ProgressCell cell;
  ProgressThrottle throttle;
  auto m = match_loudness(*track, Patch::default_patch(), -20.0f, cell, throttle);
  ASSERT_TRUE(m.has_value());
  EXPECT_NEAR(m->reading[mb::kIntegrated], -20.0f, 0.5f);
}

// Loud clicks over a quiet bed: the limiter bends the gain-to-loudness line, so
// the match needs more than two passes.
std::vector<float> click_train(std::uint64_t frames, float amplitude) {
  std::vector<float> s(2 * frames);
  // At 48 kHz this is a 1 ms click every 100 ms, with 5% of its level in between: an amplitude of
  // 0.6 leaves a bed of 0.03.
  for (std::uint64_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = i % 4800 < 48 ? amplitude : 0.05f * amplitude;
  return s;
}

TEST(MatchLoudness, ThePatchReturnedIsTheOneMeasured) {
  // Whatever pass wins, its patch rendered again gives its reading, and no
  // pass after it came closer.
  struct Case {
    const char* name;
    std::vector<float> samples;
    float amount;
    float target;
  };
  std::vector<Case> cases;
  cases.push_back({"clicks, amount 150", click_train(4 * 48000, 0.6f), 150.0f, -12.0f});
  cases.push_back({"clicks, amount 30", click_train(4 * 48000, 0.3f), 30.0f, -6.0f});
  cases.push_back({"sine, amount 60", stereo_sine(4 * 48000, 997, 0.6), 60.0f, -12.0f});
  for (auto& c : cases) {
    auto track = make_track(std::move(c.samples));
    Patch p = Patch::default_patch();
    p.set_param(mb::kAmount, c.amount);
    ProgressCell cell;
    ProgressThrottle throttle;
    auto m = match_loudness(*track, p, c.target, cell, throttle);
    ASSERT_TRUE(m.has_value()) << c.name;
    auto again = render_track(*track, m->patch, cell, throttle);
    ASSERT_TRUE(again.has_value()) << c.name;
    // Exact equality is intended. It relies on a render being repeatable, and it fails if the
    // match pairs one pass's patch with another pass's reading.
    EXPECT_EQ(again->reading[mb::kIntegrated], m->reading[mb::kIntegrated]) << c.name;
    EXPECT_EQ(again->reading[mb::kTruePeak], m->reading[mb::kTruePeak]) << c.name;
  }
}

TEST(MatchLoudness, ASecondPassNoCloserKeepsTheFirst) {
  // Clicks at 0.9 sit on the limiter's ceiling: more Gain makes them no louder,
  // so the second pass lands no closer and the first pass's patch and curve stay.
  auto track = make_track(click_train(4 * 48000, 0.9f));
  ProgressCell cell;
  ProgressThrottle throttle;
  float furthest = 0.0f;
  // The clock doubles as a probe: it is read while progress is reported, so it can record how far
  // the passes got. The final 1.0 is left out because it would hide whether a second pass ran. The
  // fixed time it returns does not affect the result.
  throttle.now = [&] {
    if (cell.progress() < 1.0f) furthest = std::max(furthest, cell.progress());
    return std::chrono::steady_clock::time_point{};
  };
  auto m = match_loudness(*track, Patch::default_patch(), -9.0f, cell, throttle);
  ASSERT_TRUE(m.has_value());
  // The passes are taken to fill a quarter of the range each, so 0.25 or more means the second one
  // had started.
  EXPECT_GE(furthest, 0.25f) << "no second pass ran";
  EXPECT_EQ(m->patch.param(mb::kGain), 0.0f);
  Patch first = Patch::default_patch();
  // The match turns the limiter on, so the patch rebuilt here must do so too for its reading to
  // equal that of the first pass.
  first.set_param(mb::kLimiterEnabled, 1.0f);
  auto again = render_track(*track, first, cell, throttle);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->reading[mb::kIntegrated], m->reading[mb::kIntegrated]);
  ASSERT_EQ(m->curve.size(), 40u);
}

TEST(MatchLoudness, CancelInTheThirdPassGivesCancelled) {
  // The same clicks, amount and target as the first case of ThePatchReturnedIsTheOneMeasured,
  // chosen because that match goes on to a third pass.
  auto track = make_track(click_train(4 * 48000, 0.6f));
  Patch p = Patch::default_patch();
  p.set_param(mb::kAmount, 150.0f);
  ProgressCell cell;
  ProgressThrottle throttle;
  // The flag goes up once progress reaches the third pass (0.5 and above).
  throttle.now = [&] {
    if (cell.progress() >= 0.5f) cell.set_cancel(true);
    return std::chrono::steady_clock::time_point{};
  };
  auto m = match_loudness(*track, p, -12.0f, cell, throttle);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), FailureKind::Cancelled);
  EXPECT_GE(cell.progress(), 0.5f);
  // Staying below 0.75 shows that the third pass was abandoned partway, not finished and then
  // reported as cancelled.
  EXPECT_LT(cell.progress(), 0.75f);
}

}  // namespace
}  // namespace nattle
