/*
 * Exercises the small helpers behind product branding and labels, most of them as tables of input
 * and expected result. The texture tests encode PNG bytes in memory, pass them through
 * product_mark_texture inside a harness frame, and check which textures come back or which pixels
 * the frame uploads. Textures are remembered per product id in the UI context, so the order of
 * calls within one harness matters. The remaining tests call plain functions or setters and need
 * no frame.
 */
#include "ostrel/shell/product_mark.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "png_encode.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

// An encoding failure is recorded as a test failure and yields empty bytes, so the caller carries
// on without reading an empty optional.
std::vector<std::byte> png(pictures::PngImage image) {
  auto bytes = pictures::encode_png(image);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::byte>{});
}

pictures::PngImage rgba(std::uint32_t w, std::uint32_t h) {
  return pictures::rgba_png(w, h, std::vector<std::array<std::uint8_t, 4>>(w * h, {64, 32, 0, 128}));
}

TEST(ProductMark, DecodesOnlySmallRgba8OnceAndNeverRetriesAFailure) {
  // Colour type 3 is PNG's palette form: the four bytes are indices into the two colours.
  pictures::PngImage palette{2, 2, 3, 8, false, {0, 1, 1, 0}, {{{255, 0, 0}}, {{0, 0, 255}}}, {}};
  // One RGBA pixel at 16 bits per channel takes 4 x 2 = 8 bytes, hence the vector of eight.
  pictures::PngImage deep{1, 1, 6, 16, false, std::vector<std::uint8_t>(8, 200)};
  const std::vector<std::byte> good = png(rgba(512, 512));
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    bool texture;
  };
  const Case cases[] = {
      {"512 x 512 RGBA8", good, true},
      {"600 x 400", png(rgba(600, 400)), false},
      {"palette", png(palette), false},
      {"16-bit", png(deep), false},
      {"not a PNG", {std::byte{1}, std::byte{2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, because an entry for "prod" left by an earlier case would
    // otherwise decide this one.
    testing::KitHarness k;
    std::optional<ui::TextureId> first, again, other;
    k.step([&](ui::Ui& ui) {
      first = product_mark_texture(ui.ctx(), "prod", c.bytes);
      // The entry decides: the same product with other bytes is not decoded again.
      again = product_mark_texture(ui.ctx(), "prod", c.texture ? c.bytes : good);
      other = product_mark_texture(ui.ctx(), "other", c.bytes);
    });
    EXPECT_EQ(first.has_value(), c.texture);
    EXPECT_EQ(again, first);
    EXPECT_EQ(other.has_value(), c.texture);
    if (c.texture) { EXPECT_NE(*other, *first); }  // one entry per product id
  }
}

TEST(ProductMark, PremultipliesThePixelsItUploads) {
  testing::KitHarness k;
  const std::vector<std::byte> bytes = png({1, 1, 6, 8, false, {200, 100, 0, 128}});
  std::optional<ui::TextureId> id;
  const ui::FrameOutput& out = k.step([&](ui::Ui& ui) { id = product_mark_texture(ui.ctx(), "p", bytes); });
  ASSERT_TRUE(id.has_value());
  // Without this flag the test would pass if the frame uploaded no texture with this id, since the
  // loop would then compare nothing.
  bool seen = false;
  for (const auto& [tex, delta] : out.textures.set)
    if (tex == *id) {
      seen = true;
      EXPECT_EQ(delta.image.pixels.at(0), ui::Color32::from_rgba_unmultiplied(200, 100, 0, 128));
    }
  EXPECT_TRUE(seen);
}

TEST(FileTypeIcon, ChoosesByTheEndOfTheName) {
  // Letter case is ignored, a name that is only an extension counts, and only the last extension
  // decides: "take.wav.bak" is not audio. Unknown or absent extensions get the clock.
  const std::pair<const char*, Icon> cases[] = {
      {"C:\\Audio\\TAKE.WAV", Icon::FileAudio}, {".wav", Icon::FileAudio},
      {"score.MusicXML", Icon::Music},          {"capture.pcapng", Icon::FileCode},
      {"notes.md", Icon::FileText},             {"take.wav.bak", Icon::Clock},
      {"archive.zip", Icon::Clock},             {"", Icon::Clock},
  };
  for (const auto& [name, icon] : cases) EXPECT_EQ(file_type_icon(name), icon) << name;
  // These pin the numeric values of the icons, so reordering the enumeration fails here even
  // though the named comparisons above would still pass.
  EXPECT_EQ(static_cast<int>(file_type_icon("x.mid")), 115);
  EXPECT_EQ(static_cast<int>(file_type_icon("x")), 197);
}

TEST(PlatformKeyLabels, WritesWindowsKeyNames) {
  // The pair "Ctrl / Cmd", with or without spaces, collapses into one Ctrl. A lone Cmd is replaced
  // by itself, so "Cmd+Ctrl" becomes "Ctrl+Ctrl", and lower-case words stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl / Cmd+Shift+S", "Ctrl+Shift+S"}, {"Ctrl/Cmd+O", "Ctrl+O"},
      {"Cmd+Option+Z", "Ctrl+Alt+Z"},         {"Cmd+Ctrl+X", "Ctrl+Ctrl+X"},
      {"Option", "Alt"},                      {"Shift+Tab", "Shift+Tab"},
      {"cmd+option", "cmd+option"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform_key_labels(in), out) << in;
}

TEST(FormatElapsed, WholeSecondsThenMinutes) {
  // Seconds are rounded before they are split: 59.6 becomes 60 and reads 1:00. There is no hour
  // field, so 3725 s is 62 x 60 + 5. Infinity stops at the largest 32-bit unsigned count,
  // 4294967295 = 71582788 x 60 + 15.
  const std::pair<float, const char*> cases[] = {
      {59.4f, "59s"}, {59.6f, "1:00"}, {-3.0f, "0s"},       {NAN, "0s"},
      {65.0f, "1:05"}, {3725.0f, "62:05"}, {7500.0f, "125:00"}, {INFINITY, "71582788:15"},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(format_elapsed(s), text) << s;
}

TEST(BrandHeading, SettersKeepFontAndANonNegativeReserve) {
  BrandHeading h;
  h.font(ui::FontId{18.0f, "proportional"}, ui::Color32::from_rgb(1, 2, 3)).reserve_trailing(-4.0f);
  EXPECT_EQ(h.title_font->size, 18.0f);
  EXPECT_EQ(*h.title_colour, ui::Color32::from_rgb(1, 2, 3));
  EXPECT_EQ(h.trailing, 0.0f);
  EXPECT_EQ(h.reserve_trailing(36.0f).trailing, 36.0f);
}

}  // namespace
}  // namespace ostrel
