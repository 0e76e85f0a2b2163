// One render runtime shared by several workers at once: each decodes project assets
// through the runtime's decode cache, which is too small for them all, so entries
// are inserted, served and evicted while the others read. Run under the thread
// sanitizer, where a race on the cache or the opener shows.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/infra/project/asset_links.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ludmark::EngineConfig;
using ludmark::EngineError;
using ludmark::RenderRuntime;

class CountingOpener final : public ludmark::MediaOpener {
 public:
  mutable std::atomic<int> opens{0};
  std::expected<codec::StreamingDecoder, EngineError> open(
      const fs::path& path, const RenderRuntime& runtime) const override {
    opens.fetch_add(1, std::memory_order_relaxed);
    return ludmark::default_media_opener()->open(path, runtime);
  }
};

constexpr int kAssets = 4;
constexpr int kThreads = 4;
constexpr int kRounds = 12;

// Asset k: 4800 + 96 k stereo frames, every sample k + 1 quarters of a sine, so a
// buffer served for the wrong asset shows in its length and in its samples.
std::uint64_t frames_of(int k) {
  return 4800 + 96 * static_cast<std::uint64_t>(k);
}
float sample_of(int k, std::size_t i) {
  return 0.05f * static_cast<float>(k + 1) * std::sin(0.01f * static_cast<float>(i));
}

TEST(RenderRuntimeThreads, WorkersDecodeCacheAndEvictThroughOneRuntime) {
  testing_support::TempDir dir;
  auto opener = std::make_shared<CountingOpener>();
  EngineConfig config;
  // The decode slot (a quarter of the total) holds two of the four assets.
  config.cache_budget = 4 * 2 * 2 * 4 * frames_of(kAssets - 1);
  auto runtime = RenderRuntime::build(config, opener);
  ASSERT_TRUE(runtime) << runtime.error().text();
  ludmark::Project project = *ludmark::Project::create("song", 48000);
  pcm::CancelToken cancel;
  for (int k = 0; k < kAssets; ++k) {
    const fs::path file = dir / ("take-" + std::to_string(k) + ".wav");
    std::vector<float> samples(frames_of(k) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = sample_of(k, i);
    auto wav = codec::WavWriter::create(file, {2, 48000, 32, true});
    ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                 samples.size() * sizeof(float)));
    ASSERT_TRUE(wav->finalize());
    auto asset = ludmark::import_audio_asset(file, config.byte_ceiling, config.decode_limits(),
                                             config.packet_capacity, cancel);
    ASSERT_TRUE(asset);
    project.assets.push_back(*asset);
  }
  ASSERT_LT((*runtime)->decoded.budget_bytes(), 3 * 2 * 4 * frames_of(0));

  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int k = (t + round) % kAssets;
        auto decoded = ludmark::decode_asset(**runtime, project, project.assets[k], cancel);
        if (!decoded) {
          failed.fetch_add(1, std::memory_order_relaxed);
          continue;
        }
        const pcm::AudioBuffer& pcm = **decoded;
        const std::size_t last = pcm.samples.size() - 1;
        if (pcm.frames() != frames_of(k) || pcm.samples[7] != sample_of(k, 7) ||
            pcm.samples[last] != sample_of(k, last))
          wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& w : workers) w.join();

  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  // Evictions made the workers decode some assets again, and the slot kept within
  // its budget.
  EXPECT_GT(opener->opens.load(), kAssets);
  EXPECT_LE((*runtime)->decoded.size(), 2u);
  EXPECT_LE((*runtime)->decoded.used_bytes(), (*runtime)->decoded.budget_bytes());
}

}  // namespace
