// The kit's controls and dialogs in each of the ten languages, rendered through the
// software rasterizer with the kit's real fonts and written in the picture folder to look
// at for cut, overflowing or missing text and for characters drawn as boxes:
// "language-<code>.png" (for example "language-ja.png", "language-ru.png"), one sheet of
// six panels each: window buttons, a select, a search field, buttons and the Edit menu
// open; the typed delete confirmation; a cancellable progress; an error with its hint;
// the unsaved-changes question before switching documents; the startup sheet with
// recent files; the shortcuts sheet filtered to nothing; a prompt over its length
// limit; the about header over the system facts. The product texts the dialogs carry are kit words
// of the same language.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/search_field.h"
#include "ostrel/components/select.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/progress.h"
#include "ostrel/dialogs/prompt_confirm.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/dialogs/startup.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "support/menu_model.h"
#include "support/rendered_frames.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

// At this scale a panel of 600 by 560 points comes to 900 by 840 pixels.
constexpr float kScale = 1.5f;
constexpr ui::Vec2 kPanel{600.0f, 560.0f};
constexpr std::uint32_t kColumns = 3;

using Build = std::function<void(ui::Ui&)>;

// One panel: a few frames in `language` (the pointer away from every control, unless the
// panel moves it), rendered over the theme's background.
class Panel {
 public:
  // Reduced motion keeps the picture from catching a dialog halfway through its entrance. The
  // language is stored in the context during a first frame, so the frames drawn afterwards find it
  // there. The pointer then waits two points inside the bottom right corner.
  explicit Panel(Language language) : frames_(kPanel, kScale) {
    settings_.reduced_motion = true;
    frames_.step([&](ui::Ui& ui) { store_language(ui.ctx(), language); });
    frames_.h().move_to({kPanel.x - 2.0f, kPanel.y - 2.0f});
  }
  ui::Harness& h() { return frames_.h(); }
  // The theme is installed ahead of the frame that uses it. Repeating this is cheap, because
  // installing an unchanged theme keeps the style.
  const ui::FrameOutput& step(const Build& build) {
    Theme::from_settings(frames_.h().ctx(), settings_).install(frames_.h().ctx(), false);
    return frames_.step(build);
  }
  // Only the last frame is rasterized; those before it let sizes and popups settle. The count has
  // to be at least 1, or an empty output would be drawn.
  testing::FramePixels render(const Build& build, int frames) {
    ui::FrameOutput out;
    for (int i = 0; i < frames; ++i) out = step(build);
    return frames_.render(out, kPanel, Theme::from_settings(frames_.h().ctx(), settings_).background);
  }

 private:
  testing::RenderedFrames frames_;
  ThemeSettings settings_;
};

