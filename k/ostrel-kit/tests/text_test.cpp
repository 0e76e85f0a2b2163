/*
 * Checks the helpers for single lines of text: measuring, cutting with an ellipsis, painting, the
 * label with a tooltip, the summed width of several pieces and the wording of shortcut hints. The
 * tests of cutting use the kit's real fonts and measure their expected widths at run time, so they
 * don't depend on exact glyph sizes. Where a width is written out as a number, a fixed test font
 * is installed first, in which a character is half the font size wide. The shortcut tests compare
 * plain strings and need no context.
 */
#include "ostrel/primitives/text.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/utf8.h"
#include "ostrel/fonts/fonts.h"
#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

// Three bytes in UTF-8 though one character; the size() used below to strip it counts bytes.
constexpr std::string_view kEllipsis = "…";

// A context drawing with the kit's fonts.
struct KitText {
  // No frame is run on this context: measuring and laying out work on it directly once the
  // layouter and the fonts are set.
  ui::Context ctx;
  KitText() {
    ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(ctx);
  }
};

const ui::FontId kBody{13.0f, "proportional"};

TEST(SingleLineText, ElidesToTheLongestPrefixThatFits) {
  KitText k;
  ui::Context& ctx = k.ctx;
  const float whole = text_width(ctx, "Hello world", kBody);
  // Guards the cases below: with a width near zero they would no longer tell a cut text from a
  // whole one.
  ASSERT_GT(whole, 40.0f);
  struct Case {
    std::string_view name;
    float max_width;
    std::string_view text;
    bool elided;
  };
  const float hello_w = text_width(ctx, "Hello w…", kBody);
  const float hello_space = text_width(ctx, "Hello …", kBody);
  // The next longer prefix must be wider by more than the half point of tolerance. Otherwise it
  // would also fit into hello_w and the expected cut would be wrong.
  ASSERT_GT(text_width(ctx, "Hello wo…", kBody), hello_w + 0.5f);
  // A line may exceed its limit slightly, so 0.4 too wide still counts as fitting. The cut doesn't
  // trim a trailing space, and the ellipsis stays even when it is itself wider than the limit.
  const Case cases[] = {
      {"fits", whole, "Hello world", false},
      {"0.4 too wide", whole - 0.4f, "Hello world", false},
      {"fits Hello w…", hello_w, "Hello w…", true},
      {"keeps the space", hello_space, "Hello …", true},
      {"only the ellipsis", text_width(ctx, kEllipsis, kBody), "…", true},
      {"narrower than the ellipsis", 1.0f, "…", true},
  };
  for (const Case& c : cases) {
    const ElidedLine line = layout_elided(ctx, "Hello world", kBody, c.max_width);
    EXPECT_EQ(line.text->text, c.text) << c.name;
    EXPECT_EQ(line.elided, c.elided) << c.name;
  }
  // Empty text fits even into a width of 0, so it isn't marked as cut and gets no ellipsis.
  EXPECT_FALSE(layout_elided(ctx, "", kBody, 0.0f).elided);
}

TEST(SingleLineText, CutsMultiByteTextBetweenCharacters) {
  KitText k;
  // Each of these characters takes three bytes, so a cut at an arbitrary byte would mostly leave a
  // broken sequence.
  const std::string_view japanese = "日本語のテキストです";
  const float whole = text_width(k.ctx, japanese, kBody);
  for (float fraction : {0.3f, 0.5f, 0.8f}) {
    const ElidedLine line = layout_elided(k.ctx, japanese, kBody, whole * fraction);
    ASSERT_TRUE(line.elided);
    const std::string& text = line.text->text;
    // Must hold before the subtraction below, which would wrap round for a text shorter than the
    // ellipsis.
    ASSERT_TRUE(text.ends_with(kEllipsis));
    const std::string_view kept = std::string_view(text).substr(0, text.size() - kEllipsis.size());
    EXPECT_TRUE(base::is_valid_utf8(kept)) << fraction;
    EXPECT_TRUE(japanese.starts_with(kept)) << fraction;
    EXPECT_FALSE(kept.empty());
    EXPECT_LE(line.text->size.x, whole * fraction + 0.5f);
  }
}

// White is a neutral base: the colour is chosen when painting, so one layout can serve several
// colours. Four characters at 5 points each give the 20.
TEST(SingleLineText, LaysOutInWhiteAndPaintsInTheGivenColour) {
  ui::Harness h;
  h.ctx().set_text_layouter(ui::test::make_fixed_font());
  h.step([](ui::Ui& ui) {
    const LaidOutText text = layout_single_line(ui.ctx(), "abcd", {10.0f, "proportional"});
    EXPECT_EQ(text->size.x, 20.0f);
    EXPECT_EQ(text_width(ui.ctx(), "abcd", {10.0f, "proportional"}), 20.0f);
    for (const ui::GalleyGlyph& g : text->glyphs) EXPECT_EQ(g.color, ui::Color32::white());
    paint_laid_out_text(ui.painter(), {5.0f, 6.0f}, text, ui::Color32::from_rgb(255, 0, 0));
  });
  bool red = false;
  for (const ui::Mesh* mesh : h.meshes())
    for (const ui::Vertex& v : mesh->vertices) red |= v.color == ui::Color32::from_rgb(255, 0, 0);
  EXPECT_TRUE(red);
}

