#pragma once
// A decoded picture of the kit (a sheet of an icon atlas): premultiplied RGBA at full
// size and up to three half-size levels, each built the first time a small display
// needs it and uploaded once per toolkit context.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ui/id.h"
#include "ui/texture.h"

namespace ui {
class Context;
}

namespace ostrel {

using SharedImage = std::shared_ptr<const ui::ColorImage>;

class Print {
 public:
  static constexpr int kLevels = 4;  // level 0 and three halvings

  // The picture `image` named `name`; its id is the toolkit id of ("ostrel.print", name,
  // content key), so pictures with different content keys never share textures.
  Print(std::string name, std::uint64_t content_key, ui::ColorImage image);

  const std::string& name() const { return name_; }
  ui::Id id() const { return id_; }
  std::array<std::uint32_t, 2> size() const { return {image_->width, image_->height}; }
  const SharedImage& image() const { return image_; }

  // Level 0 is the picture itself; level k (1..3) is level k - 1 halved, built on the first
  // call (the odd last row or column of an odd level is dropped). Nothing for a level
  // outside 0..3. [any thread: concurrent first callers wait for the one that builds it]
  SharedImage level(int k) const;

 private:
  struct Level {
    std::once_flag built;
    SharedImage image;
  };

  std::string name_;
  ui::Id id_;
  SharedImage image_;
  std::unique_ptr<std::array<Level, kLevels - 1>> levels_;
};

// The 2 x 2 reduction: each output byte is (a + b + c + d + 2) div 4 of the four input
// pixels' bytes (premultiplied). An odd last row or column is dropped; an image less than
// 2 pixels on a side gives an empty image. [any thread]
ui::ColorImage downsample_half(const ui::ColorImage& image);

// The texture of the level that suits `texels_per_point` on this context's display: levels
// are halved while more than 1.65 texels fall on one physical pixel (at most three times,
// only while the level's sides are even and at least 2). A level is uploaded on first use
// (linear filtering, clamped edges, no mipmaps) and its texture kept in the context's
// memory under the print's id combined with the level. Nothing only if the upload fails.
// [ui thread]
std::optional<ui::TextureId> atlas_texture_for_scale(const Print& print, ui::Context& ctx,
                                                     float texels_per_point);

// The level atlas_texture_for_scale picks for texels per physical pixel `r`, building
// the levels it passes through. [any thread]
int atlas_level_for(const Print& print, float texels_per_pixel);

}  // namespace ostrel