// Draws the plain controls with the Edit menu open. The texts are looked up by key in the given
// language, and the menu is later found by that same translated title.
testing::FramePixels controls_panel(Language language) {
  Panel panel(language);
  const auto word = [&](std::string_view key) { return std::string(kit_text(language, key)); };
  const ui::Modifiers cmd = ui::Modifiers::command_only();
  // Takes the row by value and returns it with a shortcut, so that it can be used inside the menu
  // list below.
  const auto with_key = [](testing::RowSpec r, ui::Modifiers m, ui::Key k) {
    r.shortcut = ui::KeyboardShortcut{m, k};
    return r;
  };
  testing::MenuModel model;
  model.menus = {
      {word("menu.file"),
       {testing::row(word("action.open")), testing::row(word("settings.preferences")),
        testing::row(word("action.quit"))}},
      {word("menu.edit"),
       {with_key(testing::row(word("action.undo")), cmd, ui::Key::z),
        with_key(testing::row(word("action.redo")), cmd, ui::Key::y),
        testing::separator(), with_key(testing::row(word("action.cut")), cmd, ui::Key::x),
        with_key(testing::row(word("action.copy")), cmd, ui::Key::c),
        with_key(testing::row(word("action.duplicate")), cmd, ui::Key::d)}},
      {word("menu.play"), {testing::row(word("transport.play"))}},
      {word("menu.help"), {testing::row(word("about.notices"))}},
  };
  std::string query;
  // An index outside the empty list given to the select, so nothing is chosen and its text for no
  // choice is shown.
  std::size_t none = 99;
  // Holds references to the locals above and runs several times, so it must not outlive this
  // function.
  const Build build = [&](ui::Ui& ui) {
    model.begin_frame();
    const Theme theme = Theme::for_ui(ui);
    // Fills the whole panel first, since the controls are drawn straight onto it and not inside a
    // dialog.
    ui.painter().rect_filled(ui.max_rect(), {}, theme.background);
    ui::Ui top = ui.child(ui::Rect::from_min_size({0, 0}, {kPanel.x, 30}), ui::Layout::top_down());
    model(top);
    // Lies over the right end of the menu strip, from 480 to 596 across, so long menu titles have
    // to end before it.
    ui::Ui bar = ui.child(ui::Rect::from_min_size({kPanel.x - 120, 2}, {116, 26}),
                          ui::Layout::left_to_right());
    window_controls(bar, theme, false, true, window_control_labels(language));
    // Right of where the open menu drops down.
    ui::Ui right = ui.child(ui::Rect::from_min_size({340, 50}, {245, 500}),
                            ui::Layout::top_down(), "right");
    // Changes the style of this column only; the menu strip and window buttons keep the theme's
    // spacing.
    right.style_mut().spacing.item_spacing.y = 12.0f;
    Select("choice").min_width(220).default_icon(Icon::Globe).show_index(right, none, {});
    SearchField("find", query).label(word("command.search")).show(right);
    SearchField("plain", query)
        .label(word("search.clear"))
        .placeholder(word("search.placeholder"))
        .show(right);
    right.horizontal([&](ui::Ui& row) {
      Button::primary(word("action.save")).show(row);
      Button::secondary(word("action.apply")).show(row);
      Button::ghost(word("action.cancel")).show(row);
    });
    // Sentences that wrap in the narrow column, which shows how longer text breaks in a language.
    for (const char* key : {"value.edit_hint", "roll.snap_hint", "transport.cancel_start",
                            "roll.view_hint", "settings.save_failed"}) {
      // Fills in the product name where a text has a place for it.
      const std::string text =
          format_template(kit_text(language, key), {{"product", "Tamblin"}});
      const ui::GalleyPtr g = right.ctx().layout_text(
          text, ui::FontId{12.0f, std::string(ui::kProportionalFamily)}, theme.text_muted,
          right.available_size().x);
      // Reserves the height the wrapped text turned out to need, so the next one starts below it.
      // A language with longer words simply takes more lines.
      const ui::Response r = right.allocate_response(g->size, ui::Sense::hover());
      right.painter().galley(r.rect.min, g);
    }
  };
  // The click needs the menu title's rectangle, which is known only after the menu has been drawn
  // once.
  panel.step(build);
  panel.h().click_at(model.rows.at(word("menu.edit")).rect.center());
  testing::FramePixels pixels = panel.render(build, 4);
  // Does not stop the run, so the picture is still written when the menu stays closed.
  EXPECT_TRUE(model.shown[word("menu.edit")]) << language.code();
  return pixels;
}

// True when more than one pixel in fifty differs from the first one, which is the top left corner.
// For a panel of 756000 pixels that is more than 15120. It shows that something was drawn, not
// that the text is right. The picture must have at least one pixel.
bool has_ink(const testing::FramePixels& p) {
  std::size_t differing = 0;
  for (const auto& px : p.pixels) differing += px != p.pixels.front();
  return differing > p.pixels.size() / 50;
}

