// The title bar and the deck bar drawn with the kit's real fonts and read back as
// pixels at a wide and a narrow width: the deck's labels, the mark and the product name
// come out as ink, and so does every row of each opened menu, in English and in
// Simplified Chinese.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/theme/theme.h"
#include "shell/editor/title_bar.h"
#include "support/frame_pixels.h"
#include "support/title_bar_checks.h"
#include "ui/containers.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/deck/bar.h"
#include "views/dock/inspector.h"

namespace grumbolt {
namespace {

ui::ContextOptions keeping_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

struct BarsWindow {
  ui::Harness h;
  float width;
  BarInputs in;
  bool export_open = false, shortcuts_open = false, about_open = false;
  std::vector<EditorCommand> commands;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  ostrel::Theme theme;

  BarsWindow(float w, Locale language) : h({w, 420.0f}, keeping_shapes()), width(w) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
    ostrel::store_language(h.ctx(), locale_language(language));
    in.language = language;
    in.title = "Evening Groove";
    in.note_count = 3;
    in.has_content = true;
    in.has_linked_file = true;
    in.selection_empty = false;
  }
  // With a snapshot, the note inspector stands below the deck.
  std::optional<EditorSnapshot> snapshot;
  EditorSelection selection;

  void frame() {
    theme = ostrel::Theme::from_settings(h.ctx(), {});
    theme.install(h.ctx(), false);
    out = h.step([&](ui::Ui& ui) {
      title_bar_contents(ui.ctx(), in, {export_open, shortcuts_open, about_open}, commands);
      ui::central_panel(ui.ctx(), [&](ui::Ui& area) {
        show_deck_bar(area, in, export_open, commands);
        if (snapshot) show_note_inspector(area, selection, *snapshot, in.language, commands);
      });
    });
    // Textures (the font atlas) arrive with the frame that first needs them: keep them.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput all = out;
    all.textures.set = textures;
    return ostrel::testing::render_frame_pixels(all, static_cast<std::uint32_t>(width), 420,
                                                theme.background);
  }
  // The bounds of every node with one of the labels, found in the last frame.
  ui::Rect bounds(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    return n ? n->bounds : ui::Rect{};
  }
};

std::size_t ink(const ostrel::testing::FramePixels& px, ui::Rect r, ui::Color32 ground) {
  return ostrel::testing::inked_pixels(px, r, ground, 90);
}

TEST(GrumboltBarsPixels, DeckLabelsMarkAndNameAreInked) {
  const struct {
    float width;
    std::vector<std::string> labels;  // text buttons of the deck at this width
  } cases[] = {
      {1420.0f, {"Capture", "Retranscribe", "4-Str", "1/16", "1.0\u00D7"}},
      {840.0f, {"Capture", "Re-read and transcribe the linked full bass track", "1.0\u00D7"}}};
  for (const auto& c : cases) {
    BarsWindow w(c.width, Locale::En);
    w.frame();
    w.frame();
    const auto px = w.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, "grumbolt-bars-" + std::to_string(static_cast<int>(c.width)) + ".png"));
    for (const std::string& label : c.labels) {
      const ui::Rect r = w.bounds(label);
      ASSERT_TRUE(r.is_positive()) << label << " at " << c.width;
      EXPECT_GT(ink(px, r, w.theme.surface), 10u) << label << " at " << c.width;
    }
    const ui::Rect mark = w.bounds("Grumbolt");
    ASSERT_TRUE(mark.is_positive());
    EXPECT_GT(ink(px, mark, w.theme.surface), 20u);
    // The product name stands right of the mark.
    const ui::Rect name{{mark.max.x, mark.min.y}, {mark.max.x + 70.0f, mark.max.y}};
    EXPECT_GT(ink(px, name, w.theme.surface), 30u);
  }
}

