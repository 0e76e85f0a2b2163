// The menu item row (width, colours, check mark, focus and hover), the labeled list row
// and the separator's colour.

#include "ostrel/components/menu_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"
#include "support/menu_model.h"
#include "ui/text.h"

namespace ostrel {
namespace {

using ui::Color32;

// Every character 10 points wide whatever the size, rows one size high: texts of a
// chosen width in points.
class TenPointFont final : public ui::TextLayouter {
 public:
  // Ignores the wrap width, the last parameter, so a text stays on one row however narrow its
  // place is. 18 characters come out 180 points wide.
  ui::GalleyPtr layout(std::string_view text, const ui::FontId& font, Color32 color,
                       float) override {
    auto g = std::make_shared<ui::Galley>();
    g->text = std::string(text);
    float x = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Skips UTF-8 continuation bytes (10xxxxxx), so a character of several bytes still gets one
      // glyph: "é" is two bytes and 10 points wide.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      g->glyphs.push_back({ui::Rect{{x, 0.0f}, {x + 10.0f, font.size}}, ui::Rect{}, color});
      x += 10.0f;
    }
    // The row is added for an empty text too, with no glyphs and a width of 0, so a galley has one
    // row whatever the text. The last two pairs count glyphs first and bytes second, which differ
    // for non-ASCII text.
    g->rows.push_back(ui::GalleyRow{ui::Rect{{0.0f, 0.0f}, {x, font.size}}, 0,
                                    static_cast<std::uint32_t>(g->glyphs.size()), 0,
                                    static_cast<std::uint32_t>(text.size())});
    g->size = {x, font.size};
    return g;
  }
  float row_height(const ui::FontId& font) override { return font.size; }
};

// One row shown in a region of `width` points (not a menu) in a 400 x 300 window.
struct OneRow {
  testing::KitHarness kh;
  ui::Response response;

  OneRow() { kh.settings.reduced_motion = true; }
  // The default width of 100 is below the 200 points a row asks for at least, so the row's own
  // wish shows in its rect. `response` is replaced by each call and describes the latest pass.
  void show(const MenuItem& item, float width = 100.0f, bool disabled_region = false) {
    kh.step([&](ui::Ui& ui) {
      ui::Ui region =
          ui.child(ui::Rect::from_min_size({20, 20}, {width, 200}), ui::Layout::top_down());
      // Has to come before the item is shown, since the row takes its enabled state from the
      // region while it is being laid out.
      if (disabled_region) region.disable();
      response = item.show(region);
    });
  }
  // The colour of the text shape showing `text`, and the opacity it is painted at.
  std::pair<Color32, float> text_colour(std::string_view text) {
    // Takes the first text shape with exactly this text and reads its override colour, not the
    // colours stored in the glyphs. Labels and hints looked up in one frame must therefore differ.
    for (const ui::ClippedShape& c : kh.shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape); t && t->galley->text == text)
        return {t->override_color, c.opacity};
    // Records a failure and goes on with a default colour and an opacity of 0, so the caller's own
    // checks fail as well instead of reading a shape that isn't there.
    ADD_FAILURE() << "no text " << text;
    return {};
  }
};

MenuItem item_with(std::string label, std::optional<ui::KeyboardShortcut> shortcut = {}) {
  MenuItem item = menu_item_label(label);
  item.shortcut = shortcut;
  return item;
}

// With 10 points per character the sums can be followed by hand. "Open" needs 40 + 64 = 104 and is
// raised to 200; 18 letters with the hint "Home" need 180 + 40 + 64 = 284; 20 letters without a
// hint need 200 + 64 = 264.
TEST(MenuItem, AsksForItsLabelAndHintPlus64AndAtLeast200) {
  struct Case {
    std::string label;
    std::optional<ui::KeyboardShortcut> shortcut;
    float width;
  };
  const Case cases[] = {
      {"Open", std::nullopt, 200.0f},
      {std::string(18, 'x'), ui::KeyboardShortcut{ui::Modifiers::none(), ui::Key::home}, 284.0f},
      {std::string(20, 'x'), std::nullopt, 264.0f},
  };
  for (const Case& c : cases) {
    OneRow r;
    // Replaces the layouter before the first row is shown, so no text is measured with the
    // harness's own font.
    r.kh.h.ctx().set_text_layouter(std::make_shared<TenPointFont>());
    r.show(item_with(c.label, c.shortcut));
    EXPECT_EQ(r.response.rect.width(), c.width) << c.label;
    EXPECT_EQ(r.response.rect.height(), 28.0f);
    // A wider region: the row takes it all.
    r.show(item_with(c.label, c.shortcut), 320.0f);
    EXPECT_EQ(r.response.rect.width(), 320.0f) << c.label;
  }
}

