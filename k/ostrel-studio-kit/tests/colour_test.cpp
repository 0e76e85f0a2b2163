// The studio widgets' straight channel mix.

#include "ostrel/studio/colour.h"

#include <gtest/gtest.h>

namespace ostrel::studio {
namespace {

using ui::Color32;

// Runs mix over pairs of premultiplied colours and compares all four stored channels: halfway from
// 0 to 255 is 127.5 and gives 128, and alpha 80 mixed with 0 gives 40.
TEST(Mix, MixesEveryStoredChannelRoundingHalfUpWithoutUnpremultiplying) {
  const Color32 translucent = Color32::from_rgba_premultiplied(40, 20, 0, 80);
  struct Case {
    Color32 c, d;
    // A t of 2 acts as 1, while NaN acts as 0 and returns c unchanged.
    float t;
    Color32 want;
  } cases[] = {
      {Color32::black(), Color32::white(), 0.5f,
       Color32::from_rgba_premultiplied(128, 128, 128, 255)},
      {translucent, Color32::transparent(), 0.5f, Color32::from_rgba_premultiplied(20, 10, 0, 40)},
      {translucent, Color32::white(), 0.0f, translucent},
      {translucent, Color32::white(), 1.0f, Color32::white()},
      {Color32::white(), Color32::black(), 2.0f,
       Color32::from_rgba_premultiplied(0, 0, 0, 255)},  // clamped
      {translucent, Color32::white(), std::numeric_limits<float>::quiet_NaN(), translucent},
  };
  for (const Case& c : cases) EXPECT_EQ(mix(c.c, c.d, c.t), c.want) << c.t;
}

}  // namespace
}  // namespace ostrel::studio
