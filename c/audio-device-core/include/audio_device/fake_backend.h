#pragma once
// A scripted device backend for tests: devices with any names, rates,
// formats, ranges and failures. Built streams are recorded; a test drives a
// playing stream's data callback itself (acting as the device's audio
// thread) and reads back the bytes the "device" received.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_device/device_backend.h"

namespace audio_device {

struct FakeDeviceScript {
  std::optional<std::string> name;  // none: reading the name fails
  std::expected<DeviceConfig, std::string> default_config = DeviceConfig{};
  std::expected<std::vector<SupportedConfigRange>, std::string> ranges =
      std::vector<SupportedConfigRange>{};
  std::optional<std::string> fixed_buffer_failure;    // a build with a fixed buffer fails
  std::optional<std::string> default_buffer_failure;  // a build with the default buffer fails
  std::optional<std::string> play_failure;
  bool hang_on_build = false;  // the build waits until FakeHost::release_hang
};

struct FakeStreamRecord {
  StreamConfig config;
  SampleFormat format = SampleFormat::F32;
  bool playing = false;
  bool alive = true;
};

class FakeHost final : public DeviceHost, public std::enable_shared_from_this<FakeHost> {
 public:
  std::vector<FakeDeviceScript> devices;
  std::optional<std::size_t> default_index = 0;  // none: no default device
  std::optional<std::string> enumeration_failure;

  std::unique_ptr<OutputDevice> default_output_device() override;
  std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> output_devices() override;

  // Every build attempt, in order (failed ones with alive = false).
  std::vector<FakeStreamRecord> streams() const;
  // Calls the newest live, playing stream's data callback for `samples`
  // samples; returns the bytes written (empty when no stream plays).
  std::vector<std::byte> drive(std::size_t samples, const CallbackInfo& info = {});
  // The same into the caller's buffer; false when no stream plays.
  bool drive_into(DeviceBuffer buffer, const CallbackInfo& info = {});
  // Calls the newest live stream's error callback.
  void raise_error(const StreamError& error);
  // Lets hanging builds go on.
  void release_hang();
  // Waits until at least `min_built` build attempts were made and no built
  // stream is alive (a late worker has dropped its stream).
  bool wait_until_no_live_stream(std::chrono::milliseconds timeout, std::size_t min_built = 0);

 private:
  friend class FakeDevice;
  friend class FakeStream;
  struct Live {
    std::size_t record = 0;
    DataCallback data;
    ErrorCallback error;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FakeStreamRecord> records_;
  std::vector<Live> live_;
  bool hang_released_ = false;
};

}  // namespace audio_device
