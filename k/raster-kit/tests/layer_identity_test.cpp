/*
 * Checks how a UI mesh turns into the identity under which a drawn layer is kept. prepare_mesh
 * scales positions, packs colours and settles the winding; layer_digest joins the result with the
 * rectangle, order and texture generation; LayerCache finds layers by that identity. prepares_to,
 * which compares a raw mesh with a prepared one, must give the same answer as preparing again and
 * comparing bytes. The digest is recomputed here by separate code, and a forced collision shows
 * that equal digests alone do not make two identities equal.
 */
#include "raster/layer_identity.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "raster/layer_cache.h"
#include "raster/pixel.h"
#include "raster/prepared_mesh.h"

namespace raster {
namespace {

const TextureKey kFont{ui::TextureKind::managed, 0};

// All vertices share one texture coordinate and one colour, so a test can change a single field
// and know that nothing else differs.
ui::Mesh mesh_of(std::vector<ui::Vec2> positions, std::vector<std::uint32_t> indices,
                 ui::Color32 colour = {255, 0, 0, 255}) {
  ui::Mesh m;
  for (ui::Vec2 p : positions) m.vertices.push_back({p, {0.5f, 0.25f}, colour});
  m.indices = std::move(indices);
  m.texture_id = kFont;
  return m;
}

// For tests that don't look at the bounds: they start empty and are dropped.
PreparedMesh prepared(const ui::Mesh& m, bool bgra = false) {
  MeshBounds bounds = empty_bounds();
  return prepare_mesh(m, 1.0f, bgra, bounds);
}

TEST(PrepareMesh, ScalesPositionsAndWidensTheRunningBounds) {
  MeshBounds bounds = empty_bounds();
  const auto first =
      prepare_mesh(mesh_of({{10, 5.5f}, {1, 2}, {3, 1}}, {0, 1, 2}), 2.0f, false, bounds);
  EXPECT_EQ(first.vertices[0].x, 20.0f);
  EXPECT_EQ(first.vertices[0].y, 11.0f);
  EXPECT_EQ(first.vertices[0].u, 0.5f);
  // The minimum is taken per axis after scaling: x = 2 comes from (1, 2) and y = 2 from (3, 1), so
  // no single vertex lies at this corner.
  EXPECT_EQ(bounds.min, (ui::Vec2{2, 2}));
  EXPECT_EQ(bounds.max, (ui::Vec2{20, 11}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN leaves its own axis alone while the vertex's other coordinate still counts: 30 raises
  // the maximum y and -4 lowers the minimum x. The mesh has no indices, so vertices widen the
  // bounds even when no triangle names them, and the earlier bounds carry over.
  prepare_mesh(mesh_of({{nan, 30}, {-4, nan}}, {}), 1.0f, false, bounds);
  EXPECT_EQ(bounds.min, (ui::Vec2{-4, 2}));
  EXPECT_EQ(bounds.max, (ui::Vec2{20, 30}));
}

TEST(PrepareMesh, PacksColoursInTheSurfaceOrder) {
  const auto m = mesh_of({{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, {255, 0, 0, 255});
  // Pure red shows the swap: in BGRA order the 255 moves from the first byte to the third, and
  // alpha stays last.
  EXPECT_EQ(unpack_pixel(prepared(m, true).vertices[0].color), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(unpack_pixel(prepared(m, false).vertices[0].color), (Pixel{255, 0, 0, 255}));
}

// Turning keeps the first index and swaps the other two, so {0, 1, 2} becomes {0, 2, 1}. Triangles
// of zero or NaN area have no winding to correct and keep their order.
TEST(PrepareMesh, TurnsEveryTriangleClockwise) {
  struct Case {
    const char* name;
    std::vector<ui::Vec2> positions;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"counter-clockwise is turned", {{0, 0}, {0, 10}, {10, 0}}, {0, 2, 1}},
      {"clockwise stays", {{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2}},
      {"degenerate stays", {{0, 0}, {5, 5}, {10, 10}}, {0, 1, 2}},
      {"NaN stays", {{0, 0}, {std::nanf(""), 5}, {10, 10}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prepared(mesh_of(c.positions, {0, 1, 2})).indices, c.expected) << c.name;
  }
}

TEST(PrepareMesh, LeavesOutTrianglesThatNameMissingVerticesOrAreIncomplete) {
  // Read in threes: (0, 1, 2) stays, (0, 1, 7) names a vertex beyond the three present and goes,
  // (2, 1, 0) is turned to (2, 0, 1), and the last two indices form no triangle.
  const auto m = mesh_of({{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2, 0, 1, 7, 2, 1, 0, 0, 1});
  EXPECT_EQ(prepared(m).indices,
            (std::vector<std::uint32_t>{0, 1, 2, 2, 0, 1}));  // (2, 1, 0) turned
}

// The check that recognises last frame's mesh must agree with preparing the mesh anew and
// comparing every word, including triangles that are turned, left out or given reversed.
TEST(PrepareMesh, PreparesToAgreesWithPreparingAndComparing) {
  const std::vector<ui::Vec2> points{{0, 0}, {10, 0}, {0, 10}, {5, 5}, {10, 10}};
  // clockwise, counter-clockwise (turned), a missing vertex, degenerate, incomplete tail
  const std::vector<std::uint32_t> indices{0, 1, 2, 2, 1, 0, 0, 1, 9, 0, 3, 4, 0, 1};
  const ui::Mesh base = mesh_of(points, indices, {200, 10, 30, 255});
  // Holds the indices {0, 1, 2, 2, 0, 1, 0, 3, 4}: the second triangle is turned, the third is
  // dropped for index 9, and the tail is cut off.
  const PreparedMesh stored = prepared(base, true);

  struct Case {
    const char* name;
    ui::Mesh mesh;
    float ppp;
    bool bgra;
    bool expected;
  };
  // Applies one change to a copy of the base mesh, so each case differs from the stored mesh in
  // just that respect.
  const auto with = [&](auto change) {
    ui::Mesh m = base;
    change(m);
    return m;
  };
  // Reversing a triangle that has area makes no difference, because both orders prepare to the
  // same indices. The degenerate one is never turned, so (0, 4, 3) remains different from (0, 3,
  // 4).
  const Case cases[] = {
      {"the same mesh", base, 1.0f, true, true},
      {"a turned triangle given clockwise", with([](ui::Mesh& m) { std::swap(m.indices[4], m.indices[5]); }),
       1.0f, true, true},
      {"the clockwise triangle given reversed",
       with([](ui::Mesh& m) { std::swap(m.indices[1], m.indices[2]); }), 1.0f, true, true},
      {"the degenerate triangle given reversed",
       with([](ui::Mesh& m) { std::swap(m.indices[10], m.indices[11]); }), 1.0f, true, false},
      {"another scale", base, 2.0f, true, false},
      {"another channel order", base, 1.0f, false, false},
      {"a zero of the other sign", with([](ui::Mesh& m) { m.vertices[0].pos.x = -0.0f; }), 1.0f,
       true, false},
      {"another texture coordinate", with([](ui::Mesh& m) { m.vertices[4].uv.y = 0.5f; }), 1.0f,
       true, false},
      {"another colour", with([](ui::Mesh& m) { m.vertices[2].color.g = 11; }), 1.0f, true, false},
      {"an unused vertex more", with([](ui::Mesh& m) { m.vertices.push_back(m.vertices[0]); }),
       1.0f, true, false},
      {"the missing vertex now present",
       with([](ui::Mesh& m) {
         // Ten vertices make index 9 valid, so the triangle (0, 1, 9) is no longer left out.
         m.vertices.resize(10, m.vertices[0]);
       }),
       1.0f, true, false},
      {"a triangle more", with([](ui::Mesh& m) { m.indices.insert(m.indices.end() - 2, {0, 1, 2}); }),
       1.0f, true, false},
      {"a triangle fewer", with([](ui::Mesh& m) { m.indices.erase(m.indices.begin(), m.indices.begin() + 3); }),
       1.0f, true, false},
      {"only the incomplete tail differs", with([](ui::Mesh& m) { m.indices.back() = 4; }), 1.0f,
       true, true},
      {"another texture", with([](ui::Mesh& m) { m.texture_id = {ui::TextureKind::user, 3}; }), 1.0f,
       true, false},
  };
  for (const Case& c : cases) {
    MeshBounds fresh_bounds = empty_bounds();
    const PreparedMesh fresh = prepare_mesh(c.mesh, c.ppp, c.bgra, fresh_bounds);
    // memcmp compares bit patterns, so 0.0 and -0.0 differ while identical NaNs match. Float
    // comparison would get both the other way round.
    const bool equal = fresh.texture == stored.texture && fresh.indices == stored.indices &&
                       fresh.vertices.size() == stored.vertices.size() &&
                       std::memcmp(fresh.vertices.data(), stored.vertices.data(),
                                   fresh.vertices.size() * sizeof(PreparedVertex)) == 0;
    // Checks the expectation against the slow route first; a wrong table entry stops the test here
    // instead of being blamed on prepares_to.
    ASSERT_EQ(equal, c.expected) << c.name;  // the table itself
    MeshBounds bounds = empty_bounds();
    EXPECT_EQ(prepares_to(c.mesh, c.ppp, c.bgra, stored, bounds), c.expected) << c.name;
    // After a match the caller has no newly prepared mesh to take bounds from, so prepares_to must
    // have widened them exactly as prepare_mesh does. Nothing is asked of the bounds after a
    // mismatch.
    if (c.expected) {
      // The cast compares both floats of the corner as raw bits, so even the sign of a zero must
      // agree.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(bounds.min), std::bit_cast<std::uint64_t>(fresh_bounds.min)) << c.name;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(bounds.max), std::bit_cast<std::uint64_t>(fresh_bounds.max)) << c.name;
    }
  }
}

// The digest written out word by word, as a reader of the format would.
std::uint32_t reference_digest(const std::vector<std::uint32_t>& words) {
  // Scrambles one word before it is folded in. Unsigned arithmetic wraps modulo 2^32, which the
  // digest relies on.
  auto mix = [](std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
  };
  std::uint32_t h = 0x811C9DC5u;
  // Multiplying after each word makes the result depend on the order of the words, not only on
  // which ones occur.
  for (std::uint32_t w : words) h = (h ^ mix(w)) * 0x01000193u;
  return h;
}

TEST(LayerDigest, HashesTheDocumentedWordsInOrder) {
  GenerationTable generations;
  // The id, the generation and the order below have different upper and lower halves, so a dropped
  // or exchanged half changes the digest.
  const TextureKey key{ui::TextureKind::user, 0x1'0000'0002ull};
  generations[key] = 0x5'0000'0007ull;
  // Going from vertex 1 to 0 and back has no area, so the triangle isn't turned and the index
  // order survives preparation.
  auto m = mesh_of({{1, 2}, {3, 4}, {9, 9}}, {1, 0, 1});  // vertex 2 is never named
  m.texture_id = key;
  const ui::Rect rect{{0.5f, 1.5f}, {8, 9}};
  const auto id = layer_digest(prepared(m), rect, 0x3'0000'0004ull, generations);
  EXPECT_EQ(id.generation, 0x5'0000'0007ull);

  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  const std::uint32_t colour = pack_pixel({255, 0, 0, 255});
  // After the rectangle come the order (4, 3), the texture kind, the texture id (2, 1) and the
  // generation (7, 5), each 64-bit value with its low half first.
  std::vector<std::uint32_t> words = {bits(0.5f), bits(1.5f), bits(8), bits(9), 4, 3,
                                      1,          2,          1,       7,       5};
  // Vertices are hashed through the indices: vertex 1 contributes its five words twice and vertex
  // 2 none.
  for (std::uint32_t i : {1u, 0u, 1u}) {
    const ui::Vec2 p = m.vertices[i].pos;
    words.insert(words.end(), {bits(p.x), bits(p.y), bits(0.5f), bits(0.25f), colour});
  }
  words.push_back(3);
  EXPECT_EQ(id.digest, reference_digest(words));
}

TEST(LayerIdentity, EqualOnlyWhenEveryPartMatchesBitForBit) {
  GenerationTable generations;
  generations[kFont] = 4;
  const auto base_mesh = mesh_of({{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2});
  const ui::Rect rect{{0, 0}, {10, 10}};
  const auto a = layer_digest(prepared(base_mesh), rect, 2, generations);
  const auto same = layer_digest(prepared(base_mesh), rect, 2, generations);
  EXPECT_TRUE(identities_equal(a, same));
  EXPECT_EQ(a.digest, same.digest);

  GenerationTable newer = generations;
  newer[kFont] = 5;
  auto signed_zero = base_mesh;
  signed_zero.vertices[0].pos.x = -0.0f;
  // Index 3 names a copy of vertex 0, so the triangle drawn is the same. The stored indices and
  // vertices still differ, and that is enough to make the identities unequal.
  auto other_index = base_mesh;
  other_index.vertices.push_back(other_index.vertices[0]);
  other_index.indices[0] = 3;
  struct Case {
    std::string name;
    LayerIdentity id;
  } cases[] = {
      {"newer texture generation", layer_digest(prepared(base_mesh), rect, 2, newer)},
      {"other order", layer_digest(prepared(base_mesh), rect, 3, generations)},
      {"signed zero position", layer_digest(prepared(signed_zero), rect, 2, generations)},
      {"signed zero rectangle",
       layer_digest(prepared(base_mesh), {{-0.0f, 0}, {10, 10}}, 2, generations)},
      {"same picture through another index",
       layer_digest(prepared(other_index), rect, 2, generations)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(identities_equal(a, c.id)) << c.name;
  }
  // Different digests are demanded only for generation and order. For the other cases the full
  // comparison is what counts.
  EXPECT_NE(a.digest, cases[0].id.digest);
  EXPECT_NE(a.digest, cases[1].id.digest);
  // Absent texture: generation 0.
  EXPECT_EQ(layer_digest(prepared(base_mesh), rect, 2, GenerationTable{}).generation, 0u);

  // A NaN equals an identical NaN.
  auto with_nan = base_mesh;
  // Ordinary float comparison would call this mesh unequal to itself, and its layer could then
  // never be found again.
  with_nan.vertices[2].uv.x = std::nanf("");
  EXPECT_TRUE(identities_equal(layer_digest(prepared(with_nan), rect, 2, generations),
                               layer_digest(prepared(with_nan), rect, 2, generations)));
}

TEST(LayerCache, FindsInsertsReplacesErasesAndClears) {
  GenerationTable generations;
  // Identities made here differ only in their order. The generation table is empty, so the texture
  // counts as generation 0.
  auto identity = [&](std::uint64_t order) {
    return layer_digest(prepared(mesh_of({{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2})),
                        {{0, 0}, {10, 10}}, order, generations);
  };
  LayerCache<std::string> cache(12345);
  EXPECT_EQ(cache.find(identity(0)), cache.end());
  EXPECT_EQ(cache.insert(identity(0), "first"), std::nullopt);
  EXPECT_EQ(cache.insert(identity(1), "other"), std::nullopt);
  // Inserting under an identity already present hands back the old layer and keeps the size at 2;
  // a new identity returns nullopt.
  EXPECT_EQ(cache.insert(identity(0), "second"), std::optional<std::string>("first"));
  EXPECT_EQ(cache.size(), 2u);
  auto it = cache.find(identity(0));
  ASSERT_NE(it, cache.end());
  EXPECT_EQ(it->second.layer, "second");
  cache.erase(it);
  EXPECT_EQ(cache.find(identity(0)), cache.end());
  EXPECT_NE(cache.find(identity(1)), cache.end());
  cache.clear();
  EXPECT_TRUE(cache.empty());
}

TEST(LayerCache, DistinguishesEqualDigestsByFullComparison) {
  GenerationTable generations;
  auto a = layer_digest(prepared(mesh_of({{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2})),
                        {{0, 0}, {10, 10}}, 0, generations);
  // Differs from `a` in one x coordinate, 20 instead of 10.
  auto b = layer_digest(prepared(mesh_of({{0, 0}, {20, 0}, {0, 10}}, {0, 1, 2})),
                        {{0, 0}, {10, 10}}, 0, generations);
  b.digest = a.digest;  // forced collision
  LayerCache<int> cache;
  cache.insert(std::move(a), 1);
  EXPECT_EQ(cache.find(b), cache.end());
  // With equal digests the second layer must be added beside the first, not replace it. `b` is
  // moved from here and isn't used again.
  cache.insert(std::move(b), 2);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace raster
