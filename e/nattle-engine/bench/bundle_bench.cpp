// Saving and opening a ten-minute 48 kHz stereo project with a reference: bytes of
// audio per second through the bundle writer (hash and copy) and the reader (the
// verified copy into a sample sink). Peak memory should stay near the audio itself
// plus the 64 KiB copy buffers.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "nattle/infra/sample_stream.h"
#include "nattle/model/project_documents.h"
#include "project/bundle/bundle_reader.h"
#include "project/bundle/bundle_writer.h"
#include "testing/temp_dir.h"

namespace {

using namespace nattle;
namespace bundle = project::bundle;

// Times writing and reading back one bundle that holds two large float tracks of deterministic
// noise. Both benchmarks build the bundle through save(), so the entry names given there must
// match the ones the open benchmark asks for. Noise generation, and for opening also the save,
// happen before the timed loop. Each track is 48000 * 600 * 2 = 57,600,000 floats, or 230,400,000
// bytes.
constexpr std::size_t kSamples = 48000u * 600u * 2u;

std::shared_ptr<const std::vector<float>> noise(std::uint32_t seed) {
  // The 32-bit state wraps on overflow by design. Its top 24 bits fit a float exactly, and
  // dividing by 2^24 and subtracting 0.5 gives values in [-0.5, 0.5).
  auto v = std::make_shared<std::vector<float>>(kSamples);
  std::uint32_t x = seed;
  for (float& s : *v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
  }
  return v;
}

// Builds fresh readers on each call because they are moved into the writer; the sample buffers are
// shared, so repeated saves do not regenerate them.
std::expected<std::filesystem::path, bundle::BundleError> save(
    const std::filesystem::path& target, const std::shared_ptr<const std::vector<float>>& source,
    const std::shared_ptr<const std::vector<float>>& reference) {
  std::vector<bundle::AssetSource> assets;
  assets.push_back({"audio/source.f32", "source.f32", "audio/x-interleaved-stereo-f32le",
                    std::make_unique<SampleReader>(source, nullptr, 0, 4)});
  assets.push_back({"audio/reference.f32", "reference.f32", "audio/x-interleaved-stereo-f32le",
                    std::make_unique<SampleReader>(reference, nullptr, 1, 4)});
  ProjectDocument doc;
  doc.product = std::string(kProductId);
  doc.source = {"source.wav", 48000, kSamples / 2};
  doc.reference = bundle::Audio{"reference.wav", 48000, kSamples / 2};
  doc.program = initial_program();
  return bundle::write_bundle(
      project_bundle_spec(), target, [&] { return encode_project_document(doc); },
      std::move(assets));
}

void BM_SaveProjectBundle(benchmark::State& state) {
  testing_support::TempDir dir;
  const auto source = noise(1);
  const auto reference = noise(2);
  for (auto _ : state) {
    auto path = save(dir / "bench", source, reference);
    if (!path) state.SkipWithError(path.error().message().c_str());
  }
  // Two tracks of four-byte samples make 460,800,000 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * 2 * kSamples * 4);
}
BENCHMARK(BM_SaveProjectBundle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenProjectBundle(benchmark::State& state) {
  testing_support::TempDir dir;
  // The noise buffers are temporaries, so this function no longer holds them once the save
  // returns.
  auto path = save(dir / "bench", noise(1), noise(2));
  if (!path) {
    state.SkipWithError(path.error().message().c_str());
    return;
  }
  const auto spec = project_bundle_spec();
  for (auto _ : state) {
    auto read = bundle::read_bundle(spec, *path);
    if (!read) {
      state.SkipWithError(read.error().message().c_str());
      break;
    }
    for (const char* entry : {"audio/source.f32", "audio/reference.f32"}) {
      // Each entry gets its own sink for a full track, because finish() consumes it.
      SampleSink sink(kSamples, nullptr);
      auto copied = bundle::read_bundle_asset(
          spec, *path, read->manifest, entry,
          [&](std::span<const std::byte> piece) { return sink.write(piece); });
      if (!copied) state.SkipWithError(copied.error().message().c_str());
      benchmark::DoNotOptimize(std::move(sink).finish(48000));
    }
  }
  state.SetBytesProcessed(state.iterations() * 2 * kSamples * 4);
}
BENCHMARK(BM_OpenProjectBundle)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