TEST(MenuItem, HintIsWrittenInTheActiveLanguage) {
  const ui::KeyboardShortcut open{ui::Modifiers::command_only(), ui::Key::o};
  const ui::KeyboardShortcut play{ui::Modifiers::shift_only(), ui::Key::space};
  struct Case {
    Language language;
    std::string_view open, play;
  };
  const Case cases[] = {
      {Language::English, "Ctrl+O", "Shift+Space"},
      {Language::German, "Strg+O", "Umschalt+Leertaste"},
      {Language::French, "Ctrl+O", "Maj+Espace"},
      {Language::Spanish, "Ctrl+O", "Mayús+Espacio"},
  };
  for (const Case& c : cases) {
    // Each hint gets a fresh window, so a text left from another language or shortcut can't
    // satisfy the search.
    for (const auto& [shortcut, hint] : {std::pair{open, c.open}, std::pair{play, c.play}}) {
      OneRow r;
      // Stored in the context before the row is shown, because the hint is worded while the row is
      // drawn.
      store_language(r.kh.h.ctx(), c.language);
      r.show(item_with("Open", shortcut));
      std::vector<std::string> texts;
      // Collects the label and the hint alike; the check asks only that the hint is among them,
      // not where it stands.
      for (const ui::ClippedShape& shape : r.kh.shapes())
        if (const auto* t = std::get_if<ui::TextShape>(&shape.shape))
          texts.push_back(t->galley->text);
      EXPECT_NE(std::find(texts.begin(), texts.end(), hint), texts.end())
          << c.language.code() << ": " << hint;
    }
  }
}

// Two cases set flags that compete: "disabled" is also destructive, and the row in the disabled
// region is also an attention row. Both expect the muted colour, so being disabled wins over
// danger and over amber.
TEST(MenuItem, LabelColourFollowsTheRowKindAndADisabledRowIsMutedAtHalf) {
  struct Case {
    const char* name;
    bool dark;
    bool destructive;
    bool attention;
    bool enabled;
    bool disabled_region;
    // A function of the theme, so that the expected colour comes from the theme the case was drawn
    // with, light or dark.
    Color32 (*expected)(const Theme&);
  };
  const Case cases[] = {
      {"plain", false, false, false, true, false, [](const Theme& t) { return t.text; }},
      {"destructive", true, true, false, true, false, [](const Theme& t) { return t.danger; }},
      {"attention, dark", true, false, true, true, false,
       [](const Theme&) { return Color32::from_rgb(251, 146, 60); }},
      {"attention, light", false, false, true, true, false,
       [](const Theme&) { return Color32::from_rgb(194, 65, 12); }},
      {"disabled", true, true, false, false, false,
       [](const Theme& t) { return scale_color(t.text_muted, 0.5f); }},
      {"enabled row in a disabled region", false, false, true, true, true,
       [](const Theme& t) { return scale_color(t.text_muted, 0.5f); }},
  };
  for (const Case& c : cases) {
    OneRow r;
    r.kh.settings.mode = c.dark ? ThemeMode::Dark : ThemeMode::Light;
    MenuItem item = item_with("Delete", ui::KeyboardShortcut{ui::Modifiers::none(), ui::Key::d});
    item.destructive = c.destructive;
    item.attention = c.attention;
    item.enabled = c.enabled;
    r.show(item, 100.0f, c.disabled_region);
    const Theme theme = r.kh.theme();
    // The label and the hint are told apart by their text, "Delete" and "D".
    const auto [label, opacity] = r.text_colour("Delete");
    EXPECT_EQ(label, c.expected(theme)) << c.name;
    // Painted as given: the region's disabled fade is not laid on top.
    EXPECT_EQ(opacity, 1.0f) << c.name;
    // The hint stays in the muted colour for destructive and attention rows; only disabling
    // changes it, to half of that colour.
    const Color32 hint = r.text_colour("D").first;
    const bool muted = !c.enabled || c.disabled_region;
    EXPECT_EQ(hint, muted ? scale_color(theme.text_muted, 0.5f) : theme.text_muted) << c.name;
    // A row in a disabled region reports itself disabled although its own flag says enabled.
    EXPECT_EQ(r.response.enabled, !muted) << c.name;
  }
}

