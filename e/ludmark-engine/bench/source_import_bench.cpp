// Importing ten minutes of 48 kHz stereo from a stream of 4096-frame packets.

#include <benchmark/benchmark.h>

#include <vector>

#include "ludmark/service/source_import.h"

namespace {

// Every packet is a view of the same buffer of 0.25 samples, so the stream costs little beside the
// import being timed. It is read once, as frames_ only grows, and a packet must not outlive the
// stream that owns its samples.
class RepeatingStream final : public ludmark::PcmSourceStream {
 public:
  RepeatingStream(std::uint64_t total_frames) : total_(total_frames), packet_(2 * 4096, 0.25f) {}
  ludmark::SourceFormat format() const override { return {2, 48000, "bench", total_}; }
  std::expected<std::optional<ludmark::SourcePacket>, ludmark::EngineError> next_packet() override {
    if (frames_ >= total_) return std::optional<ludmark::SourcePacket>();
    // The last packet is cut to what is left: 28,800,000 frames give 7031 full packets and one of
    // 1024.
    const std::uint64_t n = std::min<std::uint64_t>(4096, total_ - frames_);
    ludmark::SourcePacket p{std::span<const float>(packet_).first(2 * n), frames_};
    frames_ += n;
    return std::optional<ludmark::SourcePacket>(p);
  }

 private:
  std::uint64_t total_;
  std::uint64_t frames_ = 0;
  std::vector<float> packet_;
};

void BM_ImportTenMinutesStereo(benchmark::State& state) {
  const std::uint64_t frames = 48000ull * 600;
  pcm::CancelToken token;
  for (auto _ : state) {
    RepeatingStream stream(frames);
    // The size passed is exactly the take as stereo 32-bit floats, 230,400,000 bytes.
    auto imported = ludmark::import_source(stream, frames * 2 * 4, token);
    if (!imported) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * 2 * 4));
}
BENCHMARK(BM_ImportTenMinutesStereo)->Unit(benchmark::kMillisecond);

}  // namespace
