/*
 * Checks the path from packed PNG bytes to a texture on screen. Small PNGs are encoded in memory,
 * with zlib supplying the checksum of a hand-made chunk, and are decoded either directly or
 * through an atlas that keeps its first result. The decoded picture is then followed through
 * halving into levels, the choice of a level from texels per pixel, and the upload that a context
 * remembers under the picture's id and level. The last tests read the kit's own sheets, so they
 * depend on the real pictures as well as on the code.
 */
#include "ostrel/primitives/atlas.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "ostrel/primitives/print.h"
#include "png_encode.h"
#include "ui/context.h"
#include "ui/harness.h"

namespace ostrel {
namespace {

using pictures::PngImage;

// A failed encode is reported here and gives an empty vector. The refusal cases need that report,
// since an empty file is refused too and would otherwise look like the expected result.
std::vector<std::byte> encode(const PngImage& image) {
  auto bytes = pictures::encode_png(image);
  EXPECT_TRUE(bytes);
  return bytes.value_or(std::vector<std::byte>{});
}

// The rows hold plain samples, four bytes a pixel and top row first, so 3 x 2 pixels make 24 bytes
// and pixel (x, y) starts at (y * w + x) * 4. The colour is straight, not premultiplied.
PngImage rgba(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
  PngImage image{w, h, 6, 8, false, {}, {}, {}};
  for (std::uint32_t i = 0; i < w * h; ++i)
    image.rows.insert(image.rows.end(), colour.begin(), colour.end());
  return image;
}

// A palette image of 1-bit samples: cheap to make at any size.
PngImage one_bit(std::uint32_t w, std::uint32_t h) {
  // Each row is padded to whole bytes, so a width of 4097 takes 513. The byte 0x55 is 01010101,
  // which alternates entries 0 and 1; entry 0 is transparent, and entry 1, past the end of the
  // transparency list, is opaque.
  PngImage image{w, h, 3, 1, false, {}, {{10, 20, 30}, {200, 100, 0}}, {0}};
  image.rows.assign(((w + 7) / 8) * h, 0x55);
  return image;
}

// Form 0 reads the whole picture. Callers often pass a temporary vector and look at the pixels
// after it is gone, so the returned Print must not refer to the encoded bytes.
std::optional<Print> decode(std::span<const std::byte> png, std::uint32_t form = 0,
                            std::uint32_t rows = 0) {
  return decode_atlas_image(IconAtlas(form, rows, "test", png, 1, 1));
}

TEST(AtlasDecode, ExpandsPalettesAndLowBitDepthsAndPremultipliesAlpha) {
  // Two-bit palette samples 0, 1, 2, 3 with the transparency chunk giving entry 1 half alpha.
  PngImage palette{4,
                   1,
                   3,
                   2,
                   false,
                   {0b00011011},
                   {{255, 0, 0}, {200, 100, 50}, {0, 0, 255}, {9, 9, 9}},
                   {255, 128}};
  const auto p = decode(encode(palette));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->size(), (std::array<std::uint32_t, 2>{4, 1}));
  const auto& px = p->image()->pixels;
  EXPECT_EQ(px[0], ui::Color32::from_rgb(255, 0, 0));
  EXPECT_EQ(px[1], ui::Color32::from_rgba_unmultiplied(200, 100, 50, 128));
  // The transparency list has two entries, so samples 2 and 3 lie past its end and must come out
  // opaque.
  EXPECT_EQ(px[2], ui::Color32::from_rgb(0, 0, 255));
  EXPECT_EQ(px[3], ui::Color32::from_rgb(9, 9, 9));

  PngImage rgb{2, 1, 2, 8, false, {1, 2, 3, 4, 5, 6}, {}, {}};
  const auto opaque = decode(encode(rgb));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->image()->pixels[1], ui::Color32::from_rgb(4, 5, 6));

  const auto straight = decode(encode(rgba(3, 2, {200, 100, 50, 128})));
  ASSERT_TRUE(straight);
  // Index 5 is the last pixel of the 3 x 2 image, so the second row has to be in place too.
  EXPECT_EQ(straight->image()->pixels[5], ui::Color32::from_rgba_unmultiplied(200, 100, 50, 128));

