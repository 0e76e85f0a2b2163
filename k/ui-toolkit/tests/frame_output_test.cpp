/*
 * Pins down the byte arithmetic of colors, which are stored premultiplied by alpha, and the size
 * check of images.
 */
#include "ui/frame_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

TEST(Color32, UnmultipliedInputBecomesPremultiplied) {
  // Each channel is scaled by alpha / 255: 128 x 128 / 255 = 64.25, stored as 64.
  EXPECT_EQ(Color32::from_rgba_unmultiplied(255, 128, 0, 128),
            Color32::from_rgba_premultiplied(128, 64, 0, 128));
  EXPECT_EQ(Color32::white().multiply(0.5f), Color32::from_rgba_premultiplied(128, 128, 128, 128));
  EXPECT_TRUE(Color32::white().multiply(std::nanf("")).is_transparent());
}

TEST(Color32, InterpolatesStoredBytesWithTClamped) {
  const Color32 a = Color32::from_rgba_premultiplied(10, 20, 30, 40);
  const Color32 b = Color32::from_rgb(200, 100, 0);
  // Alpha is blended like the other bytes: (40 + 255) / 2 = 147.5, stored as 148.
  EXPECT_EQ(a.lerp_to(b, 0.5f), Color32::from_rgba_premultiplied(105, 60, 15, 148));
  EXPECT_EQ(a.lerp_to(b, -1.0f), a);
  // NaN acts as t = 0.
  EXPECT_EQ(a.lerp_to(b, std::nanf("")), a);
  EXPECT_EQ(a.lerp_to(b, 3.0f), b);
  // Halves round up: 0 -> 255 at 0.5 gives 127.5, stored as 128.
  EXPECT_EQ(Color32::black().lerp_to(Color32::white(), 0.5f), Color32::from_rgb(128, 128, 128));
}

TEST(ColorImage, WellFormedOnlyWhenCountMatchesSize) {
  ColorImage img(3, 2);
  EXPECT_TRUE(img.is_well_formed());
  img.pixels.pop_back();
  EXPECT_FALSE(img.is_well_formed());
  // A zero side is rejected although 0 x 4 calls for no pixels.
  EXPECT_FALSE(ColorImage(0, 4).is_well_formed());
}

}  // namespace
}  // namespace ui
