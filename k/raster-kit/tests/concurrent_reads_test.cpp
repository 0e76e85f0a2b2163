// Primitives of one frame are prepared, digested and looked up on the pool's workers while
// the texture store and the layer cache are only read; these calls must give the same
// answers there as on one thread. Plain threads stand in for the pool here: the packaged
// pool library is not built for the thread sanitizer, whose reports inside it would hide
// real ones.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "raster/layer_cache.h"
#include "raster/layer_identity.h"
#include "raster/prepared_mesh.h"
#include "raster/texture_store.h"

namespace raster {
namespace {

struct Frame {
  std::vector<ui::Mesh> meshes;
  TextureStore store;
  LayerCache<int> cache;
};

Frame make_frame() {
  Frame f;
  const TextureKey atlas{ui::TextureKind::managed, 0};
  ui::ColorImage img(16, 16);
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = {static_cast<std::uint8_t>(i), 0, 0, 255};
  const std::vector<TextureChange> changes{{atlas, ui::ImageDelta{img, {}, std::nullopt}}};
  apply_texture_changes(f.store, changes, true);
  for (int m = 0; m < 256; ++m) {
    ui::Mesh mesh;
    for (int v = 0; v < 30; ++v) {
      mesh.vertices.push_back({{static_cast<float>(m + v), static_cast<float>(v * v % 17)},
                               {v / 30.0f, m / 256.0f},
                               {10, 20, 30, 255}});
    }
    for (std::uint32_t i = 0; i + 2 < 30; ++i)
      mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2});
    f.meshes.push_back(std::move(mesh));
  }
  // Every other primitive is cached already.
  for (std::size_t i = 0; i < f.meshes.size(); i += 2) {
    MeshBounds bounds = empty_bounds();
    f.cache.insert(layer_digest(prepare_mesh(f.meshes[i], 2.0f, true, bounds), {{0, 0}, {9, 9}}, i,
                                f.store.generations),
                   static_cast<int>(i));
  }
  return f;
}

struct Result {
  std::uint32_t digest = 0;
  int cached = -1;
  std::uint32_t texel = 0;
  bool operator==(const Result&) const = default;
};

Result prepare_one(const Frame& f, std::size_t i) {
  MeshBounds bounds = empty_bounds();
  auto id = layer_digest(prepare_mesh(f.meshes[i], 2.0f, true, bounds), {{0, 0}, {9, 9}}, i,
                         f.store.generations);
  Result r{id.digest};
  if (auto it = f.cache.find(id); it != f.cache.end()) r.cached = it->second.layer;
  if (const CpuTexture* t = f.store.find_texture(id.mesh.texture)) {
    r.texel = sample_texel(*t, id.mesh.vertices[3].u, id.mesh.vertices[3].v);
  }
  return r;
}

TEST(ConcurrentReads, WorkersSeeTheSameResultsAsOneThread) {
  const Frame frame = make_frame();
  std::vector<Result> serial(frame.meshes.size()), parallel(frame.meshes.size());
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = prepare_one(frame, i);
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = w; i < parallel.size(); i += 4) parallel[i] = prepare_one(frame, i);
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(serial, parallel);
  EXPECT_EQ(serial[4].cached, 4);
  EXPECT_EQ(serial[5].cached, -1);
}

}  // namespace
}  // namespace raster