  // Interlaced files decode to the same pixels.
  PngImage interlaced = rgba(9, 7, {1, 2, 3, 255});
  // At 9 x 7 the image is one column wider and one row lower than the 8 x 8 tile of PNG
  // interlacing, so passes have to cope with tiles that are cut off.
  interlaced.interlaced = true;
  const auto laced = decode(encode(interlaced));
  ASSERT_TRUE(laced);
  EXPECT_EQ(laced->image()->pixels, decode(encode(rgba(9, 7, {1, 2, 3, 255})))->image()->pixels);
}

TEST(AtlasDecode, RefusesOversizedUnsupportedAndBrokenFiles) {
  const auto good = encode(rgba(2, 2, {1, 2, 3, 4}));
  // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
  // chunk before it.
  std::vector<std::byte> truncated(good.begin(), good.end() - 20);
  std::vector<std::byte> garbage(64, std::byte{0x42});
  PngImage grey{2, 2, 0, 8, false, {1, 2, 3, 4}, {}, {}};
  PngImage grey_alpha{1, 1, 4, 8, false, {1, 2}, {}, {}};
  // Each 16-bit sample takes two bytes with the high one first, so this single pixel is six bytes
  // long.
  PngImage deep{1, 1, 2, 16, false, {0, 1, 0, 2, 0, 3}, {}, {}};
  struct Case {
    const char* what;
    std::vector<std::byte> png;
  } cases[] = {
      {"truncated", truncated},
      {"not a PNG", garbage},
      {"empty", {}},
      {"grey", encode(grey)},
      {"grey and alpha", encode(grey_alpha)},
      {"16-bit", encode(deep)},
      {"4097 wide", encode(one_bit(4097, 1))},
      {"4097 high", encode(one_bit(1, 4097))},
      {"4,196,352 pixels", encode(one_bit(2049, 2048))},
  };
  // The size cases split two limits. A side of 4097 is refused while 4096 is accepted below, and
  // 2049 x 2048 has both sides well within that limit, so only its pixel count can refuse it.
  for (const auto& c : cases) EXPECT_FALSE(decode(c.png)) << c.what;
  EXPECT_TRUE(decode(encode(one_bit(4096, 1))));
}

// The file with an animation control chunk inserted after its header.
std::vector<std::byte> with_animation_chunk(std::vector<std::byte> png) {
  // The layout is a length of 8, the type, 8 bytes of data and 4 bytes left for the checksum. The
  // length counts the data alone.
  unsigned char chunk[20] = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 1, 0, 0, 0, 0};
  // A PNG checksum covers the type and the data but not the length, hence 12 bytes from offset 4.
  // It is stored high byte first: i = 0 shifts by 24 and fills chunk[16].
  const uLong crc = crc32(0, chunk + 4, 12);
  for (int i = 0; i < 4; ++i) chunk[16 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  const auto* begin = reinterpret_cast<const std::byte*>(chunk);
  png.insert(png.begin() + 33, begin, begin + 20);  // signature 8 + IHDR 25
  return png;
}

TEST(AtlasDecode, FirstRowsFormReadsOnlyThoseRowsOfAPlainImage) {
  PngImage striped = rgba(2, 4, {0, 0, 0, 255});
  // A row is 2 x 4 = 8 bytes, so row 1 is bytes 8 to 15 and the red samples of its two pixels are
  // at 8 and 12.
  for (std::size_t i = 8; i < 16; i += 4) striped.rows[i] = 90;  // row 1 red
  const auto png = encode(striped);
  const auto two = decode(png, IconAtlas::kFirstRows, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), (std::array<std::uint32_t, 2>{2, 2}));
  EXPECT_EQ(two->image()->pixels[2], ui::Color32::from_rgb(90, 0, 0));
  // The row count may run from 1 to the full height: 4 of 4 is accepted, while 0 and 5 are refused
  // rather than clamped.
  EXPECT_TRUE(decode(png, IconAtlas::kFirstRows, 4));
  EXPECT_FALSE(decode(png, IconAtlas::kFirstRows, 0));
  EXPECT_FALSE(decode(png, IconAtlas::kFirstRows, 5));
  PngImage interlaced = striped;
  interlaced.interlaced = true;
  // Interlacing spreads the top rows over several passes, so they are not a prefix of the data.
  // The same file still decodes whole.
  EXPECT_FALSE(decode(encode(interlaced), IconAtlas::kFirstRows, 2));
  EXPECT_TRUE(decode(encode(interlaced)));
  const auto animated = with_animation_chunk(png);
  EXPECT_TRUE(decode(animated));  // the whole form reads the default image
  EXPECT_FALSE(decode(animated, IconAtlas::kFirstRows, 2));
}

