// The brand mark's shapes and colours, the title block's cut title, the title bar's
// answers in a host and in file mode, and the vocal-effect preset list.

#include "views/shell/title_bar.h"

#include <gtest/gtest.h>

#include "ostrel/theme/theme.h"
#include "views/shell/menus.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using base::Language;

// The unit is a twentieth of the smaller side, so the 60 by 20 box expects the same numbers as the
// 20 by 20 one. The boxes start at (10, 10), which must not change any of these sizes.
TEST(BrandMark, ShapesFollowTheUnitOfTheSmallerSide) {
  struct Case {
    ui::Vec2 size;
    float unit, radius, outline, staff, note_radius, pitch;
  };
  // The 6-point row meets the lower limits: its unit would be 6 / 20 = 0.3 but is held at 0.5, and
  // a radius of 5 x 0.5 = 2.5 is raised to 3. The 400-point row meets the upper ones: the tile
  // radius stops at 12 instead of 100 and the note radius at 6 instead of 40, while the staff
  // width still grows to 0.7 x 20 = 14.
  const Case cases[] = {
      {{20, 20}, 1, 5, 1, 0.7f, 2, 1.25f},
      {{6, 6}, 0.5f, 3, 1, 0.6f, 1, 1},
      {{400, 400}, 20, 12, 1.8f, 14, 6, 25},
      {{60, 20}, 1, 5, 1, 0.7f, 2, 1.25f},
  };
  for (const Case& c : cases) {
    const BrandMarkGeometry g = brand_mark_geometry(ui::Rect::from_min_size({10, 10}, c.size));
    EXPECT_FLOAT_EQ(g.unit, c.unit) << c.size.x;
    EXPECT_FLOAT_EQ(g.tile_radius, c.radius) << c.size.x;
    EXPECT_FLOAT_EQ(g.outline, c.outline) << c.size.x;
    EXPECT_FLOAT_EQ(g.staff_width, c.staff) << c.size.x;
    EXPECT_FLOAT_EQ(g.note_radius, c.note_radius) << c.size.x;
    EXPECT_FLOAT_EQ(g.pitch_width, c.pitch) << c.size.x;
  }
  // A 20-point mark at the origin: staff lines at 30/52/74 %, notes and line ends.
  const BrandMarkGeometry g = brand_mark_geometry({{0, 0}, {20, 20}});
  EXPECT_FLOAT_EQ(g.staff_y[1], 10.4f);
  // With a unit of 1 the coordinates read directly as units. The painting test below samples
  // pixels from the same rectangle scaled by 5 and shifted by 10 (x 3..9.4 becomes 25..57), so a
  // change to these numbers moves its sample points too.
  EXPECT_EQ(g.lower_note, (ui::Rect{{3, 10.2f}, {9.4f, 15}}));
  EXPECT_EQ(g.upper_note, (ui::Rect{{10.6f, 5}, {17.2f, 10.2f}}));
  EXPECT_FLOAT_EQ(g.pitch_line[0].y, 13.2f);
  EXPECT_FLOAT_EQ(g.pitch_line[4].x, 13.9f);
  EXPECT_FLOAT_EQ(g.pitch_line[5].x, 16.2f);
  // A width that is not a number takes the height.
  EXPECT_FLOAT_EQ(brand_mark_geometry({{NAN, 0}, {5, 40}}).unit, 2.0f);
}

