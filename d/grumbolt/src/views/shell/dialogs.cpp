// The editor's dialog host.

#include "views/shell/dialogs.h"

#include <array>
#include <string>

#include "ostrel/components/button.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/settings_row.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/theme/theme.h"
#include "plugin/abi/class_info.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/product_mark.h"

namespace grumbolt {
namespace {

constexpr float kExportWidth = 568.0f;
constexpr float kShortcutsWidth = 560.0f;
constexpr float kExportRowSpacing = 8.0f;
constexpr float kExportButtonSpacing = 6.0f;
constexpr std::uint8_t kHeaderTone = 1;

// The title and description are catalog keys, not texts; export_dialog looks them up in the
// current language while it draws. The table can therefore be constexpr and needs no rebuilding
// when the language changes.
struct ExportRow {
  ostrel::Icon icon;
  std::string_view title, description;
  std::uint8_t kind;  // ExportKind
};

// The table order is the order on screen. The kind is stored with each row instead of being taken
// from its index, so rows can be moved without changing which format a button exports.
constexpr std::array<ExportRow, 3> kExportRows{{
    {ostrel::Icon::Music, "export.midi", "export.midi_desc", 0},
    {ostrel::Icon::FileText, "export.pdf", "export.pdf_desc", 1},
    {ostrel::Icon::FileCode, "export.text", "export.text_desc", 2},
}};

// Draws the modal and records a press in a local first; the commands are pushed after show_modal
// has returned. Nothing is chosen on most frames, and then neither the flag nor the command list
// changes.
void export_dialog(ui::Context& ctx, Locale locale, bool& open,
                   std::vector<EditorCommand>& commands) {
  const ostrel::Catalog catalog = grumbolt_catalog(locale);
  const auto text = [&](std::string_view key) { return std::string(catalog.text(key)); };
  ostrel::ModalSpec spec(ui::Id::from("gbt-export-modal"), text("export.title"));
  spec.subtitle = text("export.subtitle");
  spec.width(kExportWidth);
  spec.icon = ostrel::Icon::FileExport;
  spec.icon_tone = kHeaderTone;
  spec.close_label = text("common.close");
  std::optional<std::uint8_t> chosen;
  const ostrel::ModalOutcome outcome = ostrel::show_modal(spec, ctx, [&](ui::Ui& body) {
    body.style_mut().spacing.item_spacing.y = kExportRowSpacing;
    for (std::size_t i = 0; i < kExportRows.size(); ++i) {
      const ExportRow& row = kExportRows[i];
      // Lines go between rows, so the first row gets none: three rows have two separators.
      if (i > 0) ui::separator(body);
      // Named strings keep the looked-up texts alive until settings_row has returned.
      const std::string title = text(row.title), description = text(row.description);
      ostrel::settings_row(body, {row.icon, title, description}, [&](ui::Ui& cell, bool& ran) {
        cell.style_mut().spacing.item_spacing.x = kExportButtonSpacing;
        if (ostrel::Button::primary(text("export.button")).show(cell).clicked()) chosen = row.kind;
        ran = true;
      });
    }
  });
  // The export is queued ahead of the close, so a reader that takes the commands in order sees
  // Export{1} and then ShowExport{false} for a press on the PDF row.
  if (chosen) commands.push_back(edit::Export{*chosen});
  // Choosing a format closes the dialog just as the close control does. One shared branch means a
  // single ShowExport{false}, even if both happen in the same frame.
  if (chosen || outcome.close_requested) {
    open = false;
    commands.push_back(edit::ShowExport{false});
  }
}

// The key names are typed in by hand and not read from the menu rows. A binding changed in
// menus.cpp, such as Q for quantize or F for fit, has to be changed here as well, or the sheet
// shows the old key.
void shortcuts_dialog(ui::Context& ctx, Locale locale, bool& open,
                      std::vector<EditorCommand>& commands) {
  const ostrel::Catalog catalog = grumbolt_catalog(locale);
  const auto t = [&](std::string_view key) { return catalog.text(key); };
  ostrel::ShortcutsDialog sheet;
  sheet.id = ui::Id::from("gbt-shortcuts-modal");
  sheet.title = t("shortcuts.title");
  sheet.subtitle = t("shortcuts.subtitle");
  sheet.width = kShortcutsWidth;
  // The frame binds the keys that choose a menu row, S, and for the selected notes the
  // fret digits and the arrows; the loop keys and Cmd+S have no command to bind to.
  sheet.categories = {
      {t("menu.playback"),
       {{"Space", t("menu.play_pause")},
        {"L / [ / ]", t("menu.loop_sub")},
        {"F", t("menu.fit_timeline")}},
       ostrel::Icon::Play},
      {t("menu.edit"),
       {{"0-9", t("shortcuts.fret_input")},
        {"Up / Down", t("shortcuts.string_transpose")},
        {"Left / Right", t("shortcuts.nudge")},
        {"S", t("menu.same_pitch")},
        {"Q", t("menu.quantize")},
        {"Cmd+Z", t("menu.undo")},
        {"Cmd+D", t("menu.duplicate")}},
       ostrel::Icon::Music},
      {t("menu.file"),
       {{"Cmd+S", t("menu.save_project")}, {"Cmd+E", t("menu.export")}},
       ostrel::Icon::Folder},
  };
  if (sheet.show(ctx)) {
    open = false;
    commands.push_back(edit::ShowShortcuts{false});
  }
}

// Takes the whole DialogFlags where the other two dialogs take one bool, because its secondary
// button closes this dialog and opens another.
void about_dialog(ui::Context& ctx, Locale locale, DialogFlags flags,
                  std::vector<EditorCommand>& commands) {
  const ostrel::Catalog catalog = grumbolt_catalog(locale);
  const auto text = [&](std::string_view key) { return std::string(catalog.text(key)); };
  ostrel::AboutDialog about("grumbolt", "Grumbolt", plugin::kVersion, text("about.subtitle"));
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  // The painter callback captures its own copy of the theme, so it does not depend on the local
  // variable while the dialog draws its header.
  about.header_painter([theme](const ui::Painter& painter, ui::Rect rect) {
    paint_product_mark(painter, rect, theme, theme.dark);
  });
  // The product page, the one address the editor's link opener allows.
  ostrel::AboutLinks links;
  links.web_label = text("about.website");
  links.web_address = std::string(plugin::kWebsite);
  ostrel::AboutActions actions;
  actions.secondary = text("shortcuts.title");
  const ostrel::AboutOutcome outcome = ostrel::show_about_dialog(
      ctx, ui::Id::from("gbt-about-modal"), about, text("common.close"), links, actions);
  // An outcome other than Close or Secondary leaves the dialog open and queues nothing.
  if (outcome == ostrel::AboutOutcome::Close) {
    flags.about_open = false;
    commands.push_back(edit::ShowAbout{false});
  } else if (outcome == ostrel::AboutOutcome::Secondary) {  // the shortcuts
    flags.about_open = false;
    flags.shortcuts_open = true;
    commands.push_back(edit::ShowAbout{false});
    commands.push_back(edit::ShowShortcuts{true});
  }
}

}  // namespace

// Each flag is tested just before its dialog is drawn. The shortcuts test has already run when
// about_dialog sets that flag, which is why the handover shows a frame later; drawing about first
// would change that.
void dialog_host(ui::Context& ctx, Locale locale, DialogFlags flags,
                 std::vector<EditorCommand>& commands) {
  if (flags.export_open) export_dialog(ctx, locale, flags.export_open, commands);
  if (flags.shortcuts_open) shortcuts_dialog(ctx, locale, flags.shortcuts_open, commands);
  if (flags.about_open) about_dialog(ctx, locale, flags, commands);
}

}  // namespace grumbolt
