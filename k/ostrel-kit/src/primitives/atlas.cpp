/*
 * Decodes PNG sheets with libpng and hands out single cells of them as a texture with a UV
 * rectangle. A decode runs through open_png, read_header and one of the row readers, and pixels
 * are converted only after the rows were read in full. The size limits are checked before any
 * pixel buffer is allocated. An IconAtlas decodes on the first call of print and keeps the
 * outcome; icon_image then works out the cell and asks for a texture at the wanted scale.
 */
#include "ostrel/primitives/atlas.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "ui/context.h"
#include "ui/id.h"

// The sheets, drawn by the kit's picture generator at build time.
std::span<const std::byte> ostrel_tamblin_reel_png() noexcept;
std::span<const std::byte> ostrel_tamblin_logotype_png() noexcept;
std::span<const std::byte> ostrel_channel_prints_png() noexcept;

namespace ostrel {
namespace {

// Both limits apply together: 4096 by 1024 is exactly 4'194'304 pixels and passes, 4096 by 1025 is
// refused.
constexpr std::uint32_t kMaxSide = 4096;
constexpr std::uint64_t kMaxPixels = 4'194'304;
// Bounds what libpng may allocate for a chunk; the pixel buffers here are bounded by the limits
// above.
constexpr png_alloc_size_t kDecoderMemory = 67'108'864;

// A read cursor over borrowed bytes. pos never passes the end of bytes, which keeps the
// subtraction in read_source from wrapping.
struct Source {
  std::span<const std::byte> bytes;
  std::size_t pos = 0;
};

void read_source(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below is reached only when enough bytes remain.
  if (length > source->bytes.size() - source->pos) png_error(png, "truncated");
  std::memcpy(out, source->bytes.data() + source->pos, length);
  source->pos += length;
}

void ignore_warning(png_structp, png_const_charp) {}

// libpng stops on an error by jumping back to the setjmp of the function that called it;
// the functions that call libpng therefore hold no object with a destructor.
struct Decoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Source source;
  // libpng accepts null pointers here, so this also cleans up after an open_png that failed
  // halfway.
  ~Decoder() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int interlace = 0;
  // This and bit_depth describe the rows as libpng delivers them, after the expansion requested in
  // read_header.
  int color_type = 0;
  int bit_depth = 0;
  int file_color_type = 0;  // as stored, before any expansion
  int file_bit_depth = 0;
  std::size_t row_bytes = 0;
};

bool read_header(Decoder& d, Header& h) {
  // Armed anew in each function that calls libpng, because a jump buffer is valid only while the
  // function that set it is still running.
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_chunk_malloc_max(d.png, kDecoderMemory);
  // libpng keeps this address, so the Decoder must stay in place until decoding ends.
  png_set_read_fn(d.png, &d.source, read_source);
  png_read_info(d.png, d.info);
  h.width = png_get_image_width(d.png, d.info);
  h.height = png_get_image_height(d.png, d.info);
  h.interlace = png_get_interlace_type(d.png, d.info);
  h.file_color_type = png_get_color_type(d.png, d.info);
  h.file_bit_depth = png_get_bit_depth(d.png, d.info);
  if (h.width > kMaxSide || h.height > kMaxSide ||
      static_cast<std::uint64_t>(h.width) * h.height > kMaxPixels)
    return false;
  // Palette images become RGB, or RGBA with a tRNS chunk. Grey images stay grey and 16-bit samples
  // stay 16-bit; both callers refuse those.
  png_set_palette_to_rgb(d.png);
  png_set_expand_gray_1_2_4_to_8(d.png);
  if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d.png);
  if (h.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(d.png);
  // Must come after the requests above and before the getters below, which then report the
  // expanded layout: an opaque palette image 100 pixels wide gives 300 bytes a row.
  png_read_update_info(d.png, d.info);
  h.color_type = png_get_color_type(d.png, d.info);
  h.bit_depth = png_get_bit_depth(d.png, d.info);
  h.row_bytes = png_get_rowbytes(d.png, d.info);
  return true;
}

bool read_all_rows(Decoder& d, png_bytepp rows) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_read_image(d.png, rows);
  return true;
}

