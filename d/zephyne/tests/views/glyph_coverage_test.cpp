// Every character of the drum editor's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h), and so do the editor's own
// Chinese lines and the language names of the menu.

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/shell/catalog.h"
#include "views/shell/modals.h"
#include "views/workspace/analysis_popover.h"
#include "views/workspace/toolbar.h"

namespace zephyne {
namespace {

TEST(ZephyneCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  std::vector<std::string_view> texts =
      plugin_testing::catalog_texts(zephyne_words_english(), zephyne_translated_tables());
  for (std::string_view own :
       {"转写全轨", "重新转写全轨", "✓ ", "  ›", "English", "简体中文", "繁體中文", "日本語",
        "한국어", "Deutsch", "Français", "Español", "Português", "Русский"})
    texts.push_back(own);
  // The workspace's own lines: the Chinese toolbar and host-track texts, the legend's
  // positions and the shortcut table.
  for (std::string_view own : {"导出 MIDI", "显示/隐藏律动网格"}) texts.push_back(own);
  std::vector<std::string> built;
  built.push_back(workspace::capture_stop_text({true, false, 1.0, 0}, true));
  for (const bool file : {false, true}) {
    const workspace::HostTrackTexts t =
        workspace::host_track_texts({false, file, true, false, true});
    built.insert(built.end(), {t.transcribe, t.transcribe_hover, t.capture, t.capture_hover});
  }
  for (const auto& column : editor::notation_legend(base::Language::English))
    for (const editor::LegendCell& cell : column) built.emplace_back(cell.position);
  for (const ostrel::ShortcutCategory& group : editor::shortcut_table())
    for (const ostrel::ShortcutRow& row : group.rows)
      built.insert(built.end(), {std::string(row.keys), std::string(row.label)});
  for (const std::string& text : built) texts.push_back(text);
  plugin_testing::expect_kit_fonts_cover(texts, 500);
}

}  // namespace
}  // namespace zephyne
