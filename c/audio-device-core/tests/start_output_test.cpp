/*
 * Runs start_output against a fake host through successful starts, fallbacks, failures and a
 * timeout. scripted_factory takes the place of a real renderer factory: it records the stream
 * info, signals the notifier and fills the result slot as its FactoryScript says, so a test can
 * choose which step of the start goes wrong. The host is scripted in the same way for device
 * failures. Tests that end a stream wait for the host to report none alive, because closing may
 * finish on another thread.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio_device/fake_backend.h"
#include "audio_device/output_stream.h"

namespace audio_device {
namespace {

using namespace std::chrono_literals;
using playback::PlaybackError;

// The two sides are opposite, so an average of both gives exactly 0, while a mono stream fed from
// one side alone would show 0.5 or -0.5.
struct ConstantRenderer final : BlockRenderer {
  void render_block(std::span<float> l, std::span<float> r,
                    std::optional<BlockClock::time_point>) noexcept override {
    for (auto& v : l) v = 0.5f;
    for (auto& v : r) v = -0.5f;
  }
};

// The defaults describe a start that succeeds; a failure case changes one field to break one step.
struct FactoryScript {
  bool store = true;
  bool with_pitch = true;
  std::size_t playable = 1;
  std::optional<PlaybackError> fail;
  // Shared, because scripted_factory captures a copy of the script: the info written through that
  // copy is read by the test through its own.
  std::shared_ptr<OutputStreamInfo> seen = std::make_shared<OutputStreamInfo>();
};

RendererFactory scripted_factory(FactoryScript script) {
  return [script](std::vector<PlaybackSource>, const OutputStreamInfo& info,
                  StartupNotifier& notifier, RendererResultSlot& slot)
             -> std::expected<std::unique_ptr<BlockRenderer>, PlaybackError> {
    *script.seen = info;
    // The signal goes out before anything is stored or fails, and a refused signal ends the
    // factory with the notifier's error.
    if (auto sent = notifier.notify(); !sent) return std::unexpected(sent.error());
    if (script.fail) return std::unexpected(*script.fail);
    // With store off the slot stays untouched although a renderer is still returned, which is the
    // "did not return" case below.
    if (script.store) {
      RendererHandles handles;
      if (script.with_pitch) handles.pitch = std::make_shared<playback::PitchCell>();
      handles.playable_tracks = script.playable;
      // The handles are complete before the lock is taken, so the mutex covers just the move into
      // the slot.
      std::lock_guard lock(slot.mutex);
      slot.result = std::move(handles);
    }
    return std::make_unique<ConstantRenderer>();
  };
}

// One silent frame is enough, since the scripted factory ignores its tracks.
std::vector<PlaybackSource> one_track() {
  std::vector<PlaybackSource> tracks;
  tracks.push_back({pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {0.f, 0.f}, 48000)});
  return tracks;
}

// Fills in a name when the script has none, so a test of a nameless device has to build its host
// by hand.
std::shared_ptr<FakeHost> fake_host(FakeDeviceScript script = {}) {
  auto host = std::make_shared<FakeHost>();
  if (!script.name) script.name = "Fake Speakers";
  host->devices.push_back(std::move(script));
  return host;
}

OutputRequest session_request() {
  return OutputRequest{std::nullopt, std::nullopt, 512, true};
}

TEST(StartOutput, RunsAndPlaysTheRendererInTheDeviceFormat) {
  FakeDeviceScript script;
  script.default_config = DeviceConfig{44100, 1, SampleFormat::I16, BufferSizeRange{128, 1024}};
  auto host = fake_host(script);
  FactoryScript factory;
  auto out = start_output(host, OutputRequest{std::nullopt, std::nullopt, 2048, false}, one_track(),
                          scripted_factory(factory));
  ASSERT_TRUE(out) << out.error();
  // The 2048 frames asked for are cut to the device's limit of 1024. The factory must see the same
  // info that the caller gets back.
  const OutputStreamInfo expected{"Fake Speakers", 44100, 1024, 1};
  EXPECT_EQ(out->info(), expected);
  EXPECT_EQ(*factory.seen, expected);
  auto bytes = host->drive(4);
  std::int16_t samples[4];
  std::memcpy(samples, bytes.data(), sizeof samples);
  for (auto v : samples) EXPECT_EQ(v, 0);  // mono: (0.5 - 0.5) / 2

  // start_output has already returned by now, so a device lost later is reported through the
  // status.
  host->raise_error(StreamError{StreamError::Kind::DeviceNotAvailable, "gone"});
  EXPECT_EQ(out->status().load(), StreamStatus::kDeviceUnavailable);
  out->stop();
  EXPECT_TRUE(host->wait_until_no_live_stream(1s));
}

TEST(StartOutput, UnreadableNameGivesTheDefaultLabel) {
  auto host = std::make_shared<FakeHost>();
  host->devices.emplace_back();  // no name
  auto out = start_output(host, session_request(), one_track(), scripted_factory({}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->info().device_label, "default");
}

TEST(StartOutput, FallsBackToTheDefaultBufferWhenAFixedOneIsRefused) {
  FakeDeviceScript script;
  script.fixed_buffer_failure = "fixed refused";
  auto host = fake_host(script);
  auto out = start_output(host, session_request(), one_track(), scripted_factory({}));
  ASSERT_TRUE(out) << out.error();
  auto streams = host->streams();
  ASSERT_EQ(streams.size(), 2u);
  // The first build asks for 512 frames and is refused; the second names no size and leaves it to
  // the device. The info still reports the requested 512.
  EXPECT_EQ(streams[0].config.buffer_frames, 512u);
  EXPECT_FALSE(streams[1].config.buffer_frames);
  EXPECT_EQ(out->info().buffer_frames, 512u);
}

TEST(StartOutput, ReportsEveryStartFailure) {
  struct Case {
    const char* name;
    FakeDeviceScript script;
    bool no_default = false;
    FactoryScript factory;
    std::string text;
  };
  FakeDeviceScript both_fail;
  both_fail.fixed_buffer_failure = "A";
  both_fail.default_buffer_failure = "B";
  FakeDeviceScript play_fails;
  play_fails.play_failure = "not now";
  FactoryScript not_stored;
  not_stored.store = false;
  FactoryScript no_pitch;
  no_pitch.with_pitch = false;
  FactoryScript none_playable;
  none_playable.playable = 0;
  FactoryScript fails;
  fails.fail = PlaybackError::unsupported_sample_rate(0);
  // Device and stream errors gain a prefix saying which step failed, while the factory's own error
  // comes through unchanged. When both builds fail, the message keeps both causes, A and B.
  const Case cases[] = {
      {"no default", {}, true, {}, "audio device error: no default output device available"},
      {"both builds",
       both_fail,
       false,
       {},
       "audio stream error: output stream failed with fixed buffer (audio stream error: A); "
       "default "
       "buffer also failed: audio stream error: B"},
      {"play",
       play_fails,
       false,
       {},
       "audio stream error: could not start the output stream: not now"},
      {"not stored",
       {},
       false,
       not_stored,
       "audio stream error: pitch-shifted studio renderer factory did not return"},
      {"no pitch",
       {},
       false,
       no_pitch,
       "audio stream error: pitch-shift control never reported back"},
      {"none playable",
       {},
       false,
       none_playable,
       "invalid input: the playback tracks contained no playable samples"},
      {"factory", {}, false, fails, "unsupported sample rate: 0"},
  };
  for (const auto& c : cases) {
    auto host = fake_host(c.script);
    if (c.no_default) host->default_index.reset();
    auto out = start_output(host, session_request(), one_track(), scripted_factory(c.factory));
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(error_text(out.error()), c.text) << c.name;
    // A failed start must not leave a stream open, at whichever step it failed.
    EXPECT_TRUE(host->wait_until_no_live_stream(1s)) << c.name;
  }
  // An empty track list is refused even though the host and the factory would both succeed.
  auto out = start_output(fake_host(), session_request(), {}, scripted_factory({}));
  EXPECT_EQ(error_text(out.error()), "invalid input: playback needs at least one track");
}

TEST(StartOutput, TimesOutAndTheLateWorkerClosesItsStream) {
  FakeDeviceScript script;
  // The build blocks until release_hang, so the 50 ms limit is sure to run out first.
  script.hang_on_build = true;
  auto host = fake_host(script);
  auto out = start_output(host, session_request(), one_track(), scripted_factory({}), 50ms);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), PlaybackError::start_timed_out(50));
  EXPECT_EQ(error_text(PlaybackError::start_timed_out(5000)),
            "audio stream start timed out after 5000 ms");
  // The worker is still blocked inside the build after the timeout was returned; it can finish and
  // clean up only once released.
  host->release_hang();
  EXPECT_TRUE(host->wait_until_no_live_stream(2s, 1));
  // The late worker built its stream and dropped it without playing.
  auto streams = host->streams();
  // One stream also shows that the timeout did not set off a second build with the default buffer
  // size.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_FALSE(streams[0].alive);
}

}  // namespace
}  // namespace audio_device
