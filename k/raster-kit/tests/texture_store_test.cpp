/*
 * Checks how a texture store applies batches of whole images and patches, how it numbers them, and
 * how it frees entries. The changes of a batch are applied in order, and each one that succeeds
 * takes the next value of a counter shared by all keys. That number becomes the texture's
 * generation, so the tests compare texels and generations together to tell an applied change from
 * an ignored one.
 */
#include "raster/texture_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/pixel.h"

namespace raster {
namespace {

const TextureKey kA{ui::TextureKind::managed, 1};
const TextureKey kB{ui::TextureKind::user, 1};  // same number, other kind

// Fills the image row by row with a running value, so a misplaced texel shows up. With seed 0,
// texel 2 is {2, 3, 4, 255}; values wrap at 256.
ui::ColorImage image(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  ui::ColorImage img(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(seed + i);
    img.pixels[i] = {v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2), 255};
  }
  return img;
}

// No position means that the image replaces the whole texture.
TextureChange whole(TextureKey key, ui::ColorImage img) {
  return {key, ui::ImageDelta{std::move(img), {}, std::nullopt}};
}

// A position makes the change a patch whose top-left corner lands on texel (x, y).
TextureChange patch(TextureKey key, ui::ColorImage img, std::uint32_t x, std::uint32_t y,
                    ui::SampleOptions options = {}) {
  return {key, ui::ImageDelta{std::move(img), options, std::pair{x, y}}};
}

TEST(TextureStore, StoresColoursInTheSurfaceChannelOrder) {
  for (bool bgra : {false, true}) {
    TextureStore store;
    ui::ColorImage img(1, 1, {10, 20, 30, 40});
    const std::vector changes{whole(kA, img)};
    apply_texture_changes(store, changes, bgra);
    const CpuTexture* t = store.find_texture(kA);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(unpack_pixel(t->texels[0]), bgra ? (Pixel{30, 20, 10, 40}) : (Pixel{10, 20, 30, 40}));
    // The first texel is also kept in a field of its own, which has to agree with the array in
    // either channel order.
    EXPECT_EQ(t->first_texel, t->texels[0]);
  }
}

TEST(TextureStore, GenerationsFollowTheCounterAcrossKeys) {
  TextureStore store;
  const std::vector changes{whole(kA, image(2, 2, 0)), whole(kB, image(3, 1, 0)),
                            whole(kA, image(5, 4, 7))};
  apply_texture_changes(store, changes, false);
  // The three changes take 1, 2 and 3 in order; kA was set first and last, so it ends at 3 and its
  // earlier 1 is gone.
  EXPECT_EQ(store.find_generation(kA), 3u);
  EXPECT_EQ(store.find_generation(kB), 2u);
  EXPECT_EQ(store.generation, 3u);
  // The later whole image replaced the first, size included.
  const CpuTexture* a = store.find_texture(kA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 5u);
  EXPECT_EQ(a->height, 4u);
  EXPECT_EQ(a->texel_count, 20u);
  EXPECT_EQ(a->texels.size(), 20u);
  // The bounds are the last valid indices: 5 - 1 and 4 - 1.
  EXPECT_EQ(a->max_x, 4);
  EXPECT_EQ(a->max_y, 3);
  EXPECT_EQ(a->width_f, 5.0f);
}

TEST(TextureStore, PatchRewritesTexelsOptionsAndFirstTexel) {
  TextureStore store;
  ui::SampleOptions nearest_repeat{ui::TextureFilter::nearest, ui::TextureFilter::nearest,
                                   ui::TextureWrap::repeat, ui::MipmapMode::none};
  const std::vector changes{whole(kA, image(4, 3, 0)),
                            patch(kA, ui::ColorImage(2, 2, {9, 9, 9, 9}), 0, 0, nearest_repeat),
                            patch(kA, ui::ColorImage(1, 1, {7, 7, 7, 7}), 3, 2)};
  apply_texture_changes(store, changes, false);
  const CpuTexture* t = store.find_texture(kA);
  ASSERT_NE(t, nullptr);
  const std::uint32_t nine = pack_pixel({9, 9, 9, 9});
  // In a texture 4 wide, the 2 x 2 patch at the origin covers texels 0 and 1, then 4 and 5. The
  // single texel at (3, 2) is 2 x 4 + 3 = 11.
  for (std::size_t i : {0u, 1u, 4u, 5u}) EXPECT_EQ(t->texels[i], nine) << i;
  EXPECT_EQ(t->texels[2], pack_pixel({2, 3, 4, 255}));
  EXPECT_EQ(t->texels[11], pack_pixel({7, 7, 7, 7}));
  EXPECT_EQ(t->width, 4u);
  EXPECT_EQ(sample_texel(*t, 0.0f, 0.0f), nine);
  // Patches take generations too: one whole image and two patches make 3.
  EXPECT_EQ(store.find_generation(kA), 3u);
}

TEST(TextureStore, IgnoresChangesThatCannotApplyWithoutBumpingGenerations) {
  TextureStore store;
  const std::vector setup{whole(kA, image(4, 4, 0))};
  apply_texture_changes(store, setup, false);
  // A copy, so that later changes to the store cannot alter the expected texels.
  const std::vector<std::uint32_t> before = store.find_texture(kA)->texels;

  ui::ColorImage short_image(2, 2);
  // Leaves three colours for a 2 x 2 image.
  short_image.pixels.pop_back();
  // The huge position guards against wrapping: 0xFFFFFFFF + 1 is 0 in 32 bits, which would seem to
  // lie inside the 4 x 4 texture.
  struct Case {
    const char* name;
    TextureChange change;
  } cases[] = {
      {"patch of an absent key", patch(kB, image(1, 1, 0), 0, 0)},
      {"patch past the right edge", patch(kA, image(2, 1, 0), 3, 0)},
      {"patch past the bottom edge", patch(kA, image(1, 2, 0), 0, 3)},
      {"patch at a huge position", patch(kA, image(1, 1, 0), 0xFFFFFFFFu, 0xFFFFFFFFu)},
      {"empty patch", patch(kA, ui::ColorImage(0, 0), 0, 0)},
      {"colour count below width x height", whole(kA, short_image)},
      {"patch with a short colour list", patch(kA, short_image, 0, 0)},
      {"empty whole image", whole(kA, ui::ColorImage(0, 3))},
  };
  for (const Case& c : cases) {
    const std::vector one{c.change};
    apply_texture_changes(store, one, false);
    EXPECT_EQ(store.generation, 1u) << c.name;
    EXPECT_EQ(store.find_texture(kA)->texels, before) << c.name;
    // A refused patch must not leave an entry behind for its key.
    EXPECT_FALSE(store.find_texture(kB)) << c.name;
  }
  // The counter was left alone, so the next applied change gets 2.
  const std::vector later{whole(kB, image(1, 1, 0))};
  apply_texture_changes(store, later, false);
  EXPECT_EQ(store.find_generation(kB), 2u);
  EXPECT_EQ(store.find_generation(kA), 1u);
}

TEST(TextureStore, FreeRemovesTextureAndGenerationAndLaterSetGetsANewOne) {
  TextureStore store;
  const std::vector set{whole(kA, image(1, 1, 0)), whole(kB, image(1, 1, 0))};
  apply_texture_changes(store, set, false);
  // The second key was never stored; freeing it must do no harm to the others.
  const std::vector<TextureKey> gone{kA, TextureKey{ui::TextureKind::user, 99}};
  free_textures(store, gone);
  EXPECT_FALSE(store.find_texture(kA));
  EXPECT_FALSE(store.find_generation(kA));
  EXPECT_TRUE(store.find_texture(kB));
  const std::vector again{whole(kA, image(1, 1, 0))};
  apply_texture_changes(store, again, false);
  // Freeing does not turn the counter back: 1 and 2 were used, so the returning key gets 3 and
  // cannot be mistaken for its old contents.
  EXPECT_EQ(store.find_generation(kA), 3u);
}

TEST(TextureStoreDeathTest, ExhaustedCounterStops) {
  TextureStore store;
  // No number is left after this one; wrapping round would hand out old generations again.
  store.generation = std::numeric_limits<std::uint64_t>::max();
  const std::vector set{whole(kA, image(1, 1, 0))};
  EXPECT_DEATH(apply_texture_changes(store, set, false), "texture generations exhausted");
}

}  // namespace
}  // namespace raster
