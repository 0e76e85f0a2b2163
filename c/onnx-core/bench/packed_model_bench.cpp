// Unpacking throughput of a packed model: zstd decoding, byte-plane unshuffle
// and SHA-256 verification of a 64 MiB model of float weights (stride 4).

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "onnx/packed_model.h"

namespace {

std::vector<std::byte> make_container(std::size_t model_bytes) {
  // Weight-like data: smooth values with noise in the low mantissa bits.
  std::vector<std::byte> model(model_bytes);
  // A fixed start value makes the bytes the same on each run. The shift keeps 12 bits, so the
  // noise stays under 4.1e-6 against an amplitude of 0.05.
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i + 4 <= model_bytes; i += 4) {
    noise = noise * 1664525u + 1013904223u;
    const float w = 0.05f * std::sin(float(i) * 1e-4f) + float(noise >> 20) * 1e-9f;
    std::memcpy(&model[i], &w, 4);
  }
  std::vector<std::byte> shuffled(model_bytes);
  onnx::shuffle_byte_planes(model, 4, shuffled);
  std::vector<std::byte> body(ZSTD_compressBound(model_bytes));
  body.resize(ZSTD_compress(body.data(), body.size(), shuffled.data(), shuffled.size(), 3));

  std::vector<std::byte> out = {std::byte{'O'}, std::byte{'P'}, std::byte{'A'},
                                std::byte{'K'}, std::byte{1},   std::byte{4}};
  // Least significant byte first: 64 MiB is 0x04000000, giving 0,0,0,4,0,0,0,0. With the 6 bytes
  // before and the 32-byte digest after, the header has 46 bytes.
  for (int i = 0; i < 8; ++i)
    out.push_back(std::byte((std::uint64_t(model_bytes) >> (8 * i)) & 0xff));
  // The digest covers the model in its original order, not the shuffled bytes.
  for (auto b : onnx::sha256_digest(model)) out.push_back(std::byte(b));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void BM_UnpackStride4_64MiB(benchmark::State& state) {
  constexpr std::size_t kModelBytes = 64u << 20;
  // Static, so the slow packing happens once even if the function is entered several times, and
  // outside the timed loop.
  static const std::vector<std::byte> container = make_container(kModelBytes);
  for (auto _ : state) {
    auto model = onnx::unpack_packed_model(container, {kModelBytes, std::nullopt});
    if (!model) {
      state.SkipWithError(model.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(model->data());
  }
  // Throughput counts decoded bytes, not compressed ones.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kModelBytes));
  state.counters["compressed_MiB"] = double(container.size()) / (1 << 20);
}
BENCHMARK(BM_UnpackStride4_64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
