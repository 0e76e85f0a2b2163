#pragma once
// Reading a stored asset back from its encoded bytes: the bytes are decoded under
// the engine's decode limits (its byte ceiling, mono or stereo, its duration
// limit, 8000..=192000 Hz) and handed out in blocks of the configured packet
// capacity, as a source stream the drains can read. The decoder reads whole
// files held in memory, so the blocks come from one decoded buffer. [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/service/source_import.h"
#include "pcm/audio_buffer.h"

namespace ludmark {

class AssetSource final : public PcmSourceStream {
 public:
  // The decoder's failure as Codec.
  static std::expected<AssetSource, EngineError> open(std::span<const std::uint8_t> bytes,
                                                      const EngineConfig& config,
                                                      std::string name = {});

  // The stream's channels, rate and frame count.
  SourceFormat info() const;
  // The next block of at most the packet capacity, none at the end.
  std::expected<std::optional<SourcePacket>, EngineError> next_block();

  SourceFormat format() const override { return info(); }
  std::expected<std::optional<SourcePacket>, EngineError> next_packet() override {
    return next_block();
  }

 private:
  AssetSource(pcm::AudioBuffer audio, std::uint64_t block_frames, std::string name)
      : audio_(std::move(audio)), block_frames_(block_frames), name_(std::move(name)) {}
  pcm::AudioBuffer audio_;  // interleaved
  std::uint64_t block_frames_;
  std::string name_;
  std::uint64_t next_frame_ = 0;
};

}  // namespace ludmark
