/*
 * Times three steps beneath the fill kernels in isolation: triangle setup with its row walk, the
 * digest of a prepared mesh, and bilinear texture lookup. Inputs are built once before the timed
 * loop, from fixed seeds or plain formulas. Results go to DoNotOptimize so that the compiler
 * cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "raster/cpu_texture.h"
#include "raster/layer_identity.h"
#include "raster/prepared_mesh.h"
#include "raster/triangle_setup.h"

namespace {

using namespace raster;

// Setup plus every row's span of a mix of small and medium triangles, as the toolkit's
// tessellated shapes give them; items are triangles.
void BM_TriangleSetupAndRowSpans(benchmark::State& state) {
  std::mt19937 rng(1);
  // The furthest corner is below 900 + 48 = 948, so the 1024-pixel clip cuts no triangle.
  std::uniform_real_distribution<float> origin(0.0f, 900.0f), size(1.0f, 48.0f);
  std::vector<std::array<ui::Vec2, 3>> triangles;
  for (int i = 0; i < 1024; ++i) {
    const ui::Vec2 o{origin(rng), origin(rng)};
    triangles.push_back({o, {o.x + size(rng), o.y}, {o.x, o.y + size(rng)}});
  }
  const PixelClip clip{0, 0, 1024, 1024};
  for (auto _ : state) {
    std::int64_t pixels = 0;
    for (const auto& tri : triangles) {
      auto t = setup_triangle(tri, clip, SubpixelPrecision::fine);
      // A rejected triangle has no rows to walk but still counts as an item.
      if (!t) continue;
      // A working copy, because the row walk advances row_value.
      auto edges = t->edges;
      for (std::int64_t y = t->y0; y < t->y1; ++y) {
        if (auto span = row_span({edges[0].tested(), edges[1].tested(), edges[2].tested()}, edges,
                                 t->box_width())) {
          pixels += span->end - span->start;
        }
        // Must run even for a row without a span; otherwise later rows would be tested with stale
        // edge values.
        for (auto& e : edges) e.row_value += e.y_step;
      }
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.size()));
}
BENCHMARK(BM_TriangleSetupAndRowSpans);

// The digest of a 1,000-vertex mesh drawn as a strip of quads (the mesh copy the call
// consumes is included); items are vertices.
void BM_LayerDigestThousandVertices(benchmark::State& state) {
  ui::Mesh mesh;
  for (int i = 0; i < 1000; ++i) {
    // Even vertices lie at y = 0 and odd ones at y = 10, two to a column: 0 is (0, 0), 1 is (0,
    // 10), 2 is (1, 0).
    mesh.vertices.push_back({{static_cast<float>(i / 2), static_cast<float>(i % 2) * 10.0f},
                             {0.0f, 0.0f},
                             {200, 100, 50, 255}});
  }
  // The last i is 996, giving 499 quads and 2,994 indices; i = 0 yields triangles 0 1 2 and 2 1 3.
  for (std::uint32_t i = 0; i + 3 < 1000; i += 2) {
    mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2, i + 2, i + 1, i + 3});
  }
  MeshBounds bounds = empty_bounds();
  const PreparedMesh prepared = prepare_mesh(mesh, 1.0f, false, bounds);
  const GenerationTable generations;
  for (auto _ : state) {
    // layer_digest consumes its mesh, so each pass needs a new copy of the prepared one.
    PreparedMesh copy = prepared;
    benchmark::DoNotOptimize(layer_digest(std::move(copy), {{0, 0}, {500, 10}}, 7, generations));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LayerDigestThousandVertices);

// Bilinear lookups off texel centres across a 256 x 256 texture; items are texels sampled.
void BM_BilinearSample(benchmark::State& state) {
  ui::ColorImage img(256, 256);
  std::mt19937 rng(3);
  for (auto& c : img.pixels) {
    const auto a = static_cast<std::uint8_t>(rng());
    c = {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3), 0, a};
  }
  const CpuTexture texture =
      *make_cpu_texture(img,
                        {ui::TextureFilter::linear, ui::TextureFilter::linear,
                         ui::TextureWrap::repeat, ui::MipmapMode::none},
                        false);
  for (auto _ : state) {
    std::uint32_t acc = 0;
    // The largest texel coordinates are 63 x 3.7 + 0.3 = 233.4 and 63 x 2.9 + 0.1 = 182.8, so no
    // lookup passes the far edge. The XOR makes the result depend on all 4,096 samples.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        acc ^= sample_texel(texture, (x * 3.7f + 0.3f) / 256.0f, (y * 2.9f + 0.1f) / 256.0f);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_BilinearSample);

}  // namespace
