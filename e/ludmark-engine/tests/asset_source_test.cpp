// Stored asset bytes read back as a source stream.
#include "ludmark/service/asset_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codec/export_writers.h"
#include "codec/seekable_sink.h"

namespace ludmark {
namespace {

// The encoded file in memory.
class MemorySink final : public codec::SeekableSink {
 public:
  // Holds everything written so far and is copied out once the writer has finished.
  std::vector<std::uint8_t> bytes;
  std::expected<void, codec::SinkError> write(std::span<const std::uint8_t> data) override {
    // Grows only when a write passes the end, so seeking back and writing again replaces bytes in
    // place and keeps what follows them.
    if (pos_ + data.size() > bytes.size()) bytes.resize(pos_ + data.size());
    std::memcpy(bytes.data() + pos_, data.data(), data.size());
    pos_ += data.size();
    return {};
  }
  std::expected<void, codec::SinkError> seek(std::uint64_t offset) override {
    // An offset past the end is accepted; the next write fills the gap with zeros through resize.
    pos_ = offset;
    return {};
  }
  std::uint64_t position() const noexcept override { return pos_; }
  std::expected<void, codec::SinkError> flush() override { return {}; }

 private:
  std::uint64_t pos_ = 0;
};

std::vector<std::uint8_t> wav_of(const pcm::AudioBuffer& audio) {
  MemorySink sink;
  pcm::CancelToken token;
  auto done =
      codec::write_wav(sink, audio, codec::WavSampleFormat::Float32, codec::Dither::none(), token);
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(done);
  return sink.bytes;
}

TEST(AssetSource, ServesTheDecodedAssetInBlocksTheDrainsAccept) {
  std::vector<float> s;
  for (int i = 0; i < 2 * 1000; ++i) s.push_back(static_cast<float>(std::sin(0.01 * i)) * 0.5f);
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), s, 44100);
  EngineConfig config;
  // Counted in frames: a stereo block holds at most 300 * 2 = 600 samples.
  config.packet_capacity = 300;
  auto source = AssetSource::open(wav_of(stereo), config, "take.wav");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->info().channels, 2u);
  EXPECT_EQ(source->info().sample_rate, 44100u);
  EXPECT_EQ(source->info().stated_frames, 1000u);

  std::vector<std::uint64_t> firsts;
  // A second source is opened because reading blocks uses up the stream, and the first is still
  // needed whole for the import below.
  AssetSource blocks = *AssetSource::open(wav_of(stereo), config);
  while (auto b = blocks.next_block()) {
    // An empty optional marks the end, while an error ends the loop condition itself and would
    // leave the list below short.
    if (!*b) break;
    firsts.push_back((*b)->first_frame);
    EXPECT_LE((*b)->samples.size(), 600u);
  }
  // 1000 frames make three full blocks and a last one of 100 frames.
  EXPECT_EQ(firsts, (std::vector<std::uint64_t>{0, 300, 600, 900}));

  pcm::CancelToken token;
  auto imported = import_source(*source, 1u << 20, token);
  ASSERT_TRUE(imported) << imported.error();
  // Exact equality is possible because the file stores 32-bit floats without dither.
  EXPECT_EQ(imported->audio, stereo);
  EXPECT_EQ(imported->format.name, "take.wav");
}

TEST(AssetSource, TheDecodersRefusalsAreCodecErrors) {
  EngineConfig config;
  auto empty = AssetSource::open({}, config);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind(), EngineError::Kind::Codec);

  // The WAV is well formed, so what is refused here is its rate and not damaged bytes.
  const pcm::AudioBuffer slow(pcm::ChannelLayout::mono(), std::vector<float>(30, 0.1f), 7999);
  auto refused = AssetSource::open(wav_of(slow), config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Codec);
}

}  // namespace
}  // namespace ludmark