// The panels laid out row by row, `kColumns` to a row.
testing::FramePixels sheet(const std::vector<testing::FramePixels>& panels) {
  // The size of the first panel is used for the whole sheet, so the list must not be empty and the
  // panels must be equally large.
  const std::uint32_t w = panels.front().width, h = panels.front().height;
  // Rounds up, so a part-filled row still gets its space: 9 panels give 11 / 3 = 3 rows and 10
  // give 12 / 3 = 4.
  const std::uint32_t rows = (static_cast<std::uint32_t>(panels.size()) + kColumns - 1) / kColumns;
  testing::FramePixels out;
  out.width = w * kColumns;
  out.height = h * rows;
  // A cell without a panel keeps this grey. The width is widened before the product so that the
  // multiplication is not done in 32 bits.
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, {200, 201, 206, 255});
  for (std::size_t i = 0; i < panels.size(); ++i) {
    // Panel 5, for example, goes to column 2 of row 1, with its corner at 1800 across and 840 down
    // when panels are 900 by 840.
    const std::uint32_t x0 = static_cast<std::uint32_t>(i % kColumns) * w;
    const std::uint32_t y0 = static_cast<std::uint32_t>(i / kColumns) * h;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        out.pixels[static_cast<std::size_t>(y0 + y) * out.width + x0 + x] = panels[i].at(x, y);
  }
  return out;
}

