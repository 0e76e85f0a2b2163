// End to end through SDL's "disk" driver: the studio renderer plays a song
// into a raw file that stands in for the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <optional>
#include <thread>

#include "audio_device/output_stream.h"
#include "audio_device/sdl_backend.h"
#include "audio_device/studio_output.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace audio_device {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;

// Power of one frequency over `x` (Goertzel).
double tone_power(std::span<const float> x, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / kRate;
  const double k = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (x.size() * x.size());
}

double strongest_frequency(std::span<const float> x, double lo, double hi) {
  double best = lo, best_power = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    const double p = tone_power(x, f);
    if (p > best_power) best_power = p, best = f;
  }
  return best;
}

// Plays 2 s of a 440 Hz stereo sine at `speed` with pitch compensation and
// returns the left channel of `seconds` written to the device file from the first
// sound on: the driver writes silence until the callback has its renderer, which
// takes a while under the sanitizers.
std::vector<float> play_through_disk(double speed, double seconds, float pitch = 0.0f) {
  testing_support::TempDir dir;
  const auto file = dir / "device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);  // write as fast as the renderer goes
  auto host = make_sdl_host();
  EXPECT_TRUE(host) << host.error();
  if (!host) return {};

  const auto tone = testing_support::sine(440.0, kRate, 2 * kRate, 0.5);
  std::vector<PlaybackSource> tracks;
  tracks.push_back({pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                     testing_support::interleave({tone, tone}), kRate)});
  playback::MixSnapshot snapshot;
  snapshot.gains = {1.0f};
  snapshot.speed = speed;
  snapshot.playing = true;
  auto out =
      start_output(*host, OutputRequest{std::nullopt, kRate, 512, true}, std::move(tracks),
                   studio_renderer_factory(
                       snapshot, {.master_bus = {},
                                  .preparation = TrackPreparation::RateDependent,
                                  .initial_pitch = playback::compensated_pitch(pitch, speed)}));
  EXPECT_TRUE(out) << out.error();
  if (!out) return {};
  EXPECT_EQ(out->info().sample_rate, kRate);
  EXPECT_EQ(out->info().channels, 2);

  const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
  auto sound_from = [&](std::vector<float>& interleaved) -> std::optional<std::size_t> {
    std::ifstream in(file, std::ios::binary);
    interleaved.assign(std::filesystem::file_size(file) / sizeof(float), 0.0f);
    in.read(reinterpret_cast<char*>(interleaved.data()),
            static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    for (std::size_t i = 0; i < interleaved.size(); i += 2)
      if (std::fabs(interleaved[i]) > 1e-3f) return i / 2;
    return std::nullopt;
  };
  std::vector<float> interleaved;
  std::optional<std::size_t> onset;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    onset = sound_from(interleaved);
    if (onset && interleaved.size() / 2 >= *onset + frames) break;
  }
  out->stop();
  EXPECT_TRUE(onset) << "nothing but silence reached the device";
  if (!onset || interleaved.size() / 2 < *onset + frames) return {};
  std::vector<float> left(frames);
  for (std::size_t i = 0; i < frames; ++i) left[i] = interleaved[2 * (*onset + i)];
  return left;
}

TEST(DiskDriver, PlaysTheSongAtItsPitchAndLevel) {
  const auto left = play_through_disk(1.0, 2.0);
  ASSERT_FALSE(left.empty());
  const std::span<const float> body(left.data() + kRate / 10, kRate);
  EXPECT_NEAR(strongest_frequency(body, 300, 900), 440.0, 1.0);
  double sum = 0;
  for (float v : body) sum += double(v) * v;
  EXPECT_NEAR(std::sqrt(sum / body.size()), 0.5 / std::sqrt(2.0), 0.02);
}

double rms_db(std::span<const float> x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return 10.0 * std::log10(sum / x.size());
}

// Practice speeds with and without a key change: varispeed plus the live shifter's
// compensation give the set pitch within a cent, as one tone (no line one sweep rate
// beside it within 20 dB) at the level of normal playback.
TEST(DiskDriver, EveryPracticeSpeedIsInTuneAsOneSteadyTone) {
  struct Case {
    double speed;
    float pitch;
  };
  const Case cases[] = {{0.5, 0.0f}, {0.75, 2.0f}, {0.85, 2.0f}, {1.0, -3.0f}, {0.5, -3.0f}};
  const auto reference = play_through_disk(1.0, 2.0);
  ASSERT_FALSE(reference.empty());
  const double reference_db = rms_db(std::span<const float>(reference.data() + kRate / 2, kRate));
  for (const Case& c : cases) {
    const auto left = play_through_disk(c.speed, 2.0, c.pitch);
    ASSERT_FALSE(left.empty());
    const std::span<const float> body(left.data() + kRate / 2, kRate);
    const double target = 440.0 * std::exp2(c.pitch / 12.0);
    EXPECT_NEAR(1200.0 * std::log2(testing_support::crossing_frequency(body, kRate) / target), 0.0,
                1.0)
        << c.speed << "x, " << c.pitch;
    const double sweep = 48000.0 / 2880.0 * std::fabs(std::exp2(c.pitch / 12.0) / c.speed - 1.0);
    if (sweep > 5.0) {  // closer lines stay inside the 1 s window's own leakage
      for (double side : {target - sweep, target + sweep})
        EXPECT_GT(tone_power(body, target), 100.0 * tone_power(body, side))
            << c.speed << "x, " << c.pitch << ", " << side << " Hz";
    }
    EXPECT_NEAR(rms_db(body), reference_db, 0.3) << c.speed << "x, " << c.pitch;
  }
}

// The device holds eight render blocks, not one: an audio thread held up on a busy
// machine for longer than a block (10.7 ms at 512 frames) must find samples still
// queued, or the device plays silence (whole blocks dropped to zero through
// PulseAudio). The callback gets the eight blocks at once and renders them one by one.
TEST(DiskDriver, TheDeviceQueuesEightRenderBlocks) {
  testing_support::TempDir dir;
  const auto file = dir / "device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  auto host = make_sdl_host();
  ASSERT_TRUE(host) << host.error();
  auto device = (*host)->default_output_device();
  ASSERT_TRUE(device);
  std::promise<std::size_t> first;
  std::atomic<bool> told{false};
  auto stream = device->build_output_stream(
      StreamConfig{.channels = 2, .sample_rate = kRate, .buffer_frames = 512}, SampleFormat::F32,
      [&](DeviceBuffer buffer, const CallbackInfo&) {
        std::fill_n(static_cast<float*>(buffer.data), buffer.samples, 0.0f);
        if (!told.exchange(true)) first.set_value(buffer.samples);
      },
      [](const StreamError&) {});
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->play());
  auto samples = first.get_future();
  ASSERT_EQ(samples.wait_for(30s), std::future_status::ready) << "the device never called back";
  EXPECT_EQ(samples.get(), 8u * 512u * 2u);
}

}  // namespace
}  // namespace audio_device
