#pragma once
// The kit's raster picture sheets: a PNG file compiled into the program, decoded once
// per process on first use and addressed as a grid of equal cells.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "ostrel/primitives/print.h"
#include "ui/geometry.h"
#include "ui/texture.h"

namespace ostrel {

// One cell ready to paint: the texture of the chosen level and the cell's texture
// coordinates (the same on every level).
struct AtlasImage {
  ui::TextureId texture;
  ui::Rect uv;
};

class IconAtlas {
 public:
  static constexpr std::uint32_t kWholeImage = 0;  // source forms
  static constexpr std::uint32_t kFirstRows = 1;

  // `png` must outlive the atlas (the kit's are compiled in). Form kFirstRows decodes
  // only the first `row_limit` rows.
  IconAtlas(std::uint32_t source_form, std::uint32_t row_limit, std::string name,
            std::span<const std::byte> png, std::uint32_t columns, std::uint32_t rows);

  std::uint32_t source_form() const { return source_form_; }
  std::uint32_t row_limit() const { return row_limit_; }
  const std::string& name() const { return name_; }
  std::span<const std::byte> png() const { return png_; }
  std::uint32_t columns() const { return columns_; }
  std::uint32_t rows() const { return rows_; }

  // The decoded picture, decoded on the first call; nothing when it could not be decoded
  // (never tried again). [any thread: concurrent first callers wait for the decoder]
  const std::optional<Print>& print() const;

  // Cell `index` (row by row) shrunk by `inset` texels on every side, at the level that
  // suits `texels_per_point`. Nothing for an index outside the grid, an inset that is
  // negative, not finite or at least half the cell's smaller side, or a picture that did
  // not decode. [ui thread]
  std::optional<AtlasImage> icon_image(ui::Context& ctx, std::uint32_t index, float inset,
                                       float texels_per_point) const;

 private:
  std::uint32_t source_form_;
  std::uint32_t row_limit_;
  std::string name_;
  std::span<const std::byte> png_;
  std::uint32_t columns_;
  std::uint32_t rows_;
  mutable std::once_flag decoded_;
  mutable std::optional<Print> print_;
};

// The one-time decoding of an atlas's PNG into premultiplied RGBA (palette and low bit
// depths expanded; RGB made opaque). Nothing on any decoder error, a side above 4096, more
// than 4,194,304 pixels or a format other than 8-bit RGB or RGBA. [any thread]
std::optional<Print> decode_atlas_image(const IconAtlas& atlas);

// A PNG stored as 8-bit RGBA (no palette, grey or 16-bit file) with both sides at most
// `max_side`, decoded into premultiplied colours; nothing otherwise or on any decoder
// error. [any thread]
std::optional<ui::ColorImage> decode_rgba8_png(std::span<const std::byte> png,
                                               std::uint32_t max_side);

// The kit's three picture sheets (process-wide).
const IconAtlas& tamblin_reel_atlas();      // 1 x 1: the product's tape-reel mark, 640 x 640
const IconAtlas& tamblin_logotype_atlas();  // 1 x 1: the product's logotype, 800 x 144
// 3 x 3 cells of 168 x 136: loudspeakers, microphone, snare drum, bass head, electric
// guitar, synthesizer, trumpet; cells 7 and 8 are empty.
const IconAtlas& channel_prints_atlas();

}  // namespace ostrel