// Stops after count rows without asking for the rest. This suits only images without interlacing,
// since an interlaced one needs several passes.
bool read_rows_one_by_one(Decoder& d, png_bytepp rows, png_uint_32 count) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  for (png_uint_32 y = 0; y < count; ++y) png_read_row(d.png, rows[y], nullptr);
  return true;
}

// An animated PNG announces itself with an "acTL" chunk before its first image data.
bool is_animated(std::span<const std::byte> png) {
  // Skips the 8-byte PNG signature.
  std::size_t pos = 8;
  while (pos + 8 <= png.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + pos);
    const std::uint32_t length =
        std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    const std::string_view type(reinterpret_cast<const char*>(p + 4), 4);
    if (type == "acTL") return true;
    if (type == "IDAT") return false;
    // Length, type and checksum take 4 bytes each, 12 beside the data. The first chunk, IHDR,
    // holds 13 bytes, so the walk goes from 8 to 33.
    pos += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

// The decoder set up on `png` and its header read; false on any failure.
bool open_png(Decoder& d, std::span<const std::byte> png, Header& h) {
  d.source.bytes = png;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
  if (d.png == nullptr) return false;
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) return false;
  return read_header(d, h);
}

}  // namespace

std::optional<Print> decode_atlas_image(const IconAtlas& atlas) {
  Decoder d;
  Header h;
  if (!open_png(d, atlas.png(), h)) return std::nullopt;
  if (h.bit_depth != 8 ||
      (h.color_type != PNG_COLOR_TYPE_RGB && h.color_type != PNG_COLOR_TYPE_RGB_ALPHA))
    return std::nullopt;
  const std::size_t channels = h.color_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  // Pixel i is read at i * channels further down, which is right only when rows carry no padding.
  if (h.row_bytes != static_cast<std::size_t>(h.width) * channels) return std::nullopt;

  png_uint_32 height = h.height;
  if (atlas.source_form() == IconAtlas::kFirstRows) {
    // A partial read must ask for at least one row and no more than the image has.
    const std::uint32_t n = atlas.row_limit();
    if (n < 1 || n > h.height || h.interlace != PNG_INTERLACE_NONE || is_animated(atlas.png()))
      return std::nullopt;
    height = n;
  }
  std::vector<png_byte> buffer(h.row_bytes * height);
  std::vector<png_bytep> rows(height);
  // The rows point into one block, so the pixels can later be walked as a single run.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = buffer.data() + y * h.row_bytes;
  const bool read = atlas.source_form() == IconAtlas::kFirstRows
                        ? read_rows_one_by_one(d, rows.data(), height)
                        : read_all_rows(d, rows.data());
  if (!read) return std::nullopt;

  ui::ColorImage image(h.width, height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const png_byte* p = buffer.data() + i * channels;
    image.pixels[i] = channels == 3 ? ui::Color32::from_rgb(p[0], p[1], p[2])
                                    : ui::Color32::from_rgba_unmultiplied(p[0], p[1], p[2], p[3]);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(atlas.png().data()),
                               atlas.png().size());
  // Built from the undecoded bytes and the decoded size, so the same file cut to a different row
  // count gets its own key. The name plays no part.
  const std::uint64_t content_key =
      ui::Id::from(bytes).with_index(std::uint64_t{h.width} << 32 | height).value();
  return Print(atlas.name(), content_key, std::move(image));
}