TEST(AtlasDecode, AFailedDecodeIsNeverRetriedAndContentKeysSeparatePictures) {
  const auto good = encode(rgba(2, 2, {1, 2, 3, 255}));
  // The buffer has the size of the good file so that the later copy fills it in place, without
  // moving the memory the atlas was given.
  std::vector<std::byte> bytes(good.size(), std::byte{0});
  const IconAtlas broken(0, 0, "broken", bytes, 1, 1);
  ui::Context ctx;
  EXPECT_FALSE(broken.print());
  std::copy(good.begin(), good.end(), bytes.begin());  // the same memory now holds a PNG
  EXPECT_FALSE(broken.print());
  // Asking for an icon goes by the remembered failure as well. The next line builds a new atlas
  // over the same memory and succeeds, so the failure belongs to the atlas object and not to the
  // bytes.
  EXPECT_FALSE(broken.icon_image(ctx, 0, 0.0f, 1.0f));
  EXPECT_TRUE(decode(bytes));

  const auto other = encode(rgba(2, 2, {1, 2, 4, 255}));
  const auto a = decode_atlas_image(IconAtlas(0, 0, "one", good, 1, 1));
  const auto b = decode_atlas_image(IconAtlas(0, 0, "two", good, 1, 1));
  const auto c = decode_atlas_image(IconAtlas(0, 0, "one", other, 1, 1));
  const auto again = decode_atlas_image(IconAtlas(0, 0, "one", good, 1, 1));
  // The id depends on both the name and the content, and is the same for a separate atlas with
  // equal inputs. Textures are stored under it, so two pictures with one id would share a texture.
  EXPECT_NE(a->id(), b->id());
  EXPECT_NE(a->id(), c->id());
  EXPECT_EQ(a->id(), again->id());
  EXPECT_EQ(a->name(), "one");
}

