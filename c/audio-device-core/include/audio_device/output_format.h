#pragma once
// Choosing the device, the format it runs at and the buffer size. All on the
// output worker thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "audio_device/audio_device_error.h"
#include "audio_device/device_backend.h"

namespace audio_device {

// What a device offers (read from the library).
using OutputFormat = DeviceConfig;

inline constexpr std::uint32_t kDefaultBufferFrames = 512;
inline constexpr std::uint32_t kMinBufferFrames = 16;
inline constexpr std::uint32_t kMaxBufferFrames = 16384;

// No name: the host's default output device. A name: the first output device
// whose name equals it byte for byte; the error lists up to 8 names seen. [worker]
std::expected<std::unique_ptr<OutputDevice>, AudioDeviceError> find_output_device(
    DeviceHost& host, const std::optional<std::string>& name);

// The default configuration, or the preferred rate with the first range that
// covers it (same channels and format preferred). [worker]
std::expected<OutputFormat, AudioDeviceError> output_format(
    const OutputDevice& device, std::optional<std::uint32_t> preferred_rate);

// 0 gives 512, else 16..16384, then into the device's range when it reports one.
std::uint32_t choose_buffer_frames(std::uint32_t requested,
                                   const std::optional<BufferSizeRange>& range) noexcept;

}  // namespace audio_device
