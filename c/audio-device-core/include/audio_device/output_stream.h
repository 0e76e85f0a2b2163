#pragma once
// Starting the audio output: a thread "audio-core output worker" opens the
// device, chooses format and buffer size, calls the renderer factory at the
// stream's rate, builds and plays the stream and then owns it until the
// caller drops the OutputHandle. The caller waits at most 5 seconds.

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_device/callback_buffer.h"
#include "audio_device/device_backend.h"
#include "audio_device/track_preparation.h"
#include "playback/pitch_cell.h"
#include "playback/playback_error.h"

namespace audio_device {

struct OutputRequest {
  std::optional<std::string> device_name;              // none: the default output device
  std::optional<std::uint32_t> preferred_sample_rate;  // none: the device's default rate
  std::uint32_t buffer_frames = 0;                     // 0: 512
  bool raise_priority = false;                         // on the first callback
};

struct OutputStreamInfo {
  std::string device_label;
  std::uint32_t sample_rate = 0;
  std::uint32_t buffer_frames = 0;  // also the render block size
  std::uint16_t channels = 1;       // at least 1
  friend bool operator==(const OutputStreamInfo&, const OutputStreamInfo&) = default;
};

// Written by the error callback: 0 no error, 1 device unavailable, 2 other error.
class StreamStatus {
 public:
  static constexpr std::uint8_t kOk = 0, kDeviceUnavailable = 1, kStreamError = 2;
  std::uint8_t load() const noexcept { return status_.load(std::memory_order_relaxed); }
  void store(std::uint8_t v) noexcept { status_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint8_t> status_{kOk};
};

// The control handles the renderer factory leaves for the caller.
struct RendererHandles {
  std::shared_ptr<playback::PitchCell> pitch;  // the pitch-shift control
  std::size_t playable_tracks = 0;
  std::any controls;  // the factory's own handles (see studio_output.h)
};

// Mutex-guarded cell: written once by the factory, emptied once by start_output.
struct RendererResultSlot {
  std::mutex mutex;
  std::optional<std::expected<RendererHandles, playback::PlaybackError>> result;
};

class StartupChannel;

// The factory's way to tell the waiting caller that start-up is progressing.
class StartupNotifier {
 public:
  explicit StartupNotifier(std::shared_ptr<StartupChannel> channel)
      : channel_(std::move(channel)) {}
  // Fails with Stream "output startup is no longer being awaited" when the
  // caller has stopped waiting. [worker]
  std::expected<void, playback::PlaybackError> notify();

 private:
  std::shared_ptr<StartupChannel> channel_;
};

// Called once on the output worker with the tracks and the stream's info;
// stores its handles in the slot and returns the renderer. [worker]
using RendererFactory =
    std::function<std::expected<std::unique_ptr<BlockRenderer>, playback::PlaybackError>(
        std::vector<PlaybackSource> tracks, const OutputStreamInfo& info, StartupNotifier& notifier,
        RendererResultSlot& slot)>;

class StopSignal;

// The running output; dropping it stops and drops the stream (on the worker).
class OutputHandle {
 public:
  OutputHandle(OutputStreamInfo info, std::shared_ptr<StopSignal> stop,
               std::shared_ptr<StreamStatus> status, RendererHandles handles, std::thread worker);
  OutputHandle(OutputHandle&&) noexcept;
  OutputHandle& operator=(OutputHandle&&) noexcept;
  ~OutputHandle();

  const OutputStreamInfo& info() const noexcept { return info_; }
  const StreamStatus& status() const noexcept { return *status_; }
  const RendererHandles& handles() const noexcept { return handles_; }
  RendererHandles& handles() noexcept { return handles_; }
  // Stops the stream and waits for the worker to drop it. [ui thread]
  void stop();

 private:
  OutputStreamInfo info_;
  std::shared_ptr<StopSignal> stop_;
  std::shared_ptr<StreamStatus> status_;
  RendererHandles handles_;
  std::thread worker_;
};

inline constexpr std::chrono::milliseconds kStartTimeout{5000};

// Starts the output; blocks for at most `timeout` (5 s; tests shorten it). [ui thread]
std::expected<OutputHandle, playback::PlaybackError> start_output(
    std::shared_ptr<DeviceHost> host, const OutputRequest& request,
    std::vector<PlaybackSource> tracks, RendererFactory factory,
    std::chrono::milliseconds timeout = kStartTimeout);

}  // namespace audio_device
