#pragma once
// Texture ids, images and the per-frame list of texture changes that a renderer
// (the OpenGL back end or the software rasterizer) applies before drawing a frame.
// Standard library only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/geometry.h"

namespace ui {

// Who manages a texture: the toolkit's own (font atlas, images loaded through the
// context) or one the application registered with its renderer.
enum class TextureKind : std::uint8_t { managed = 0, user = 1 };

struct TextureId {
  TextureKind kind = TextureKind::managed;
  std::uint64_t number = 0;

  constexpr bool operator==(const TextureId&) const = default;
};

// The managed texture 0 always exists; its texel (0, 0) is opaque white, so untextured
// shapes use uv (0, 0) and multiply by the vertex colour.
inline constexpr TextureId kDefaultTexture{TextureKind::managed, 0};

enum class TextureFilter : std::uint8_t { nearest = 0, linear = 1 };
enum class TextureWrap : std::uint8_t { clamp_to_edge = 0, repeat = 1, mirrored_repeat = 2 };
enum class MipmapMode : std::uint8_t { none = 0, nearest = 1, linear = 2 };

// Four option bytes travelling with every image, in this order.
struct SampleOptions {
  TextureFilter magnification = TextureFilter::linear;
  TextureFilter minification = TextureFilter::linear;
  TextureWrap wrap = TextureWrap::clamp_to_edge;
  MipmapMode mipmap = MipmapMode::none;

  constexpr bool operator==(const SampleOptions&) const = default;
};
static_assert(sizeof(SampleOptions) == 4);

// width x height premultiplied colours, row-major, no padding.
struct ColorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Color32> pixels;

  ColorImage() = default;
  ColorImage(std::uint32_t w, std::uint32_t h, Color32 fill = Color32::transparent())
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  bool is_well_formed() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
};

// One change of a texture: without pos the image replaces the whole texture (and
// defines its size); with pos it is a patch whose top-left texel lands at (x, y),
// lying wholly inside the texture.
struct ImageDelta {
  ColorImage image;
  SampleOptions options;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pos;
};

// A frame's texture changes: apply every entry of `set` in order before drawing the
// frame, release every key of `free` after drawing it.
struct TexturesDelta {
  std::vector<std::pair<TextureId, ImageDelta>> set;
  std::vector<TextureId> free;

  bool empty() const { return set.empty() && free.empty(); }
};

struct TextureIdHash {
  std::size_t operator()(const TextureId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.number * 2 + static_cast<std::uint64_t>(id.kind));
  }
};

}  // namespace ui
