/*
 * Builds the settings sheet: a language choice, a button that resets the sound and a line naming
 * the product. Nothing is changed in place. Each choice is queued as an editor action, and only
 * the sheet's open flag is written directly.
 */
#include "views/preferences/settings_sheet.h"

#include <optional>
#include <string>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ostrel/components/select.h"
#include "ostrel/components/settings_row.h"
#include "ostrel/primitives/icon.h"
#include "plugin/abi/class_info.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace nattle::views {
namespace {

constexpr float kSelectWidth = 248.0f;

}  // namespace

// A language that is not in the list falls back to the first row, so the result can be used as an
// index.
std::size_t language_row(ostrel::Language language) noexcept {
  for (std::size_t row = 0; row < kLanguageOrder.size(); ++row)
    if (kLanguageOrder[row].index() == language.index()) return row;
  return 0;
}

void language_select(ui::Ui& ui, ostrel::Language current, std::vector<EditorAction>& actions) {
  // Labels and languages are matched by row, so kLanguageLabels and kLanguageOrder must keep the
  // same order.
  std::array<ostrel::SelectOption, kLanguageLabels.size()> options;
  for (std::size_t row = 0; row < options.size(); ++row)
    options[row].label = std::string(kLanguageLabels[row]);
  const std::size_t selected = language_row(current);
  std::size_t chosen = selected;
  ostrel::Select("nat.language").min_width(kSelectWidth).show_index(ui, chosen, options);
  // Picking the current language again queues nothing, and the bound protects the lookup.
  if (chosen != selected && chosen < kLanguageOrder.size())
    actions.push_back({.kind = EditorActionKind::SetLanguage, .language = kLanguageOrder[chosen]});
}

void settings_body(ui::Ui& ui, ostrel::Language language, UiFlags& flags,
                   std::vector<EditorAction>& actions) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  ostrel::settings_row(
      ui, {ostrel::Icon::Globe, ostrel::kit_text(language, "language.label"), std::nullopt},
      [&](ui::Ui& cell, bool& ran) {
        language_select(cell, language, actions);
        ran = true;
      });
  ui::separator(ui);
  if (ostrel::Button::secondary(std::string(catalog.text("settings_sheet.reset_mix")))
          .show(ui)
          .clicked()) {
    actions.push_back(
        EditorAction::edit_program(ProgramCommand::of(ProgramCommand::Kind::ResetSound)));
    // Resetting also closes the sheet.
    flags.settings_open = false;
  }
  // Untranslated: the product and its version.
  ui::label(ui, std::string(plugin::kClassRecord.class_name) + "  " + plugin::kClassRecord.version);
}

}  // namespace nattle::views
