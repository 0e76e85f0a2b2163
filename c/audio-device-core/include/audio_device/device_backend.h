#pragma once
// The device-backend interface: what the output layer asks of an audio device
// library. A host lists output devices; a device reports its default and
// supported output configurations and builds an output stream with a data
// callback and an error callback. The SDL2 backend (sdl_backend.h) serves real
// output; the scripted fake (fake_backend.h) serves tests.
//
// Library failures travel as the library's own message text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_device/sample_format.h"

namespace audio_device {

// Buffer sizes (frames) a device accepts; both limits as the library reports them.
struct BufferSizeRange {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// One configuration a device runs at; no buffer range means "unknown".
struct DeviceConfig {
  std::uint32_t sample_rate = 48000;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::F32;
  std::optional<BufferSizeRange> buffer_range;
  friend bool operator==(const DeviceConfig&, const DeviceConfig&) = default;
};

// A range of rates (both ends inclusive) at one channel count and format.
struct SupportedConfigRange {
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::F32;
  std::optional<BufferSizeRange> buffer_range;
};

// What a stream is built with; no buffer frames means the device's default.
struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 48000;
  std::optional<std::uint32_t> buffer_frames;
};

// A point on the library's stream clock (any epoch, consistent per stream).
using StreamInstant = std::chrono::nanoseconds;

struct CallbackInfo {
  std::optional<StreamInstant> callback;  // when the callback was invoked
  std::optional<StreamInstant> playback;  // when the buffer's first frame is heard
};

// Interleaved samples in the stream's format; `samples` counts samples, not bytes.
struct DeviceBuffer {
  void* data = nullptr;
  std::size_t samples = 0;
};

struct StreamError {
  enum class Kind : std::uint8_t { DeviceNotAvailable, Backend };
  Kind kind = Kind::Backend;
  std::string message;
};

// [audio thread] Must write every sample of the buffer.
using DataCallback = std::function<void(DeviceBuffer, const CallbackInfo&)>;
// [any thread]: the audio thread or one of the library's
using ErrorCallback = std::function<void(const StreamError&)>;

// A built stream; destroying it stops the device and ends every callback.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual std::expected<void, std::string> play() = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual std::expected<std::string, std::string> name() const = 0;
  virtual std::expected<DeviceConfig, std::string> default_output_config() const = 0;
  virtual std::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs()
      const = 0;
  virtual std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
      const StreamConfig& config, SampleFormat format, DataCallback data, ErrorCallback error) = 0;
};

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  // Null when the host has no default output device.
  virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
  // Devices that offer at least one output configuration, in the library's order.
  virtual std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string>
  output_devices() = 0;
  // Called by a thread that used the host, once it is done with it (the
  // library may keep per-thread state). [any thread]: the thread that used the host
  virtual void thread_done() noexcept {}
};

}  // namespace audio_device
