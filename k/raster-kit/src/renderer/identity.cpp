/*
 * Builds the key under which a rendered layer can be reused, and compares two such keys.
 * layer_digest folds the rectangle, order, texture, generation and mesh into 32 bits, and
 * identities_equal compares the fields in full, since different layers can share a digest. Both
 * treat floats as bit patterns.
 */
#include <bit>
#include <cstring>

#include "raster/layer_identity.h"

namespace raster {
namespace {

// Every step can be undone, so different words remain different before they are folded into the
// hash.
constexpr std::uint32_t lowbias32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

struct Fnv1a {
  std::uint32_t h = 0x811C9DC5u;
  void word(std::uint32_t w) { h = (h ^ lowbias32(w)) * 0x01000193u; }
  void word(float f) { word(std::bit_cast<std::uint32_t>(f)); }
  void wide(std::uint64_t w) {
    word(static_cast<std::uint32_t>(w));
    word(static_cast<std::uint32_t>(w >> 32));
  }
};

// By bits, 0.0 and -0.0 differ while a NaN matches an identical NaN; a plain comparison gives the
// opposite in both cases.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

// Every index must be below the vertex count, as the loop reads vertices directly. The mesh is
// moved into the result last, after hashing has finished with it.
LayerIdentity layer_digest(PreparedMesh mesh, const ui::Rect& rect, std::uint64_t order,
                           const GenerationTable& generations) {
  const auto found = generations.find(mesh.texture);
  // An unlisted texture counts as generation 0; reuse_previous_layer uses the same default, and
  // the two must agree.
  const std::uint64_t generation = found == generations.end() ? 0 : found->second;

  Fnv1a d;
  d.word(rect.min.x);
  d.word(rect.min.y);
  d.word(rect.max.x);
  d.word(rect.max.y);
  d.wide(order);
  d.word(mesh.texture.kind == ui::TextureKind::managed ? 0u : 1u);
  d.wide(mesh.texture.number);
  d.wide(generation);
  // Vertices are hashed in drawing order, so one that no index refers to does not affect the
  // digest, though identities_equal still compares it.
  for (std::uint32_t index : mesh.indices) {
    const PreparedVertex& v = mesh.vertices[index];
    d.word(v.x);
    d.word(v.y);
    d.word(v.u);
    d.word(v.v);
    d.word(v.color);
  }
  d.word(static_cast<std::uint32_t>(mesh.indices.size()));
  return LayerIdentity{std::move(mesh), rect, order, generation, d.h};
}

bool identities_equal(const LayerIdentity& a, const LayerIdentity& b) {
  if (a.order != b.order || a.generation != b.generation) return false;
  if (!same_bits(a.rect.min.x, b.rect.min.x) || !same_bits(a.rect.min.y, b.rect.min.y) ||
      !same_bits(a.rect.max.x, b.rect.max.x) || !same_bits(a.rect.max.y, b.rect.max.y)) {
    return false;
  }
  if (!(a.mesh.texture == b.mesh.texture) || a.mesh.indices != b.mesh.indices) return false;
  if (a.mesh.vertices.size() != b.mesh.vertices.size()) return false;
  // A vertex is five 32-bit words with no padding, so comparing its bytes compares the
  // bit patterns word by word.
  static_assert(sizeof(PreparedVertex) == 5 * sizeof(std::uint32_t));
  // The empty test keeps memcmp from being given a null pointer.
  return a.mesh.vertices.empty() ||
         std::memcmp(a.mesh.vertices.data(), b.mesh.vertices.data(),
                     a.mesh.vertices.size() * sizeof(PreparedVertex)) == 0;
}

}  // namespace raster