// The deck's tuning drop-down at the editor's default and smallest widths: every
// tuning's label is painted whole inside the trigger's text room (its rectangle less
// the lead and the chevron), and the edit group still ends before the view group.
TEST(GrumboltBarsPixels, EveryTuningLabelShowsWholeInItsDropDown) {
  for (const float width : {860.0f, 720.0f}) {
    for (const DeckOption& tuning : tuning_options()) {
      const std::string label(tuning.label);
      BarsWindow w(width, Locale::En);
      w.in.tuning = tuning.value;
      w.frame();
      w.frame();
      const ui::Rect trigger = w.bounds(label);
      ASSERT_TRUE(trigger.is_positive()) << label << " at " << width;
      const ui::Rect room{{trigger.min.x + 10.0f, trigger.min.y},
                          {trigger.max.x - 30.0f, trigger.max.y}};
      bool painted = false;
      for (const ui::ClippedShape& s : w.h.ctx().last_shapes()) {
        const auto* t = std::get_if<ui::TextShape>(&s.shape);
        if (!t || !t->galley || !trigger.contains(t->pos)) continue;
        EXPECT_EQ(t->galley->text, label) << "at " << width;
        const ui::Rect text = ui::Rect::from_min_size(t->pos, t->galley->size);
        EXPECT_LE(text.max.x, room.max.x) << label << " at " << width;
        painted = painted || t->galley->text == label;
      }
      EXPECT_TRUE(painted) << label << " at " << width;
      const auto px = w.pixels();
      if (tuning.value == 1) {
        EXPECT_TRUE(ostrel::testing::write_frame_png(
            px, "grumbolt-deck-drop-d-" + std::to_string(static_cast<int>(width)) + ".png"));
      }
      EXPECT_GT(ink(px, room, w.theme.surface), 20u) << label << " at " << width;
      EXPECT_LT(w.bounds("Redo").max.x, w.bounds("Follow").min.x) << label << " at " << width;
    }
  }
}

TEST(GrumboltBarsPixels, EveryOpenedMenuShowsItsRows) {
  for (const Locale language : {Locale::En, Locale::ZhHans}) {
    const std::array<std::string, kMenuCount> titles = menu_titles(language);
    BarsWindow w(1420.0f, language);
    w.frame();
    const std::vector<MenuRow> menus[kMenuCount] = {file_menu(w.in),     edit_menu(w.in),
                                                    playback_menu(w.in), analysis_menu(w.in),
                                                    view_menu(w.in),     help_menu(w.in)};
    for (std::size_t m = 0; m < kMenuCount; ++m) {
      const ui::Rect title = w.bounds(titles[m]);
      ASSERT_TRUE(title.is_positive()) << titles[m];
      w.h.click_at(title.center());
      w.frame();
      w.frame();
      const auto px = w.pixels();
      if (m == 1) {
        EXPECT_TRUE(ostrel::testing::write_frame_png(px, language == Locale::En
                                                             ? "grumbolt-menu-edit-en.png"
                                                             : "grumbolt-menu-edit-zh-CN.png"));
      }
      for (const MenuRow& row : menus[m]) {
        if (row.separator) continue;
        const ui::Rect r = w.bounds(row.text);
        ASSERT_TRUE(r.is_positive()) << row.text;
        EXPECT_GT(ink(px, r, w.theme.raised), 15u) << row.text;
      }
      // Closed again before the next title.
      w.h.key_press(ui::Key::escape);
      w.frame();
      w.frame();
    }
  }
}

TEST(GrumboltBarsPixels, InspectorShowsTheNotesFields) {
  BarsWindow w(1420.0f, Locale::En);
  EditorNote n;
  n.id = "n";
  n.pitch = 33;
  n.string = 2;
  n.fret = 5;
  n.startMs = 0;
  n.endMs = 480;
  n.velocity = 96;
  w.snapshot.emplace();
  w.snapshot->notes = {n};
  w.selection = {"n"};
  w.frame();
  w.frame();
  const auto px = w.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "grumbolt-inspector-note.png"));
  // The value areas show the fret, the length and the velocity.
  for (const char* value : {"5", "480", "96"}) {
    const ui::Rect r = w.bounds(value);
    ASSERT_TRUE(r.is_positive()) << value;
    EXPECT_GT(ink(px, r, w.theme.raised), 8u) << value;
  }
}

}  // namespace
}  // namespace grumbolt
