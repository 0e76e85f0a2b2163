/*
 * Checks that the kit's registered fonts can draw the characters of a set of texts. The texts are
 * reduced to a map of distinct code points, and each family must then have an entry for each point
 * that has ink. A control with a code point that must stay uncovered runs first, so an engine that
 * answers yes to everything cannot pass.
 */
#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "ostrel/fonts/fonts.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace plugin_testing {

void expect_kit_fonts_cover(const std::vector<std::string_view>& texts, std::size_t at_least) {
  ui::Context ctx;
  auto engine = std::make_shared<ui::TextEngine>();
  ctx.set_text_layouter(engine);
  ostrel::register_fonts(ctx);
  ASSERT_TRUE(engine->fonts().font_data.count(std::string(ostrel::kCjkEntry)))
      << "no CJK font: run scripts/setup";
  // The check can fail: an unassigned code point has no glyph in any kit family.
  const std::vector<std::string>& proportional =
      engine->fonts().families.at(std::string(ui::kProportionalFamily));
  EXPECT_FALSE(std::any_of(proportional.begin(), proportional.end(), [&](const std::string& e) {
    return engine->covers(e, "\xCD\xB8").value_or(false);  // U+0378
  }));
  // One sample text per character, to name in a failure.
  std::map<char32_t, std::string_view> points;
  for (const std::string_view text : texts)
    for (std::size_t i = 0; i < text.size();) {
      const base::Utf8Step step = base::decode_utf8_step(text, i);
      // emplace keeps the first text that held a character, so repeats change nothing and the
      // map's size counts distinct characters.
      points.emplace(step.code_point, text);
      i += step.length;
    }
  // Guards against an empty or shrunken list, which would pass with nothing checked.
  EXPECT_GT(points.size(), at_least);
  for (const std::string_view family :
       {ui::kProportionalFamily, ostrel::kButtonFamily, ostrel::kEmphasisFamily}) {
    const std::vector<std::string>& entries = engine->fonts().families.at(std::string(family));
    for (const auto& [cp, sample] : points) {
      if (cp == U' ' || cp == 0xA0) continue;  // spaces have no ink to check
      std::string one;
      base::append_utf8(one, cp);
      // One covering entry is enough for a family; an entry that gives no answer counts as not
      // covering.
      const bool covered = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return engine->covers(e, one).value_or(false);
      });
      EXPECT_TRUE(covered) << family << " has no glyph for U+" << std::hex
                           << static_cast<std::uint32_t>(cp) << " in " << sample;
    }
  }
}

}  // namespace plugin_testing
