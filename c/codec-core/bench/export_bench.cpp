// Five minutes of stereo at 48 kHz written as 24-bit FLAC with TPDF dither (and, for
// comparison, as a 24-bit WAV), into a sink that only counts, so the figures are the
// encoders' own. Items are frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codec/export_writers.h"
#include "testing/signals.h"

namespace {

constexpr std::uint32_t kRate = 48000;
// 48000 * 300 = 14,400,000 frames, so the stereo buffer holds 28,800,000 floats, about 115 MB. The
// cast makes the product a size_t.
constexpr std::size_t kFrames = std::size_t{kRate} * 300;

// Stores no bytes, only where they would land. The writers go back to fill in header fields, so
// the cursor and the furthest byte reached are kept apart.
class CountingSink final : public codec::SeekableSink {
 public:
  std::expected<void, codec::SinkError> write(std::span<const std::uint8_t> bytes) override {
    position_ += bytes.size();
    // A rewrite in the header must not shrink the size: after 1000 bytes, seek(4) and a 4-byte
    // write leave position_ at 8 and end_ at 1000.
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

// A tone over noise on each side.
const pcm::AudioBuffer& song() {
  // Built on the first call and then shared by both benchmarks, which therefore encode identical
  // samples.
  static const pcm::AudioBuffer buffer(
      pcm::ChannelLayout::stereo(),
      testing_support::interleave({[] {
                                     auto left = testing_support::sine(220.0, kRate, kFrames, 0.3);
                                     const auto noise = testing_support::noise(kFrames, 1, 0.1);
                                     for (std::size_t i = 0; i < kFrames; ++i) left[i] += noise[i];
                                     return left;
                                   }(),
                                   [] {
                                     auto right = testing_support::sine(331.0, kRate, kFrames, 0.3);
                                     const auto noise = testing_support::noise(kFrames, 2, 0.1);
                                     for (std::size_t i = 0; i < kFrames; ++i) right[i] -= noise[i];
                                     return right;
                                   }()}),
      kRate);
  return buffer;
}

void BM_Flac24Bit5MinStereo(benchmark::State& state) {
  // Never cancelled here; the writers still poll it every 4096 frames, so that cost is part of the
  // time.
  const pcm::CancelToken token;
  (void)song();  // made before the timing
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    // The fixed dither seed makes each iteration produce the same stream, so the size kept from
    // the last one holds for all.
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
    // The data chunk is 14,400,000 * 2 * 3 = 86,400,000 bytes, well within RIFF's 32-bit size
    // fields.
    if (!codec::write_wav(sink, song(), codec::WavSampleFormat::Int24, codec::Dither::tpdf(42),
                          token))
      state.SkipWithError("writing failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

BENCHMARK(BM_Flac24Bit5MinStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav24Bit5MinStereo)->Unit(benchmark::kMillisecond);

}  // namespace
