/*
 * Picks the device, sample format and buffer length for an output stream. A device comes from the
 * host by exact name or as its default; its own default format is then adjusted to a preferred
 * rate where a supported range allows it. The buffer range found on that path feeds
 * choose_buffer_frames, which turns a requested length into one the device accepts.
 */
#include "audio_device/output_format.h"

#include <algorithm>
#include <vector>

namespace audio_device {

std::expected<std::unique_ptr<OutputDevice>, AudioDeviceError> find_output_device(
    DeviceHost& host, const std::optional<std::string>& name) {
  if (!name) {
    auto device = host.default_output_device();
    if (!device)
      return std::unexpected(AudioDeviceError::device("no default output device available"));
    return device;
  }
  auto devices = host.output_devices();
  if (!devices)
    return std::unexpected(
        AudioDeviceError::device("could not enumerate output devices: " + devices.error()));
  std::vector<std::string> kept;
  for (auto& device : *devices) {
    auto device_name = device->name();
    // A device whose name can't be read is skipped, so one bad entry doesn't fail the search.
    if (!device_name) continue;
    if (*device_name == *name) return std::move(device);
    // At most eight names are kept, which bounds the length of the error text.
    if (kept.size() < 8) kept.push_back(std::move(*device_name));
  }
  std::string text = "output device not found: " + *name;
  if (!kept.empty()) {
    text += "; available output devices: ";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) text += ", ";
      text += kept[i];
    }
  }
  return std::unexpected(AudioDeviceError::device(std::move(text)));
}

std::expected<OutputFormat, AudioDeviceError> output_format(
    const OutputDevice& device, std::optional<std::uint32_t> preferred_rate) {
  auto config = device.default_output_config();
  if (!config)
    return std::unexpected(
        AudioDeviceError::device("could not read the default output format: " + config.error()));
  if (!preferred_rate || *preferred_rate == config->sample_rate) return *config;
  auto ranges = device.supported_output_configs();
  // A preferred rate is only a wish: if the ranges can't be read or none covers it, the default
  // format is used and no error is returned.
  if (!ranges) return *config;
  const std::uint32_t rate = *preferred_rate;
  const SupportedConfigRange* first_cover = nullptr;
  for (const auto& range : *ranges) {
    if (range.min_rate > rate || rate > range.max_rate) continue;
    if (range.channels == config->channels && range.format == config->format)
      return OutputFormat{rate, config->channels, config->format, range.buffer_range};
    // Second choice: the first range that covers the rate but differs in channels or sample
    // format. The loop goes on, since a later range may match both.
    if (!first_cover) first_cover = &range;
  }
  if (first_cover)
    return OutputFormat{rate, first_cover->channels, first_cover->format,
                        first_cover->buffer_range};
  return *config;
}

std::uint32_t choose_buffer_frames(std::uint32_t requested,
                                   const std::optional<BufferSizeRange>& range) noexcept {
  std::uint32_t frames = requested == 0 ? kDefaultBufferFrames
                                        : std::clamp(requested, kMinBufferFrames, kMaxBufferFrames);
  if (range) {
    // Limits given in reverse still work, and std::clamp needs lo <= hi: {1024, 256} gives lo 256
    // and hi 1024. A range of {0, 0} is ignored, and {0, 512} gives lo 1, so the result can't
    // become zero here.
    const std::uint32_t hi = std::max(range->min, range->max);
    if (hi > 0) {
      const std::uint32_t lo = std::max(std::min(range->min, range->max), std::uint32_t{1});
      frames = std::clamp(frames, lo, hi);
    }
  }
  return frames;
}

}  // namespace audio_device