// The shapes a row paints besides its texts, as comparable text.
std::string icon_shapes(testing::KitHarness& kh) {
  // Positions go into the text as they were painted, so two results compare equal only for rows
  // shown at the same place, as OneRow does.
  std::string out;
  for (const ui::ClippedShape& c : kh.shapes()) {
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, ui::PathShape>) {
            // The red channel stands for the whole stroke colour here; a change in green or blue
            // alone would not show.
            out += "path " + std::to_string(s.stroke.color.r) + ":";
            for (const ui::Vec2 p : s.points)
              out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
          } else if constexpr (std::is_same_v<S, ui::MeshShape>) {
            out += "mesh " + std::to_string(s.mesh->vertices.size()) + " ";
          } else if constexpr (!std::is_same_v<S, ui::TextShape>) {
            // Any other shape, such as a filled rectangle, leaves a mark, so an empty result means
            // the row painted nothing but text.
            out += "other ";
          }
        },
        c.shape);
  }
  return out;
}

// Compares paintings with each other instead of with fixed coordinates, so the check mark may be
// redrawn without touching the test.
TEST(MenuItem, ACheckedRowShowsTheCheckMarkEvenWithAnIcon) {
  auto paint = [](bool checked, Icon icon) {
    OneRow r;
    MenuItem item = item_with("Dark");
    item.checked = checked;
    item.icon = icon;
    r.show(item);
    return icon_shapes(r.kh);
  };
  const std::string check = paint(true, Icon::None);
  EXPECT_FALSE(check.empty());
  EXPECT_EQ(paint(true, Icon::Play), check);
  // Shows that the comparison can tell the two apart: without it, the equality above would also
  // hold if icons and check marks painted the same.
  EXPECT_NE(paint(false, Icon::Play), check);
  // A row at rest with neither icon nor check mark paints no background either.
  EXPECT_TRUE(paint(false, Icon::None).empty());
}

// The row is shown once to learn its id and twice more after the request, because the focus
// arrives in a later pass and the colours must be painted with it.
TEST(MenuItem, AFocusedRowShowsTheOutlineAndTheHoverFill) {
  OneRow r;
  const MenuItem item = item_with("Save");
  r.show(item);
  r.kh.h.ctx().request_focus(r.response.id);
  r.show(item);
  r.show(item);
  // Stops here if the focus never arrived, since the shapes below would then say nothing about a
  // focused row.
  ASSERT_TRUE(r.response.has_focus);
  const Theme theme = r.kh.theme();
  bool fill = false, outline = false;
  for (const ui::RectShape& s : r.kh.shapes_of<ui::RectShape>()) {
    // The fill is expected at 27 points high and the outline half a point outside the row's rect.
    // Other rectangles in the frame are ignored, as one match is enough.
    fill |= s.fill == theme.accent_soft && s.rect.height() == 27.0f;
    outline |= s.stroke.color == theme.accent && s.stroke.width == 1.0f &&
               s.rect == r.response.rect.expand(0.5f);
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(outline);
}

TEST(MenuItem, AnAttentionRowHoversInAmber) {
  OneRow r;
  MenuItem item = item_with("Update");
  item.attention = true;
  r.show(item);
  // Needs the rect of the first show. The two shows after it let the row notice the pointer and
  // paint its hover fill.
  r.kh.h.move_to(r.response.rect.center());
  r.show(item);
  r.show(item);
  bool amber = false;
  for (const ui::RectShape& s : r.kh.shapes_of<ui::RectShape>())
    amber |= s.fill == Color32::from_rgba_unmultiplied(245, 158, 11, 34);
  EXPECT_TRUE(amber);
}

TEST(MenuItem, DescribesItselfAsAMenuItem) {
  OneRow r;
  // Switched on before the row is shown, since access_node() is asked for the node of that pass.
  r.kh.h.ctx().enable_accessibility(true);
  MenuItem item = item_with("Follow playhead");
  item.checked = true;
  r.show(item);
  const ui::AccessNode* node = r.kh.h.access_node(r.response.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, ui::Role::menu_item);
  EXPECT_EQ(node->label, "Follow playhead");
  // The check mark is exposed as the selected state, so a screen reader can tell it without the
  // painted mark.
  EXPECT_EQ(node->selected, true);
}

// Shows the same two rows twice and disables the first the second time. An id that depended on the
// enabled state of a row before it would change, and focus or hover kept under that id would be
// lost.
TEST(MenuItem, KeepsItsIdWhenItOrAnEarlierRowIsDisabled) {
  OneRow r;
  std::vector<ui::Id> ids;
  for (bool enabled : {true, false}) {
    r.kh.step([&](ui::Ui& ui) {
      MenuItem first = item_with("First");
      first.enabled = enabled;
      first.show(ui);
      ids.push_back(item_with("Second").show(ui).id);
    });
  }
  EXPECT_EQ(ids[0], ids[1]);
}

// ---- the separator and labeled rows ----

TEST(MenuSeparator, IsTheBorderAtFiftyFivePercent) {
  // Runs in both themes because the line is derived from the theme's border and has to stand out
  // from a dark and from a light fill.
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    testing::KitHarness kh({600.0f, 400.0f});
    kh.settings.mode = mode;
    testing::MenuModel model;
    model.menus = {{"File", {testing::row("Open"), testing::separator(), testing::row("Quit")}}};
    // std::ref hands over the model itself, not a copy; the rects looked up below are the ones it
    // records while drawing.
    kh.step(std::ref(model));
    kh.h.click_at(model.rows.at("File").rect.center());
    // The first frame after the click opens the popup and sizes it, the second shows it in place.
    kh.step(std::ref(model));
    kh.step(std::ref(model));
    const auto lines = kh.shapes_of<ui::LineSegmentShape>();
    // Exactly one, so the bar and the menu rows draw no line segments of their own. It also guards
    // the indexing below.
    ASSERT_EQ(lines.size(), 1u);
    const Theme theme = kh.theme();
    EXPECT_EQ(lines[0].stroke.color, scale_color(theme.border, 0.55f));
    // The line shows on the menu's fill (a fade in linear light made it white on white in
    // the light theme).
    EXPECT_NE(over(theme.raised, lines[0].stroke.color), theme.raised) << static_cast<int>(mode);
    EXPECT_EQ(lines[0].stroke.width, 1.0f);
    // Separators are recorded under the heading's label and their index among the rows, counted
    // from 0: this one follows "Open" and is "File#1".
    const ui::Rect sep = model.separators.at("File#1").rect;
    EXPECT_EQ(lines[0].a, (ui::Vec2{sep.min.x, sep.center().y}));
    EXPECT_EQ(lines[0].b, (ui::Vec2{sep.max.x, sep.center().y}));
  }
}

