/*
 * Decodes a whole asset in memory at open, then hands the interleaved samples out block by block,
 * with next_frame_ as the only moving state.
 */
#include "ludmark/service/asset_source.h"

#include <algorithm>

#include "codec/decode.h"

namespace ludmark {

std::expected<AssetSource, EngineError> AssetSource::open(std::span<const std::uint8_t> bytes,
                                                          const EngineConfig& config,
                                                          std::string name) {
  auto decoded = codec::decode_audio_bytes(bytes, config.decode_limits());
  if (!decoded) return std::unexpected(EngineError(decoded.error()));
  // A capacity of 0 becomes 1, since a zero block would make next_block return empty packets
  // forever without advancing.
  const std::uint64_t block = std::max<std::uint64_t>(config.packet_capacity, 1);
  return AssetSource(pcm::AudioBuffer::into_interleaved(std::move(*decoded)), block,
                     std::move(name));
}

SourceFormat AssetSource::info() const {
  SourceFormat f;
  f.channels = audio_.channels();
  f.sample_rate = audio_.sample_rate;
  f.name = name_;
  f.stated_frames = audio_.frames();
  return f;
}

std::expected<std::optional<SourcePacket>, EngineError> AssetSource::next_block() {
  const std::uint64_t frames = audio_.frames();
  if (next_frame_ >= frames) return std::optional<SourcePacket>();
  // The last block may be short: 10 frames in blocks of 4 give 4, 4 and 2.
  const std::uint64_t count = std::min(block_frames_, frames - next_frame_);
  const std::uint64_t channels = audio_.channels();
  SourcePacket packet;
  // The packet views audio_ without copying, so it must not outlive this source.
  packet.samples =
      std::span<const float>(audio_.samples).subspan(next_frame_ * channels, count * channels);
  packet.first_frame = next_frame_;
  next_frame_ += count;
  return std::optional<SourcePacket>(packet);
}

}  // namespace ludmark
