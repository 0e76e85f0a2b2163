#include "ui/frame_output.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Color32, UnmultipliedInputBecomesPremultiplied) {
  EXPECT_EQ(Color32::from_rgba_unmultiplied(255, 128, 0, 128),
            Color32::from_rgba_premultiplied(128, 64, 0, 128));
  EXPECT_EQ(Color32::white().multiply(0.5f), Color32::from_rgba_premultiplied(128, 128, 128, 128));
  EXPECT_TRUE(Color32::white().multiply(std::nanf("")).is_transparent());
}

TEST(ColorImage, WellFormedOnlyWhenCountMatchesSize) {
  ColorImage img(3, 2);
  EXPECT_TRUE(img.is_well_formed());
  img.pixels.pop_back();
  EXPECT_FALSE(img.is_well_formed());
  EXPECT_FALSE(ColorImage(0, 4).is_well_formed());
}

}  // namespace
}  // namespace ui