TEST(LabeledRow, MeasuresItsWrappedTextAndPaintsIntoThatHeight) {
  struct Case {
    const char* name;
    Icon icon;
    std::optional<std::string_view> subtitle;
    float width;
    float height;
  };
  // The test font: 6.5 points per character at 13 points, 5.5 at 11; rows one size high.
  const Case cases[] = {
      // 10 characters wrap at 40 points (6 per row), not at 50 - 26 = 24 (3 per row).
      {"icon, narrow", Icon::Play, std::nullopt, 50.0f, 26.0f},
      {"title alone", Icon::None, std::nullopt, 300.0f, 13.0f},
      {"title and subtitle", Icon::None, "abc", 300.0f, 13.0f + 2.0f + 11.0f},
      {"icon: at least 24", Icon::Play, std::nullopt, 300.0f, 24.0f},
      {"icon and subtitle", Icon::Play, "abc", 300.0f, 26.0f},
  };
  // The title is 10 x 6.5 = 65 points long. In the narrow case 6 characters (39 points) fit into
  // 40, giving two rows, 26 points; wrapping at 24 would give four rows, 52 points. A single
  // 13-point row beside an icon is raised to 24, while 13 + 2 + 11 = 26 is already higher.
  for (const Case& c : cases) {
    testing::KitHarness kh;
    float measured = 0.0f;
    ui::Response painted;
    kh.step([&](ui::Ui& ui) {
      const Theme theme = Theme::for_ui(ui);
      // Measured and painted in the same pass with the same arguments, so a difference between the
      // two can only come from the functions themselves.
      measured = measure_labeled_row(ui, theme, c.icon, "abcdefghij", c.subtitle, c.width);
      painted = paint_labeled_row(ui, theme, c.icon, "abcdefghij", c.subtitle, c.width);
    });
    EXPECT_FLOAT_EQ(measured, c.height) << c.name;
    EXPECT_EQ(painted.rect.size(), (ui::Vec2{c.width, c.height})) << c.name;
    // The title stands in the text column: after the 16-point icon cell and 10 of spacing.
    for (const ui::TextShape& t : kh.shapes_of<ui::TextShape>()) {
      if (t.galley->text != "abcdefghij") continue;
      EXPECT_EQ(t.pos.x, painted.rect.min.x + (c.icon == Icon::None ? 0.0f : 26.0f)) << c.name;
      // Read from the glyphs, where the colour was laid in with the text, and not from the shape's
      // override colour as text_colour() does.
      EXPECT_EQ(t.galley->glyphs.front().color, kh.theme().text) << c.name;
    }
  }
}

}  // namespace
}  // namespace ostrel
