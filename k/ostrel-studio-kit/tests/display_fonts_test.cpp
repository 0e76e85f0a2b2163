// The display typefaces: what registration leaves in the fonts, that each face holds
// the characters the kit sets in it, the heavy instance of the variable face, and the
// licence notices.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ostrel/dialogs/notices.h"
#include "ostrel/studio/analysis/display_fonts.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "support/frame_pixels.h"
#include "ui/fonts.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::studio {
namespace {

// Registers the display faces into a context's text engine and checks the font definitions, the
// characters each face covers, the drawn weight and the licence texts. The engine has to be set on
// the context before register_display_fonts runs, since registration goes through the context to
// reach it. Coverage is asked of the engine directly, while weight is measured by rendering a
// frame and adding up its alpha. The family list drives both the registration checks and the
// expected order of the notices.
TEST(display_fonts, RegistrationMakesOneFamilyPerFace) {
  auto engine = std::make_shared<ui::TextEngine>();
  ui::Context ctx;
  ctx.set_text_layouter(engine);
  EXPECT_FALSE(ctx.has_font_family("barlow"));
  register_display_fonts(ctx);
  const ui::FontDefinitions& defs = engine->fonts();
  for (std::string_view family : kDisplayFamilies) {
    EXPECT_TRUE(ctx.has_font_family(family)) << family;
    const auto it = defs.families.find(family);
    ASSERT_NE(it, defs.families.end());
    // The family lists its own face and no fallback, so a character the face lacks is not taken
    // from another font here.
    EXPECT_EQ(it->second, std::vector<std::string>{std::string(family)});
    const ui::FontData& data = defs.font_data.at(std::string(family));
    EXPECT_EQ(data.bytes, display_font_bytes(family));
    // The digital face is the one with a variation set, its weight axis at 850; the others must
    // carry none.
    if (family == "digital")
      EXPECT_EQ(data.variations, (std::vector<ui::FontVariation>{{"wght", 850.0f}}));
    else
      EXPECT_TRUE(data.variations.empty()) << family;
  }
  EXPECT_EQ(display_font_bytes("ui"), nullptr);

  // Again: nothing changes, so laid-out text stays cached.
  engine->layout("Gain", ui::FontId{14.0f, "barlow"}, ui::Color32::white(), 1e30f);
  const std::size_t cached = engine->cached_galleys();
  // With an empty cache the comparison after the second registration would hold without proving
  // anything.
  ASSERT_GT(cached, 0u);
  register_display_fonts(ctx);
  EXPECT_EQ(engine->cached_galleys(), cached);

  ui::Context plain;  // no text engine: nothing to register into
  register_display_fonts(plain);
  EXPECT_FALSE(plain.has_font_family("barlow"));
}

TEST(display_fonts, EveryFaceHoldsWhatTheKitSetsInIt) {
  auto shared = std::make_shared<ui::TextEngine>(ui::FontDefinitions{});
  ui::TextEngine& engine = *shared;
  ui::Context ctx;
  ctx.set_text_layouter(shared);
  register_display_fonts(ctx);
  const std::string ascii = [] {
    std::string s;
    // The loop ends at '~', which is 126, so c stops at 127 and cannot overflow a signed char.
    for (char c = ' '; c <= '~'; ++c) s += c;
    return s;
  }();
  struct Case {
    std::string_view family;
    std::string text;
  };
  const Case cases[] = {{"brush", std::string(kBrushGlyphs)},
                        {"stamp", std::string(kStampGlyphs)},
                        {"engraved", std::string(kEngravedGlyphs)},
                        {"block", std::string(kBlockGlyphs)},
                        {"script", "Привет, мир"},
                        {"script", ascii},
                        {"barlow", ascii},
                        {"serif", ascii},
                        {"digital", "0123456789 -+.,:%dB"}};
  for (const Case& c : cases) {
    // Character by character, so a missing one is named.
    for (std::size_t i = 0; i < c.text.size();) {
      std::size_t n = 1;
      while (i + n < c.text.size() && (static_cast<unsigned char>(c.text[i + n]) & 0xC0) == 0x80) ++n;
      const std::string ch = c.text.substr(i, n);
      // Comparing with a filled optional makes an empty answer fail as well as a false one.
      EXPECT_EQ(engine.covers(std::string(c.family), ch), std::optional<bool>(true))
          << c.family << " lacks '" << ch << "'";
      i += n;
    }
  }
  // The cut faces hold nothing beyond their lists.
  EXPECT_EQ(engine.covers("brush", "专"), std::optional<bool>(false));
  EXPECT_EQ(engine.covers("stamp", "a"), std::optional<bool>(false));
}

// The ink of "888" in a family at 40 points, summed over the rendered pixels.
double ink(std::string_view family, float weight) {
  ui::FontDefinitions defs;
  ui::FontData data;
  // The bytes are the digital face's whatever family is passed; family is the name they are
  // registered under and drawn with.
  data.bytes = display_font_bytes("digital");
  data.variations = {{"wght", weight}};
  defs.insert("digital-test", data, family, ui::FontPriority::highest);
  ui::Harness h({200.0f, 80.0f});
  // Each call builds its own engine, so the two weights never share glyphs or layouts.
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(std::move(defs)));
  const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
    ui.painter().text({10.0f, 10.0f}, ui::Align2::left_top(), "888", ui::FontId{40.0f, std::string(family)},
                      ui::Color32::white());
  });
  const auto px = ostrel::testing::render_frame_pixels(out, 200, 80, std::nullopt);
  double sum = 0.0;
  // p[3] is alpha, so the sum follows how much area the strokes cover, with partly covered edge
  // pixels counted in part.
  for (const auto& p : px.pixels) sum += p[3];
  return sum;
}

TEST(display_fonts, DigitalAtWeight850IsHeavierThanAt400) {
  const double heavy = ink("digital", 850.0f);
  const double regular = ink("digital", 400.0f);
  // If nothing were drawn at 400, the ratio below would say nothing about weight.
  EXPECT_GT(regular, 0.0);
  EXPECT_GT(heavy, regular * 1.3);
}

TEST(display_fonts, NoticesHoldEveryLicence) {
  const std::vector<Notice> notices = parse_notices(display_font_notices());
  // The loop indexes kDisplayFamilies by notice, so the counts must agree first. Notices are also
  // expected in the order of that list: a new face needs its notice at the same position.
  ASSERT_EQ(notices.size(), kDisplayFamilies.size());
  for (std::size_t i = 0; i < notices.size(); ++i) {
    EXPECT_NE(notices[i].name.find(kDisplayFamilies[i]), std::string_view::npos) << notices[i].name;
    EXPECT_EQ(notices[i].licence, std::optional<std::string_view>("SIL Open Font License 1.1"));
    EXPECT_NE(notices[i].body.find("Copyright"), std::string_view::npos);
    EXPECT_NE(notices[i].body.find("Reserved Font Name"), std::string_view::npos);  // the OFL text
  }
}

}  // namespace
}  // namespace ostrel::studio