TEST(BrandMark, TranslucentColoursArePremultipliedWithRounding) {
  struct Case {
    ui::Color32 colour;
    float opacity;
    ui::Color32 expected;
  };
  // Only the second row tells rounding from cutting off: 115 x 0.92 = 105.8 must give 106, and the
  // alpha 255 x 0.92 = 234.6 must give 235. The last row expects an opacity above 1 to count as 1.
  const Case cases[] = {
      {ui::Color32::from_rgb(56, 189, 248), 0.88f,
       ui::Color32::from_rgba_premultiplied(49, 166, 218, 224)},
      {ui::Color32::from_rgb(249, 115, 22), 0.92f,
       ui::Color32::from_rgba_premultiplied(229, 106, 20, 235)},
      {ui::Color32::from_rgb(79, 93, 240), 0.8f,
       ui::Color32::from_rgba_premultiplied(63, 74, 192, 204)},
      {ui::Color32::from_rgb(255, 255, 255), 2.0f,
       ui::Color32::from_rgba_premultiplied(255, 255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(premultiplied(c.colour, c.opacity), c.expected);
}

TEST(BrandMark, PaintsTheTileNotesAndLineInBothThemes) {
  for (const ostrel::ThemeMode mode : {ostrel::ThemeMode::Dark, ostrel::ThemeMode::Light}) {
    testing::ViewFrame f({120, 120}, mode);
    const auto build = [&](ui::Ui& ui) {
      paint_brand_mark(ui.painter(), {{10, 10}, {110, 110}}, ostrel::Theme::for_ui(ui));
    };
    f.frame(build);
    const auto px = f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, mode == ostrel::ThemeMode::Dark
                                                         ? "ludmark-brand-dark.png"
                                                         : "ludmark-brand-light.png"));
    // ViewFrame sets its theme inside frame(), so the expected colours can be read only once a
    // frame has been drawn.
    const BrandMarkColours c = brand_mark_colours(f.theme);
    // Three steps of tolerance in each channel absorb the fractions that over_tile cuts off and
    // the rasterizer's own rounding. Alpha is not compared.
    const auto near = [](std::array<std::uint8_t, 4> p, ui::Color32 q) {
      return std::abs(p[0] - q.r) <= 3 && std::abs(p[1] - q.g) <= 3 && std::abs(p[2] - q.b) <= 3;
    };
    // e = 5: the lower note spans x 25..57, y 61..85; the upper note x 63..96, y 35..61.
    const auto over_tile = [&](ui::Color32 note) {
      // The note colours are premultiplied, so they are added as they are and only the tile
      // beneath is scaled by what the note lets through.
      const float a = note.a / 255.0f;
      return ui::Color32::from_rgb(static_cast<std::uint8_t>(note.r + c.tile.r * (1 - a)),
                                   static_cast<std::uint8_t>(note.g + c.tile.g * (1 - a)),
                                   static_cast<std::uint8_t>(note.b + c.tile.b * (1 - a)));
    };
    const auto show = [&](int x, int y) {
      const auto p = px.at(x, y);
      return ::testing::Message() << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    };
    EXPECT_TRUE(near(px.at(30, 80), over_tile(c.lower_note))) << show(30, 80);
    EXPECT_TRUE(near(px.at(90, 40), over_tile(c.upper_note))) << show(90, 40);
    EXPECT_TRUE(near(px.at(20, 100), c.tile)) << show(20, 100);
    // The pitch line begins at 13.2 units, which is y = 13.2 x 5 + 10 = 76. That is the border
    // between pixel rows 75 and 76, so either row may show the line's colour.
    EXPECT_TRUE(near(px.at(30, 76), c.pitch_line) || near(px.at(30, 75), c.pitch_line));
  }
}

// The build lambda holds the snapshot by reference, so a new title shows from the next frame on.
// Node pointers live only until that next frame, which is why each title's node is looked up after
// its own frames.
TEST(TitleBlock, LongTitlesAreCutWithinTheirRoomAndShowATooltip) {
  testing::ViewFrame f({640, 120});
  EditorSnapshot s;
  bool activated = false;
  const auto build = [&](ui::Ui& ui) { title_block(ui, s, activated); };
  s.title = "Take";
  f.frame(build);
  f.frame(build);
  const ui::AccessNode* whole = f.node("\u00B7 Take");
  ASSERT_NE(whole, nullptr);
  EXPECT_LT(whole->bounds.width(), 60.0f);
  ASSERT_NE(f.node("Ludmark"), nullptr);
  const auto px = f.pixels();
  EXPECT_GT(testing::inked(px, f.node("Ludmark")->bounds, f.theme.background), 15u);
  EXPECT_GT(testing::inked(px, whole->bounds, f.theme.background), 10u);

  s.title = std::string(60, 'W');  // far wider than 300 points at 12 points
  f.frame(build);
  f.frame(build);
  // The accessible label keeps the whole title even though the drawn text is cut, so the node is
  // still found by all sixty letters.
  const ui::AccessNode* cut = f.node("\u00B7 " + s.title);
  ASSERT_NE(cut, nullptr);
  EXPECT_LE(cut->bounds.width(), kTitleBlockTitleWidth + 0.5f);
  // The lower bound catches a title cut far too early: it must fill its room to within 20 points.
  EXPECT_GT(cut->bounds.width(), kTitleBlockTitleWidth - 20.0f);
  bool ellipsis = false;
  // The accessibility tree cannot show the cut, so the ellipsis is looked for in the text shapes,
  // which the harness keeps through keep_shapes.
  for (const auto& c : f.h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape))
      ellipsis |= t->galley->text.ends_with("\u2026") && t->galley->text.starts_with("\u00B7 W");
  EXPECT_TRUE(ellipsis);
  // Hovering shows the whole title.
  f.h.move_to(cut->bounds.center());
  // The pointer has to rest for a while before the tooltip opens. Its text is the bare title,
  // without the leading dot that the block's own label carries.
  for (int i = 0; i < 40; ++i) f.frame(build);
  EXPECT_NE(f.node(s.title), nullptr);
  const auto hover = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(hover, "ludmark-title-block.png"));
  EXPECT_FALSE(activated);
}

