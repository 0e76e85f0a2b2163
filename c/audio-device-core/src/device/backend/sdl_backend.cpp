#include "audio_device/sdl_backend.h"

#include <SDL2/SDL.h>
#include <fmt/core.h>

#include <algorithm>

namespace audio_device {

namespace {

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e && *e ? std::string(e) : std::string("unknown SDL error");
}

// Keeps SDL's audio subsystem up while anything made from the host lives.
struct SdlAudio {
  SdlAudio() = default;
  ~SdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

std::optional<SampleFormat> from_sdl(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S8:
      return SampleFormat::I8;
    case AUDIO_U8:
      return SampleFormat::U8;
    case AUDIO_S16SYS:
      return SampleFormat::I16;
    case AUDIO_U16SYS:
      return SampleFormat::U16;
    case AUDIO_S32SYS:
      return SampleFormat::I32;
    case AUDIO_F32SYS:
      return SampleFormat::F32;
    default:
      return std::nullopt;
  }
}

std::optional<SDL_AudioFormat> to_sdl(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8:
      return AUDIO_S8;
    case SampleFormat::U8:
      return AUDIO_U8;
    case SampleFormat::I16:
      return AUDIO_S16SYS;
    case SampleFormat::U16:
      return AUDIO_U16SYS;
    case SampleFormat::I32:
      return AUDIO_S32SYS;
    case SampleFormat::F32:
      return AUDIO_F32SYS;
    default:
      return std::nullopt;
  }
}

// The documented fallback where a driver reports no preferred format.
constexpr DeviceConfig kFallbackConfig{48000, 2, SampleFormat::F32, std::nullopt};

// SDL's buffer is all the device queues (PulseAudio's target length is one SDL
// buffer), so an audio thread that a busy machine holds up for longer than one
// render block leaves the device without samples: it plays silence. The stream
// asks SDL for eight blocks at a time (85 ms at 512 frames and 48 kHz: four still
// dropped blocks under a load of 40 on 15 cores), which the callback renders block
// by block.
constexpr std::uint32_t kQueuedBlocks = 8;
constexpr std::uint32_t kLargestSdlBuffer = 32768;  // frames; SDL counts them in 16 bits

class SdlStream final : public OutputStream {
 public:
  SdlStream(std::shared_ptr<SdlAudio> audio, DataCallback data, ErrorCallback error,
            std::size_t bytes_per_sample)
      : audio_(std::move(audio)),
        data_(std::move(data)),
        error_(std::move(error)),
        bytes_per_sample_(bytes_per_sample) {}
  ~SdlStream() override {
    // Waits for a running callback to return.
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }

  std::expected<void, std::string> open(const char* device_name, const SDL_AudioSpec& desired) {
    SDL_AudioSpec want = desired;
    want.callback = &SdlStream::trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(device_name, 0, &want, &have, 0);
    if (id_ == 0) return std::unexpected(sdl_error());
    return {};
  }

  std::expected<void, std::string> play() override {
    SDL_PauseAudioDevice(id_, 0);
    if (SDL_GetAudioDeviceStatus(id_) != SDL_AUDIO_PLAYING) return std::unexpected(sdl_error());
    return {};
  }

 private:
  // [audio thread]
  static void trampoline(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlStream*>(user);
    const std::size_t samples =
        len > 0 ? static_cast<std::size_t>(len) / self->bytes_per_sample_ : 0;
    self->data_(DeviceBuffer{stream, samples}, CallbackInfo{});
  }

  std::shared_ptr<SdlAudio> audio_;
  DataCallback data_;
  ErrorCallback error_;
  std::size_t bytes_per_sample_;
  SDL_AudioDeviceID id_ = 0;
};

class SdlDevice final : public OutputDevice {
 public:
  // index < 0: the default device (opened with a null name).
  SdlDevice(std::shared_ptr<SdlAudio> audio, int index, std::optional<std::string> name)
      : audio_(std::move(audio)), index_(index), name_(std::move(name)) {}