std::optional<ui::ColorImage> decode_rgba8_png(std::span<const std::byte> png,
                                               std::uint32_t max_side) {
  Decoder d;
  Header h;
  if (!open_png(d, png, h)) return std::nullopt;
  // Judges the format as stored: a palette image with transparency is refused here, although
  // expansion would have made it RGBA.
  if (h.file_color_type != PNG_COLOR_TYPE_RGB_ALPHA || h.file_bit_depth != 8 ||
      h.width > max_side || h.height > max_side || h.row_bytes != std::size_t{h.width} * 4)
    return std::nullopt;
  std::vector<png_byte> buffer(h.row_bytes * h.height);
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = buffer.data() + y * h.row_bytes;
  if (!read_all_rows(d, rows.data())) return std::nullopt;
  ui::ColorImage image(h.width, h.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const png_byte* p = buffer.data() + i * 4;
    image.pixels[i] = ui::Color32::from_rgba_unmultiplied(p[0], p[1], p[2], p[3]);
  }
  return image;
}

IconAtlas::IconAtlas(std::uint32_t source_form, std::uint32_t row_limit, std::string name,
                     std::span<const std::byte> png, std::uint32_t columns, std::uint32_t rows)
    : source_form_(source_form),
      row_limit_(row_limit),
      name_(std::move(name)),
      png_(png),
      columns_(columns),
      rows_(rows) {}

const std::optional<Print>& IconAtlas::print() const {
  // Threads that arrive together wait for one decode. An empty result is kept as well, so a sheet
  // that failed is not tried again; only an exception leaves the next call to retry.
  std::call_once(decoded_, [this] { print_ = decode_atlas_image(*this); });
  return print_;
}

std::optional<AtlasImage> IconAtlas::icon_image(ui::Context& ctx, std::uint32_t index, float inset,
                                                float texels_per_point) const {
  // The 64-bit product cannot wrap. Zero columns or rows give zero cells, so every index is
  // refused before the divisions below.
  const std::uint64_t cells = std::uint64_t{columns_} * rows_;
  if (cells > UINT32_MAX || index >= cells) return std::nullopt;
  // Written so that NaN fails along with negative and infinite values.
  if (!(inset == 0.0f || (inset > 0.0f && std::isfinite(inset)))) return std::nullopt;
  const std::optional<Print>& picture = print();
  if (!picture) return std::nullopt;
  const auto [width, height] = picture->size();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float cw = w / static_cast<float>(columns_);
  const float ch = h / static_cast<float>(rows_);
  // The inset is in texels and comes off both sides, so it must leave something of the cell.
  if (2.0f * inset >= std::min(cw, ch)) return std::nullopt;
  // In a 3 by 3 sheet of 300 by 300 texels, index 5 is column 2, row 1, so the cell starts at
  // (200, 100). An inset of 2 gives a UV from (202/300, 102/300) to (298/300, 198/300).
  const float x0 = static_cast<float>(index % columns_) * cw;
  const float y0 = static_cast<float>(index / columns_) * ch;
  const ui::Rect uv{{(x0 + inset) / w, (y0 + inset) / h},
                    {(x0 + cw - inset) / w, (y0 + ch - inset) / h}};
  const auto texture = atlas_texture_for_scale(*picture, ctx, texels_per_point);
  if (!texture) return std::nullopt;
  return AtlasImage{*texture, uv};
}

const IconAtlas& tamblin_reel_atlas() {
  // Constructed on the first call; the PNG is decoded only once print is called. With a single
  // cell, 0 is the only valid index.
  static const IconAtlas atlas(IconAtlas::kWholeImage, 0, "tamblin-reel", ostrel_tamblin_reel_png(),
                               1, 1);
  return atlas;
}

const IconAtlas& tamblin_logotype_atlas() {
  static const IconAtlas atlas(IconAtlas::kWholeImage, 0, "tamblin-logotype",
                               ostrel_tamblin_logotype_png(), 1, 1);
  return atlas;
}

const IconAtlas& channel_prints_atlas() {
  // Nine cells, so the indices run from 0 to 8, left to right and then down.
  static const IconAtlas atlas(IconAtlas::kWholeImage, 0, "ostrel-channel-prints",
                               ostrel_channel_prints_png(), 3, 3);
  return atlas;
}

}  // namespace ostrel
