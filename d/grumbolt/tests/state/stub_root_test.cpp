// The stand-in root drawn with the kit's real fonts and read back as pixels: the host
// status and the status line come out as glyphs in English and in Chinese.

#include "state/editor/stub_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace grumbolt {
namespace {

class StillBridge : public EditorBridge {
 public:
  std::uint64_t change_counter() const override { return 1; }
  EditorSnapshot snapshot() override { return {}; }
};

// One frame of the root, with `line` standing in for the status line when given.
ostrel::testing::FramePixels render_root(Locale locale, const std::string* line = nullptr) {
  EditorState state{std::make_shared<StillBridge>(), editor_preferences(std::nullopt)};
  // The first frame settles the starting language; the menu's choice follows it.
  state.begin_frame(base::Language::English, std::nullopt, std::nullopt, false);
  state.set_language(locale);
  EditorState::Frame frame =
      state.begin_frame(base::Language::English, std::nullopt, std::nullopt, false);
  if (line) frame.status.status_line = *line;
  ui::Harness h({480, 120});
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  // Textures (the font atlas) arrive with the frame that first needs them: keep them all.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = h.step([&](ui::Ui& ui) { show_stub_root(ui, frame); });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  return ostrel::testing::render_frame_pixels(out, 480, 120, ui::Color32::white());
}

// Dark pixels in rows [y0, y1).
std::size_t inked(const ostrel::testing::FramePixels& f, std::uint32_t y0, std::uint32_t y1) {
  std::size_t n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = 0; x < f.width; ++x) n += f.at(x, y)[0] < 160;
  return n;
}

bool same_rows(const ostrel::testing::FramePixels& a, const ostrel::testing::FramePixels& b,
               std::uint32_t y0, std::uint32_t y1) {
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

TEST(GrumboltStubRoot, StatusTextsComeOutAsGlyphs) {
  const auto en = render_root(Locale::En);
  const auto zh = render_root(Locale::ZhHans);
  EXPECT_TRUE(ostrel::testing::write_frame_png(en, "grumbolt-root-en.png"));
  EXPECT_TRUE(ostrel::testing::write_frame_png(zh, "grumbolt-root-zh-CN.png"));
  // "VST3 Ready" in the first row in both, the same way.
  EXPECT_GT(inked(en, 0, 20), 40u);
  EXPECT_TRUE(same_rows(en, zh, 0, 20));
  // The status line differs between the languages and is inked in Chinese.
  EXPECT_FALSE(same_rows(en, zh, 20, 40));
  EXPECT_GT(inked(zh, 20, 40), 100u);
  // The Chinese text is not the missing-glyph box: characters no font holds (private
  // use) draw differently.
  const std::string no_glyphs(
      "\uE000\uE001\uE002\uE003\uE004\uE005\uE006\uE007\uE008\uE009\uE00A\uE00B\uE00C");
  const auto boxes = render_root(Locale::ZhHans, &no_glyphs);
  EXPECT_FALSE(same_rows(zh, boxes, 20, 40));
}

}  // namespace
}  // namespace grumbolt