// The row callback returns whether the brand was activated. The bar turns that into a request in
// the view state, not into a command, so the queue must still be empty after the first click.
TEST(TitleBar, BrandMarkAsksForAboutAndOnlyFileModeCloseQuits) {
  struct Case {
    std::uint32_t host_mode;
    bool close_shown;
  };
  for (const Case c : {Case{0, false}, Case{kFileHostMode, true}}) {
    testing::ViewFrame f({640, 120});
    EditorSnapshot s;
    s.host_mode = c.host_mode;
    s.title = "Lead";
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    PendingCommands commands;
    const auto build = [&](ui::Ui& ui) {
      title_bar(ui, s, v, commands, [&](ui::Ui& row) {
        bool brand = false;
        title_block(row, s, brand);
        return brand;
      });
    };
    f.frame(build);
    f.frame(build);
    EXPECT_EQ(f.node("Close") != nullptr, c.close_shown) << c.host_mode;
    const auto px = f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, c.close_shown ? "ludmark-title-bar-window.png" : "ludmark-title-bar-host.png"));
    EXPECT_GT(testing::inked(px, f.node("Ludmark")->bounds, f.theme.surface), 15u);
    // The brand mark sits first in the bar.
    f.h.click_at({14 + 10, 12 + 10});
    f.frame(build);
    EXPECT_TRUE(v.requested.about) << c.host_mode;
    EXPECT_TRUE(commands.empty());
    // In a host there is no Close node, and looking for one in click() would fail the test.
    if (!c.close_shown) continue;
    f.click("Close");
    f.frame(build);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].get<command::DocumentRequest>()->kind, command::DocumentAction::Quit);
    // One more frame without a click must add nothing: a single press asks to quit once.
    f.frame(build);
    EXPECT_EQ(commands.size(), 1u);
  }
}

TEST(VocalEffectPresets, EntriesCarryNameAndGroupInTheLanguage) {
  struct Case {
    std::size_t index;
    const char* name;
    const char* group;
  };
  const Case cases[] = {{0, "No preset", "No Tessaly processing"},
                        {1, "Studio Lead", "Pop"},
                        {4, "Velvet R&B", "R&B"},
                        {8, "Arena Rock Lead", "Rock"},
                        {12, "Podcast Broadcast", "Voice"},
                        {17, "Lo-Fi Cassette", "Effects"}};
  // Entry 0 stands for no preset, so the real presets begin at entry 1. The description carries
  // the group's name.
  for (const Case& c : cases) {
    const ostrel::SelectOption o = vocal_effect_preset_option(Language::English, c.index);
    EXPECT_EQ(o.label, c.name);
    EXPECT_EQ(o.description, c.group);
    EXPECT_EQ(o.icon, ostrel::Icon::None);
    EXPECT_TRUE(o.enabled);
  }
  // Every entry has a text of its own in German (no key shows through).
  for (std::size_t i = 0; i < kVocalEffectPresetCount; ++i) {
    const ostrel::SelectOption o = vocal_effect_preset_option(Language::German, i);
    EXPECT_FALSE(o.label.starts_with("ty.")) << i;
    EXPECT_FALSE(o.description->starts_with("ty.")) << i;
  }
}

}  // namespace
}  // namespace ludmark::editor