  std::expected<std::string, std::string> name() const override {
    if (name_) return *name_;
    if (index_ < 0) {
      char* n = nullptr;
      SDL_AudioSpec spec{};
      if (SDL_GetDefaultAudioInfo(&n, &spec, 0) == 0 && n) {
        std::string s(n);
        SDL_free(n);
        return s;
      }
    }
    return std::unexpected(sdl_error());
  }

  std::expected<DeviceConfig, std::string> default_output_config() const override {
    SDL_AudioSpec spec{};
    bool known = false;
    if (index_ < 0) {
      char* n = nullptr;
      known = SDL_GetDefaultAudioInfo(&n, &spec, 0) == 0;
      if (n) SDL_free(n);
    } else {
      known = SDL_GetAudioDeviceSpec(index_, 0, &spec) == 0;
    }
    DeviceConfig config = kFallbackConfig;
    if (known) {
      if (spec.freq > 0) config.sample_rate = static_cast<std::uint32_t>(spec.freq);
      if (spec.channels > 0) config.channels = spec.channels;
      if (auto f = from_sdl(spec.format)) config.format = *f;
    }
    return config;
  }

  // SDL converts to whatever the stream asks for, so every SDL format at the
  // default channel count covers the whole rate range; the default format first.
  std::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs()
      const override {
    auto config = default_output_config();
    if (!config) return std::unexpected(config.error());
    std::vector<SupportedConfigRange> ranges;
    ranges.push_back({8000, 384000, config->channels, config->format, std::nullopt});
    for (SampleFormat f : {SampleFormat::F32, SampleFormat::I32, SampleFormat::I16,
                           SampleFormat::U16, SampleFormat::I8, SampleFormat::U8})
      if (f != config->format) ranges.push_back({8000, 384000, config->channels, f, std::nullopt});
    return ranges;
  }

  std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
      const StreamConfig& config, SampleFormat format, DataCallback data,
      ErrorCallback error) override {
    auto sdl_format = to_sdl(format);
    if (!sdl_format)
      return std::unexpected(
          fmt::format("SDL audio has no {} sample format", sample_format_name(format)));
    if (config.buffer_frames && *config.buffer_frames > 65535)
      return std::unexpected(fmt::format("SDL audio cannot hold {} frames", *config.buffer_frames));
    SDL_AudioSpec desired{};
    desired.freq = static_cast<int>(config.sample_rate);
    desired.format = *sdl_format;
    desired.channels = static_cast<Uint8>(config.channels);
    const std::uint32_t block = config.buffer_frames.value_or(0);  // 0: SDL's default
    desired.samples =
        static_cast<Uint16>(std::max(block, std::min(block * kQueuedBlocks, kLargestSdlBuffer)));
    auto stream = std::make_unique<SdlStream>(audio_, std::move(data), std::move(error),
                                              sample_bytes(format));
    if (auto opened = stream->open(name_ ? name_->c_str() : nullptr, desired); !opened)
      return std::unexpected(opened.error());
    return stream;
  }

 private:
  std::shared_ptr<SdlAudio> audio_;
  int index_;
  std::optional<std::string> name_;
};

class SdlHost final : public DeviceHost {
 public:
  explicit SdlHost(std::shared_ptr<SdlAudio> audio) : audio_(std::move(audio)) {}

  std::unique_ptr<OutputDevice> default_output_device() override {
    // Every SDL driver can open its default device (a null name).
    return std::make_unique<SdlDevice>(audio_, -1, std::nullopt);
  }

  // SDL keeps its error text per thread and frees it only when asked.
  void thread_done() noexcept override { SDL_TLSCleanup(); }

  std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> output_devices() override {
    const int n = SDL_GetNumAudioDevices(0);
    if (n < 0) return std::unexpected(sdl_error());
    std::vector<std::unique_ptr<OutputDevice>> devices;
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      std::optional<std::string> text;
      if (name) text = name;
      devices.push_back(std::make_unique<SdlDevice>(audio_, i, std::move(text)));
    }
    return devices;
  }

 private:
  std::shared_ptr<SdlAudio> audio_;
};

}  // namespace

std::expected<std::shared_ptr<DeviceHost>, std::string> make_sdl_host() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(sdl_error());
  return std::make_shared<SdlHost>(std::make_shared<SdlAudio>());
}

}  // namespace audio_device
