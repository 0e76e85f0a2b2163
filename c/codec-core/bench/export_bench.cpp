// Five minutes of stereo at 48 kHz written as 24-bit FLAC with TPDF dither (and, for
// comparison, as a 24-bit WAV), into a sink that only counts, so the figures are the
// encoders' own. Items are frames.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/export_writers.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = std::size_t{kRate} * 300;

class CountingSink final : public codec::SeekableSink {
 public:
  std::expected<void, codec::SinkError> write(std::span<const std::uint8_t> bytes) override {
    position_ += bytes.size();
    end_ = std::max(end_, position_);
    return {};
  }
  std::expected<void, codec::SinkError> seek(std::uint64_t offset) override {
    position_ = offset;
    return {};
  }
  std::uint64_t position() const noexcept override { return position_; }
  std::expected<void, codec::SinkError> flush() override { return {}; }
  std::uint64_t end() const noexcept { return end_; }

 private:
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
};

// Two detuned tones over noise from a fixed generator.
const pcm::AudioBuffer& song() {
  static const pcm::AudioBuffer buffer = [] {
    std::vector<float> s(kFrames * 2);
    std::uint64_t state = 1;
    for (std::size_t i = 0; i < kFrames; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const float noise =
          static_cast<float>(static_cast<std::int64_t>(state >> 11) % 2001 - 1000) * 1e-4f;
      const double t = static_cast<double>(i) / kRate;
      s[2 * i] = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 220.0 * t)) + noise;
      s[2 * i + 1] =
          static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 331.0 * t)) - noise;
    }
    return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(s), kRate);
  }();
  return buffer;
}

void BM_Flac24Bit5MinStereo(benchmark::State& state) {
  const pcm::CancelToken token;
  (void)song();  // made before the timing
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    if (!codec::encode_flac(sink, song(), 24, codec::Dither::tpdf(42), token))
      state.SkipWithError("encoding failed");
    bytes = sink.end();
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_Wav24Bit5MinStereo(benchmark::State& state) {
  const pcm::CancelToken token;
  (void)song();
  for (auto _ : state) {
    CountingSink sink;
    if (!codec::write_wav(sink, song(), codec::WavSampleFormat::Int24, codec::Dither::tpdf(42),
                          token))
      state.SkipWithError("writing failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

BENCHMARK(BM_Flac24Bit5MinStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav24Bit5MinStereo)->Unit(benchmark::kMillisecond);

}  // namespace