TEST(AtlasDecode, ConcurrentFirstUsersShareOneDecode) {
  const auto png = encode(rgba(64, 64, {5, 6, 7, 255}));
  const IconAtlas atlas(0, 0, "shared", png, 1, 1);
  const Print* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot, and the slots are read only after the joins. Comparing
  // addresses shows that print() hands out one stored object; equal pixels would not prove a
  // single decode.
  for (auto& s : seen) threads.emplace_back([&] { s = &*atlas.print(); });
  for (auto& t : threads) t.join();
  for (const Print* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(DownsampleHalf, AveragesEachByteOfFourPixelsRoundingHalfUp) {
  ui::ColorImage image(4, 2);
  const ui::Color32 a[] = {{1, 0, 255, 0}, {2, 0, 255, 1}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  const ui::Color32 b[] = {{3, 1, 255, 1}, {4, 0, 254, 1}, {9, 9, 9, 9}, {10, 10, 10, 10}};
  for (int x = 0; x < 4; ++x) {
    image.pixels[x] = a[x];
    // The image is 4 wide, so its second row starts at index 4. Each result pixel takes two
    // neighbours from a and the two below them from b.
    image.pixels[4 + x] = b[x];
  }
  const ui::ColorImage half = downsample_half(image);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  // (1+2+3+4+2) div 4 = 3, (0+0+1+0+2) div 4 = 0, (255+255+255+254+2) div 4 = 255,
  // (0+1+1+1+2) div 4 = 1; then (9+9+9+10+2) div 4 = 9.
  EXPECT_EQ(half.pixels[0], (ui::Color32{3, 0, 255, 1}));
  EXPECT_EQ(half.pixels[1], (ui::Color32{9, 9, 9, 9}));

  // Rows are taken in pairs from the top: a 2 x 4 image gives rows (0, 1) and (2, 3).
  ui::ColorImage tall(2, 4);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 2; ++x)
      tall.pixels[y * 2 + x] = {static_cast<std::uint8_t>(40 * y), 0, 0, 255};
  const auto pairs = downsample_half(tall);
  // Rows carry 0, 40, 80 and 120 in red: (0 + 0 + 40 + 40 + 2) div 4 = 20, and (80 + 80 + 120 +
  // 120 + 2) div 4 = 100.
  EXPECT_EQ(pairs.pixels[0].r, 20);
  EXPECT_EQ(pairs.pixels[1].r, 100);
}

TEST(AtlasLevels, HalveWhileMoreThan165TexelsFallOnAPixel) {
  const auto& reel = tamblin_reel_atlas().print();
  const auto& logotype = tamblin_logotype_atlas().print();
  const auto& prints = channel_prints_atlas().print();
  ASSERT_TRUE(reel && logotype && prints);
  struct Case {
    const Print* print;
    float texels_per_pixel;
    int level;
    std::uint32_t width;
  } cases[] = {
      {&*reel, 640.0f / 64.0f, 3, 80},          // 10, 5, 2.5, 1.25
      {&*reel, 640.0f / 64.0f / 2.0f, 2, 160},  // 5, 2.5, 1.25
      {&*logotype, 1.0f, 0, 800},
      {&*prints, 168.0f / 8.0f, 3, 63},  // 252 x 204, 126 x 102, 63 x 51
      {&*reel, 1.65f, 1, 320},
      {&*reel, 1.6499f, 0, 640},
      {&*reel, std::numeric_limits<float>::infinity(), 0, 640},
      {&*reel, std::numeric_limits<float>::quiet_NaN(), 0, 640},
  };
  for (const auto& c : cases) {
    // Halving goes on while the ratio is at least 1.65, so 1.65 gives level 1 and 1.6499 stays at
    // 0. Infinity and NaN also give level 0, so a bad ratio still leads to a level that exists.
    const int level = atlas_level_for(*c.print, c.texels_per_pixel);
    EXPECT_EQ(level, c.level) << c.texels_per_pixel;
    EXPECT_EQ(c.print->level(level)->width, c.width) << c.texels_per_pixel;
  }
  EXPECT_EQ(prints->level(3)->height, 51u);
  // The sheet ends at 63 x 51, whose sides are odd. Its ratio of 21 is still 2.625 after three
  // halvings, so the choice has to stop at the last level there is.
  EXPECT_FALSE(prints->level(4));
}

TEST(AtlasLevels, EachLevelIsUploadedOncePerContextUnderThePrintIdAndLevel) {
  const IconAtlas& reel = tamblin_reel_atlas();
  ui::Harness h;
  // The ratio passed to icon_image is in texels per point. Here 10 texels a point are 5 a pixel,
  // then 2.5, then 1.25, which is level 2.
  h.set_pixels_per_point(2.0f);
  std::optional<AtlasImage> first, second;
  const auto& out = h.step([&](ui::Ui& ui) {
    first = reel.icon_image(ui.ctx(), 0, 0.0f, 640.0f / 64.0f);
    second = reel.icon_image(ui.ctx(), 0, 0.0f, 640.0f / 64.0f);
  });
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->texture, second->texture);
  EXPECT_EQ(first->uv, (ui::Rect{{0, 0}, {1, 1}}));
  std::size_t uploads = 0;
  for (const auto& [id, delta] : out.textures.set) {
    if (id != first->texture) continue;
    ++uploads;
    EXPECT_EQ(delta.image.width, 160u);  // level 2 at 2 pixels per point
    EXPECT_EQ(delta.options.magnification, ui::TextureFilter::linear);
    EXPECT_EQ(delta.options.minification, ui::TextureFilter::linear);
    EXPECT_EQ(delta.options.wrap, ui::TextureWrap::clamp_to_edge);
    EXPECT_EQ(delta.options.mipmap, ui::MipmapMode::none);
  }
  EXPECT_EQ(uploads, 1u);
  // The context's memory is the cache: the texture id is kept under the print's id combined with
  // the level, so different levels of one picture do not replace each other.
  EXPECT_EQ(h.ctx().memory().read<ui::TextureId>(reel.print()->id().with_index(2)), first->texture);
  // A later frame finds the texture; another context uploads its own.
  const auto& later = h.step([&](ui::Ui& ui) { reel.icon_image(ui.ctx(), 0, 0.0f, 10.0f); });
  EXPECT_TRUE(later.textures.set.empty());
  ui::Context other;
  EXPECT_TRUE(reel.icon_image(other, 0, 0.0f, 10.0f));
}

TEST(AtlasCells, CellCoordinatesInsetsAndBadRequests) {
  const IconAtlas& prints = channel_prints_atlas();
  ui::Context ctx;
  const auto empty_cell = prints.icon_image(ctx, 7, 0.0f, 1.0f);
  ASSERT_TRUE(empty_cell);
  // Cells count along the rows of a 3 x 3 grid of 168 x 136 texels. Index 7 is column 1 of row 2,
  // so x runs from 168 to 336 and y from 272 to 408.
  EXPECT_FLOAT_EQ(empty_cell->uv.min.x, 168.0f / 504.0f);
  EXPECT_FLOAT_EQ(empty_cell->uv.min.y, 272.0f / 408.0f);
  EXPECT_FLOAT_EQ(empty_cell->uv.max.x, 336.0f / 504.0f);
  EXPECT_FLOAT_EQ(empty_cell->uv.max.y, 1.0f);

  const auto window = prints.icon_image(ctx, 4, 67.9f, 1.0f);
  ASSERT_TRUE(window);
  // The inset comes off all four sides: 168 - 2 x 67.9 = 32.2 and 136 - 2 x 67.9 = 0.2.
  EXPECT_NEAR((window->uv.max.x - window->uv.min.x) * 504.0f, 32.2f, 1e-3f);
  EXPECT_NEAR((window->uv.max.y - window->uv.min.y) * 408.0f, 0.2f, 1e-3f);

  const float inf = std::numeric_limits<float>::infinity();
  // An inset of 68 is half the cell's height and would leave nothing. Index 9 is one past the last
  // cell.
  for (const auto& [index, inset] :
       {std::pair{9u, 0.0f}, std::pair{4u, 68.0f}, std::pair{4u, -0.5f}, std::pair{4u, inf},
        std::pair{4u, std::nanf("")}})
    EXPECT_FALSE(prints.icon_image(ctx, index, inset, 1.0f)) << index << " " << inset;
  const auto png = encode(rgba(4, 4, {1, 1, 1, 255}));
  EXPECT_FALSE(IconAtlas(0, 0, "no grid", png, 0, 3).icon_image(ctx, 0, 0.0f, 1.0f));
  // The grid has 2^40 cells, a product that wraps to 0 in 32 bits, so the refusal must not hang on
  // a plain 32-bit count.
  EXPECT_FALSE(
      IconAtlas(0, 0, "huge grid", png, 1u << 20, 1u << 20).icon_image(ctx, 0, 0.0f, 1.0f));
}

// Whether any pixel of the cell has ink.
bool cell_has_ink(const Print& print, std::uint32_t index) {
  const auto& image = *print.image();
  // The grid is fixed to the channel sheet, three cells across and 504 texels wide. Index 5 starts
  // at (336, 136); an index above 8 would read past the pixels.
  const std::uint32_t x0 = (index % 3) * 168, y0 = (index / 3) * 136;
  for (std::uint32_t y = y0; y < y0 + 136; ++y)
    for (std::uint32_t x = x0; x < x0 + 168; ++x)
      if (image.pixels[y * image.width + x].a != 0) return true;
  return false;
}

TEST(KitPictures, SheetsHaveTheirSizesAndEveryChannelCellButTheLastTwoHasAPicture) {
  const auto& reel = tamblin_reel_atlas().print();
  const auto& logotype = tamblin_logotype_atlas().print();
  const auto& prints = channel_prints_atlas().print();
  ASSERT_TRUE(reel && logotype && prints);
  EXPECT_EQ(reel->size(), (std::array<std::uint32_t, 2>{640, 640}));
  EXPECT_EQ(logotype->size(), (std::array<std::uint32_t, 2>{800, 144}));
  EXPECT_EQ(prints->size(), (std::array<std::uint32_t, 2>{504, 408}));
  EXPECT_EQ(reel->name(), "tamblin-reel");
  // Pixels are stored row by row, so row 320, column 320 is at 320 * 640 + 320.
  EXPECT_EQ(reel->image()->pixels[320 * 640 + 320].a, 255);  // the hub
  EXPECT_EQ(reel->image()->pixels[0].a, 0);                  // outside the flange
  for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(cell_has_ink(*prints, i), i < 7) << i;
  // The logotype is white ink for the views to tint.
  for (const auto& px : logotype->image()->pixels) {
    // White with premultiplied alpha has colour bytes equal to its alpha. ASSERT ends the test at
    // the first bad pixel instead of reporting thousands.
    ASSERT_EQ(px.r, px.a);
    ASSERT_EQ(px.b, px.a);
  }
  // In premultiplied colours no channel can exceed alpha, which also means that a pixel with zero
  // alpha holds no colour.
  for (const auto* sheet : {&*reel, &*prints})
    for (const auto& px : sheet->image()->pixels)
      ASSERT_TRUE(px.r <= px.a && px.g <= px.a && px.b <= px.a);
}

}  // namespace
}  // namespace ostrel
