// Every character of the editor's texts, in every language, has a glyph in the
// kit's text families: a missing one would show as an empty box in one language only.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "ostrel/fonts/fonts.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

TEST(EditorCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  ui::Context ctx;
  auto engine = std::make_shared<ui::TextEngine>();
  ctx.set_text_layouter(engine);
  ostrel::register_fonts(ctx);
  ASSERT_TRUE(engine->fonts().font_data.count(std::string(ostrel::kCjkEntry)))
      << "no CJK font: run scripts/setup";
  // One sample text per character, to name in a failure.
  std::map<char32_t, std::string_view> points;
  auto collect = [&](std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const base::Utf8Step step = base::decode_utf8_step(text, i);
      points.emplace(step.code_point, text);
      i += step.length;
    }
  };
  for (const auto& entry : editor_texts_english()) collect(entry.text);
  for (const auto& table : editor_text_translations())
    for (const auto& entry : table.entries) collect(entry.text);
  EXPECT_GT(points.size(), 500u);  // the CJK texts are among them
  for (const std::string_view family :
       {ui::kProportionalFamily, ostrel::kButtonFamily, ostrel::kEmphasisFamily}) {
    const std::vector<std::string>& entries = engine->fonts().families.at(std::string(family));
    for (const auto& [cp, sample] : points) {
      if (cp == U' ' || cp == 0xA0) continue;  // spaces have no ink to check
      std::string one;
      base::append_utf8(one, cp);
      const bool covered = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return engine->covers(e, one).value_or(false);
      });
      EXPECT_TRUE(covered) << family << " has no glyph for U+" << std::hex
                           << static_cast<std::uint32_t>(cp) << " in " << sample;
    }
  }
}

}  // namespace
}  // namespace ludmark::editor