// Builds one sheet per language. The panels are collected in order, so the number in a failure
// message is also the place on the sheet, counted from 0 along the rows.
TEST(TranslationGallery, EveryLanguageRendersItsControlsAndDialogs) {
  // The parts that are the same in the ten languages. The titles are set on a copy inside the
  // loop.
  const std::vector<StartupAction> actions = {
      {std::nullopt, "open", "", Icon::FolderOpen, true},
      {std::nullopt, "empty", "", Icon::FileAudio, false}};
  const std::vector<std::string> recent = {"/home/anna/music/take.flac",
                                           "/home/anna/scores/etude.musicxml"};
  for (std::uint8_t b = 0; b < Language::kCount; ++b) {
    // The loop stays below kCount, so the optional holds a language.
    const Language language = *Language::from_byte(b);
    const DialogTexts& texts = dialog_texts(language);
    const auto word = [&](std::string_view key) { return kit_text(language, key); };
    std::vector<testing::FramePixels> panels;
    panels.push_back(controls_panel(language));

    ConfirmDialog confirm;
    confirm.id = ui::Id::from("delete");
    confirm.kind = ConfirmKind::Delete;
    confirm.destructive = true;
    confirm.detail = "Drums.wav";
    confirm.message = texts.unsaved_edits_lost;
    confirm.token = "Drums";
    // Most dialogs get a panel of their own for a single render, so no focus, popup or open state
    // reaches the next one. The pixels are returned by value and outlive the panel.
    panels.push_back(Panel(language).render([&](ui::Ui& ui) { confirm.show(ui.ctx()); }, 5));

    ProgressDialog progress;
    progress.id = ui::Id::from("progress");
    progress.progress = 0.42f;
    progress.title = word("edit.finishing");
    progress.detail = word("waveform.preview");
    progress.elapsed_seconds = 65.0f;
    progress.cancellable = true;
    panels.push_back(Panel(language).render([&](ui::Ui& ui) { progress.show(ui.ctx()); }, 5));

    // Kept in a local declared before the dialog, so the text is still there while the dialog is
    // drawn.
    const std::string failed = format_template(word("settings.save_failed"), {{"product", "Nattle"}});
    ErrorDialog error;
    error.id = ui::Id::from("error");
    error.summary = failed;
    error.hint = word("edit.wait_save");
    error.details = "device: USB Audio CODEC\nerror: stream stopped (-9988)\n";
    error.product = "Nattle";
    error.version = "0.1.2";
    error.retry = true;
    error.reveal_logs = true;
    panels.push_back(Panel(language).render([&](ui::Ui& ui) { error.show(ui.ctx()); }, 5));

    UnsavedChangesDialog unsaved;
    unsaved.kind = UnsavedSwitching{"Bass.wav"};
    unsaved.id = ui::Id::from("unsaved");
    unsaved.document = "Autumn session.ndoc";
    unsaved.path = "/home/anna/mixes";
    unsaved.can_save = true;
    panels.push_back(Panel(language).render([&](ui::Ui& ui) { unsaved.show(ui.ctx()); }, 5));

    // A copy for this language, declared before the dialog that shows it so that it lasts through
    // the render.
    std::vector<StartupAction> named = actions;
    named[0].title = word("action.choose_file");
    named[1].title = word("action.start_empty");
    bool launch = true;
    StartupDialog startup;
    startup.id = ui::Id::from("startup");
    startup.product = "Nattle";
    startup.prompt = word("select.prompt");
    startup.actions = named;
    startup.recent = recent;
    startup.version = "0.1.2";
    startup.mark = Icon::Waveform;
    startup.secondary_label = "";
    startup.recent_clearable = true;
    startup.with_hint(texts.drop_hint);
    panels.push_back(Panel(language).render(
        [&](ui::Ui& ui) { startup.show_with_launch_toggle(ui.ctx(), &launch); }, 4));

    const std::vector<ShortcutCategory> table = {
        {word("menu.edit"), {{"Ctrl+Z", word("action.undo")}, {"Ctrl+Y", word("action.redo")}},
         Icon::Pencil},
        {word("menu.play"), {{"Space", word("transport.space")}}, Icon::Play}};
    // The table is declared first and must stay alive for the frames below, which show the same
    // dialog again and again.
    const ShortcutsDialog shortcuts{ui::Id::from("shortcuts"), table, std::nullopt, std::nullopt};
    // This panel has a name because the focus and the typed text have to last from one frame to
    // the next.
    Panel filtered(language);
    filtered.step([&](ui::Ui& ui) { shortcuts.show(ui.ctx()); });
    filtered.step([&](ui::Ui& ui) { shortcuts.show(ui.ctx()); });
    // A fixed point that lies on the field only with the present layout, so it has to move along
    // when the sheet or the panel size changes.
    filtered.h().click_at({300.0f, 190.0f});  // into the search field
    // Lets the field take the click and the focus before any text is typed. The text itself
    // arrives with the first frame of the render.
    filtered.step([&](ui::Ui& ui) { shortcuts.show(ui.ctx()); });
    filtered.h().type_text("xyz");
    panels.push_back(filtered.render([&](ui::Ui& ui) { shortcuts.show(ui.ctx()); }, 4));

    PromptDialog prompt;
    prompt.id = ui::Id::from("prompt");
    prompt.title = word("bar.prompt");
    // The text below has five characters, two over this limit, so the dialog opens in its
    // over-length state.
    prompt.max_chars = 3;
    std::string bar = "12345";
    panels.push_back(Panel(language).render([&](ui::Ui& ui) { prompt.show(ui.ctx(), bar); }, 5));

    const SystemInfo info{"Tamblin",
                          "1.4.2",
                          std::nullopt,
                          std::string(word("waveform.preview")),
                          std::nullopt,
                          "about",
                          {{std::string(word("language.label")), std::string(language.name())}},
                          std::make_pair(std::string(word("file.all")),
                                         std::string("/home/ana/.local/state/tamblin"))};
    panels.push_back(Panel(language).render(
        [&](ui::Ui& ui) {
          // These parts are drawn straight into a region, with no dialog around them, so the theme
          // is looked up here and passed on by hand.
          const Theme theme = Theme::for_ui(ui);
          ui.painter().rect_filled(ui.max_rect(), {}, theme.background);
          ui::Ui column = ui.child(ui::Rect::from_min_size({40, 40}, {kPanel.x - 80, 480}),
                                   ui::Layout::top_down());
          about_header(column, theme, info, texts, Icon::Waveform, MarkTone::Accent);
          column.add_space(12.0f);
          system_info_card(column, theme, info,
                           {std::string(texts.open_folder), theme.text_muted, theme.text});
        },
        4));

    // Checked after the panels are done and without stopping, so one blank panel does not keep the
    // sheet from being written.
    for (std::size_t i = 0; i < panels.size(); ++i)
      EXPECT_TRUE(has_ink(panels[i])) << language.code() << " panel " << i;
    EXPECT_TRUE(testing::write_frame_png(sheet(panels),
                                         "language-" + std::string(language.code()) + ".png"));
  }
}

}  // namespace
}  // namespace ostrel
