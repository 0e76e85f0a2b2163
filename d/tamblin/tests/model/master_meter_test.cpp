// The master and output meters of the standalone program through SDL's "disk" audio
// driver: a full-scale tone that plays shows on the levels the views are given.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio_device/sdl_backend.h"
#include "model/app_model_fakes.h"
#include "tamblin/playback_engine.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace tamblin::app {
namespace {

TEST(MasterMeter, AFullScaleTonePlayingRisesAboveMinus20Decibels) {
  testing_support::TempDir dir;
  const auto device_file = dir.path() / "device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", device_file.c_str(), 1);
  testing::ModelRig rig(true, std::make_unique<PlaybackEngine>(&audio_device::make_sdl_host));
  constexpr std::uint32_t kRate = 48000;
  const auto tone = testing_support::sine(440.0, kRate, kRate * 4, 1.0);
  rig.load_audio("/music/tone.wav", std::make_shared<const pcm::AudioBuffer>(
                                        pcm::ChannelLayout::stereo(),
                                        testing_support::interleave({tone, tone}), kRate));
  rig->toggle_play();
  ASSERT_TRUE(rig->session().playerState.playing) << rig->status_message().value_or("");

  // Read once per frame, as the window does, until the meter shows the tone.
  StatusBarModel bar;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    rig->poll_playback();
    bar = rig->status_bar_model();
    if (bar.master_levels[0] > 0.1f && bar.master_levels[1] > 0.1f) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const float minus_20_db = std::pow(10.0f, -20.0f / 20.0f);
  EXPECT_GT(bar.master_levels[0], minus_20_db) << "left peak";
  EXPECT_GT(bar.master_levels[1], minus_20_db) << "right peak";
  EXPECT_GT(bar.master_levels[2], minus_20_db) << "left RMS";
  rig->stop();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
}  // namespace tamblin::app
