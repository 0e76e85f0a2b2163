// An open menu with a submenu, rendered through the software rasterizer with the kit's
// real fonts in the light and the dark theme and written as "menu-gallery-light.png" and
// "menu-gallery-dark.png" in the picture folder to look at: check marks, icons, shortcut
// hints, a destructive, an attention and a disabled row, separators, the keyboard focus
// on the submenu's first row and the pointer on another, and labeled list rows beside.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "support/menu_model.h"
#include "support/rendered_frames.h"

namespace ostrel {
namespace {

using testing::row;
using testing::RowSpec;
using testing::separator;
using testing::submenu_row;

constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{660.0f, 470.0f};

// Works on its own copy of the spec and sets both fields: a call without a shortcut also clears
// one that was set on the row before.
RowSpec with(RowSpec r, Icon icon, std::optional<ui::KeyboardShortcut> shortcut = {}) {
  r.icon = icon;
  r.shortcut = shortcut;
  return r;
}

// The labels are also lookup keys: render() finds "File", "Open recent" and "Bass line, take
// 4.flac" by their text, so renaming one of them here means renaming it there.
std::vector<testing::MenuSpec> gallery_menus() {
  const ui::Modifiers cmd = ui::Modifiers::command_only();
  RowSpec follow = row("Follow playhead");
  follow.checked = true;
  RowSpec dark = with(row("Dark appearance"), Icon::Palette);
  dark.checked = true;
  RowSpec update = with(row("Install the update"), Icon::Download);
  update.attention = true;
  RowSpec remove =
      with(row("Delete the stems"), Icon::Trash, ui::KeyboardShortcut{cmd, ui::Key::delete_});
  remove.destructive = true;
  // Has a shortcut although it is disabled, so the picture shows a hint on a greyed row too.
  RowSpec later = with(row("Separate again"), Icon::Split, ui::KeyboardShortcut{cmd, ui::Key::r});
  later.enabled = false;
  std::vector<RowSpec> recent = {row("Morning session.wav"), row("Bass line, take 4.flac"),
                                 row("Live at the hall — full set.mp3"), row("demo.aiff")};
  return {
      {"File",
       {with(row("Open audio…"), Icon::FolderOpen, ui::KeyboardShortcut{cmd, ui::Key::o}),
        submenu_row("Open recent", recent),
        with(row("Save project"), Icon::Save, ui::KeyboardShortcut{cmd, ui::Key::s}),
        with(row("Export…"), Icon::FileExport,
             ui::KeyboardShortcut{ui::Modifiers{false, true, true, false, true}, ui::Key::e}),
        separator(), follow, dark, update, remove, later, separator(),
        with(row("Quit"), Icon::LogOut, ui::KeyboardShortcut{cmd, ui::Key::q})}},
      {"Playback", {row("Play")}},
      {"View", {row("Zoom")}},
  };
}

class Gallery {
 public:
  explicit Gallery(bool dark) : frames_(kScreen, kScale) {
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;
    model_.menus = gallery_menus();
  }

  // Plays one session in a fixed order and renders the last frame of it. Each input uses a rect or
  // an id that an earlier step() recorded, so a step can't be moved or dropped without checking
  // what the next line reads.
  testing::FramePixels render() {
    // The first frame lays out the bar; before it there is no "File" entry to click.
    step();
    h_.click_at(model_.rows.at("File").rect.center());
    step();
    step();
    // The focus request takes effect in the next pass, so a step has to run before the arrow key,
    // or the key would reach whatever had the focus before.
    h_.ctx().request_focus(model_.rows.at("Open recent").id);
    step();
    h_.key_press(ui::Key::arrow_right);
    step();
    step();
    step();
    // Comes after the submenu has been laid out, because its rows have no rect earlier. The
    // pointer rests 20 points right of the row's centre.
    h_.move_to(model_.rows.at("Bass line, take 4.flac").rect.center() + ui::Vec2{20.0f, 0.0f});
    step();
    const ui::FrameOutput out = step();
    // ASSERT_TRUE can't be used here, as it returns without a value and this function returns the
    // pixels.
    EXPECT_TRUE(model_.shown["Open recent"]);
    return frames_.render(out, kScreen, Theme::from_settings(h_.ctx(), settings_).background);
  }

 private:
  // Installs the theme again before each pass, so the menus and the list rows are drawn with the
  // current settings_.
  const ui::FrameOutput& step() {
    model_.begin_frame();
    Theme::from_settings(h_.ctx(), settings_).install(h_.ctx(), false);
    return frames_.step([&](ui::Ui& ui) {
      model_(ui);
      // Labeled rows on the right, as a settings list shows them.
      const Theme theme = Theme::for_ui(ui);
      // Spans 430 to 640 across and 250 to 450 down, which leaves 20 points free at the right and
      // bottom of the 660 x 470 screen.
      ui::Ui list = ui.child(ui::Rect::from_min_size({430.0f, 250.0f}, {210.0f, 200.0f}),
                             ui::Layout::top_down());
      paint_labeled_row(list, theme, Icon::Headphones, "Audio output",
                        std::string_view("System default device, 48 kHz"), 210.0f);
      menu_separator(list);
      paint_labeled_row(list, theme, Icon::None, "A title that wraps onto a second row", {},
                        210.0f);
      menu_separator(list);
      paint_labeled_row(list, theme, Icon::Globe, "Language", std::string_view("English"), 210.0f);
    });
  }

  testing::RenderedFrames frames_;
  // Refers into frames_, which therefore has to be declared above it: members are initialised in
  // declaration order.
  ui::Harness& h_ = frames_.h();
  ThemeSettings settings_;
  testing::MenuModel model_;
};

TEST(MenuGallery, AnOpenMenuAndSubmenuRenderInBothThemes) {
  for (const bool dark : {false, true}) {
    Gallery gallery(dark);
    const testing::FramePixels pixels = gallery.render();
    // Counts the pixels that differ from the first one. A picture of a single colour gives 0, and
    // more than a tenth must differ, so an empty frame fails even though its PNG could be written.
    std::size_t differing = 0;
    for (const auto& p : pixels.pixels) differing += p != pixels.pixels.front();
    EXPECT_GT(differing, pixels.pixels.size() / 10);
    EXPECT_TRUE(testing::write_frame_png(
        pixels, dark ? "menu-gallery-dark.png" : "menu-gallery-light.png"));
  }
}

}  // namespace
}  // namespace ostrel