// The label takes the laid-out size, names the whole text and shows its tooltip only
// when the text was cut (the fixed test font: 5 points a character at 10 points).
TEST(SingleLineText, AnElidedLabelTipsOnlyWhenCut) {
  struct Case {
    float max_width, width;
    bool tip;
  };
  // Eight characters need 40 points. A limit of 100 leaves them whole and the label takes 40, not
  // the full 100; a limit of 20 has room for four characters, the ellipsis included.
  for (const Case c : {Case{100.0f, 40.0f, false}, Case{20.0f, 20.0f, true}}) {
    ui::ContextOptions options;
    // The shapes have to be kept for last_shapes() to be searched for the tooltip at the end.
    options.keep_shapes = true;
    ui::Harness h({300.0f, 200.0f}, options);
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    h.ctx().enable_accessibility(true);
    ui::Response r;
    const auto frame = [&] {
      h.step([&](ui::Ui& ui) {
        r = elided_label(ui, "abcdefgh", {10.0f, "proportional"}, c.max_width,
                         ui::Color32::from_rgb(255, 0, 0), "the whole abcdefgh");
      });
    };
    frame();
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.max_width;
    EXPECT_EQ(h.access_node(r.id)->label, std::optional<std::string>("abcdefgh"));
    h.move_to(r.rect.center());
    frame();
    // The frame before this registers the hover. The clock then moves on a second to get past the
    // tooltip's delay, and two more frames let it appear.
    h.advance(1.0);
    frame();
    frame();
    bool tip = false;
    for (const auto& shape : h.ctx().last_shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&shape.shape))
        tip = tip || t->galley->text == "the whole abcdefgh";
    EXPECT_EQ(tip, c.tip) << c.max_width;
  }
}

// One piece adds 14 points to its 20, three add 44 to their 90, and an empty list gives 0 without
// any padding.
TEST(SingleLineText, PiecesWidthAddsPaddingAndGaps) {
  ui::Harness h;
  h.ctx().set_text_layouter(ui::test::make_fixed_font());
  // Works on a copy of the current style, which is then set as a whole, so the other settings stay
  // as they were.
  auto style = std::make_shared<ui::Style>(*h.ctx().style());
  style->default_font_size = 20.0f;  // the stand-in font: 10 points a character
  h.ctx().set_style(style);
  h.step([](ui::Ui& ui) {
    const std::string_view three[] = {"ab", "abc", "abcd"};  // 20, 30 and 40 points
    EXPECT_EQ(text_pieces_width(ui, three), 134.0f);
    const std::string_view one[] = {"ab"};
    EXPECT_EQ(text_pieces_width(ui, one), 34.0f);
    EXPECT_EQ(text_pieces_width(ui, {}), 0.0f);
    EXPECT_EQ(heading_font(ui, 18.0f), (ui::FontId{18.0f, "proportional"}));
  });
}

TEST(SingleLineText, ShortcutHintsWriteArrowsAsArrows) {
  using ui::Key;
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  struct Case {
    ui::KeyboardShortcut shortcut;
    std::string_view text;
  };
  const Case cases[] = {
      {{ctrl, Key::arrow_down}, "Ctrl+↓"},
      {{ui::Modifiers::shift_only(), Key::arrow_left}, "Shift+←"},
      {{{}, Key::arrow_right}, "→"},
      {{ctrl, Key::arrow_up}, "Ctrl+↑"},
      {{ctrl, Key::k}, "Ctrl+K"},
      {{ctrl, Key::minus}, "Ctrl+-"},
      {{{}, Key::space}, "Space"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_shortcut_text(c.shortcut), c.text) << c.text;
}

TEST(SingleLineText, ShortcutHintsUseTheLanguagesKeyWords) {
  using ui::Key;
  // Four flags are set but three words are expected, so the control key must not be written twice.
  const ui::Modifiers all{true, true, true, false, true};  // Ctrl, Alt and Shift held
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  struct Case {
    Language language;
    ui::KeyboardShortcut shortcut;
    std::string_view text;
  };
  // Letters, F5, arrows and the minus sign stay the same in each language shown; only named keys
  // and modifiers change. Spanish and Japanese keep Ctrl, so a translated key can stand beside an
  // untranslated modifier.
  const Case cases[] = {
      // English reads as the toolkit writes it, "Escape" included.
      {Language::English, {all, Key::s}, "Ctrl+Alt+Shift+S"},
      {Language::English, {{}, Key::escape}, "Escape"},
      {Language::English, {ctrl, Key::enter}, "Ctrl+Enter"},
      {Language::German, {all, Key::s}, "Strg+Alt+Umschalt+S"},
      {Language::German, {ctrl, Key::enter}, "Strg+Eingabe"},
      {Language::German, {ctrl, Key::arrow_down}, "Strg+↓"},
      {Language::German, {ctrl, Key::minus}, "Strg+-"},
      {Language::French, {{}, Key::escape}, "Échap"},
      {Language::French, {ui::Modifiers::shift_only(), Key::f5}, "Maj+F5"},
      {Language::Spanish, {ctrl, Key::enter}, "Ctrl+Intro"},
      {Language::Russian, {{}, Key::space}, "Пробел"},
      {Language::Japanese, {all, Key::z}, "Ctrl+Alt+Shift+Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_shortcut_text(c.shortcut, c.language), c.text) << c.language.code();
}

}  // namespace
}  // namespace ostrel
