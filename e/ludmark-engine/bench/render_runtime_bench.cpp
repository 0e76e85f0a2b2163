// The result cache at its 256-entry ceiling (a lookup scans every key; an insert
// evicts one entry), and decoding a three-minute stereo WAV asset through the
// runtime: a cache hit and a miss (the file verified twice and decoded). Its
// 69,120,000 bytes of PCM exceed the decode slot of the default 256 MiB budget
// (67,108,864 bytes), so the runtime is given twice the default.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/infra/project/asset_links.h"
#include "testing/temp_dir.h"

namespace {

pcm::CacheKey key(std::uint32_t n) {
  pcm::CacheKey k{};
  for (int i = 0; i < 4; ++i) k[31 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return k;
}

void BM_CacheGetAt256(benchmark::State& state) {
  pcm::ResultCache<int> cache(UINT64_MAX);
  for (std::uint32_t n = 0; n < 256; ++n) cache.insert(key(n), std::make_shared<const int>(1), 1);
  for (auto _ : state) {
    // The most recently used key sits at the back: the longest scan.
    benchmark::DoNotOptimize(cache.get(key(255)));
  }
}
BENCHMARK(BM_CacheGetAt256);

void BM_CacheInsertAt256(benchmark::State& state) {
  pcm::ResultCache<int> cache(UINT64_MAX);
  std::uint32_t n = 0;
  for (; n < 256; ++n) cache.insert(key(n), std::make_shared<const int>(1), 1);
  auto value = std::make_shared<const int>(1);
  for (auto _ : state) cache.insert(key(n++), value, 1);
}
BENCHMARK(BM_CacheInsertAt256);

struct Take {
  testing_support::TempDir dir;
  ludmark::Project project;
  std::shared_ptr<ludmark::RenderRuntime> runtime;
  pcm::CancelToken cancel;
  bool ok = false;

  static ludmark::EngineConfig config() {
    ludmark::EngineConfig c;
    c.cache_budget *= 2;
    return c;
  }

  Take() {
    const ludmark::EngineConfig config = Take::config();
    constexpr std::size_t kFrames = 48000 * 180;
    std::vector<float> samples(kFrames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    const auto file = dir / "take.wav";
    auto wav = codec::WavWriter::create(file, {2, 48000, 32, true});
    if (!wav ||
        !wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                          samples.size() * sizeof(float)) ||
        !wav->finalize())
      return;
    auto asset = ludmark::import_audio_asset(file, config.byte_ceiling, config.decode_limits(),
                                             config.packet_capacity, cancel);
    auto built = ludmark::RenderRuntime::create(config);
    if (!asset || !built) return;
    project = *ludmark::Project::create("bench", 48000);
    project.assets.push_back(*asset);
    runtime = *built;
    ok = true;
  }
};

void BM_DecodeAssetHit(benchmark::State& state) {
  Take take;
  if (!take.ok) return state.SkipWithError("cannot make the take");
  auto first =
      ludmark::decode_asset(*take.runtime, take.project, take.project.assets[0], take.cancel);
  if (!first) return state.SkipWithError(first.error().text().c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ludmark::decode_asset(*take.runtime, take.project, take.project.assets[0], take.cancel));
}
BENCHMARK(BM_DecodeAssetHit);

void BM_DecodeAssetMiss(benchmark::State& state) {
  Take take;
  if (!take.ok) return state.SkipWithError("cannot make the take");
  for (auto _ : state) {
    // A fresh runtime each time: nothing cached.
    state.PauseTiming();
    take.runtime = *ludmark::RenderRuntime::create(Take::config());
    state.ResumeTiming();
    auto decoded =
        ludmark::decode_asset(*take.runtime, take.project, take.project.assets[0], take.cancel);
    if (!decoded) return state.SkipWithError(decoded.error().text().c_str());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeAssetMiss)->Unit(benchmark::kMillisecond);

}  // namespace
