/*
 * Decides how a stem's companion button looks and draws it. show_companion_slot checks the session
 * for the stem's file, has companion_slot_face turn that and the slot's flags into label, icon,
 * tone and tooltip, and then reports clicks as commands for the caller to carry out. Nothing is
 * loaded or bypassed here.
 */
#include "views/companion_slot.h"

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/theme/theme.h"
#include "tamblin/language.h"
#include "tamblin/practice_session.h"
#include "ui/area.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/menus.h"

namespace tamblin::views {
namespace {

using namespace editor::command;

constexpr ostrel::Icon kBypassedIcon = ostrel::Icon::Power;
constexpr ostrel::Icon kLoadedIcon = ostrel::Icon::Check;
constexpr ostrel::Icon kPlainIcon = ostrel::Icon::Music;

std::string text(base::Language language, std::string_view key) {
  return std::string(tamblin_text(language, key));
}

}  // namespace

CompanionSlotFace companion_slot_face(const editor::CompanionSlot& slot, bool available,
                                      base::Language language) {
  CompanionSlotFace face;
  face.enabled = available;
  // Each flag builds on the one before: a loaded slot whose file is unavailable shows as neither
  // loaded nor bypassed, with the plain icon and the weak tone.
  face.loaded = available && slot.loaded;
  face.bypassed = face.loaded && slot.status != 0;
  face.label = text(language, editor::companion_short_key(slot.kind));
  const std::string product(editor::companion_product_name(slot.kind));
  // A stem past the last takes the label of 5, so the cast stays among the six kinds: 9 becomes 5,
  // 3 stays 3.
  const std::string stem(
      stem_kind_localized_label(language, static_cast<StemKind>(slot.stem < 6 ? slot.stem : 5)));
  face.icon = face.bypassed ? kBypassedIcon : face.loaded ? kLoadedIcon : kPlainIcon;
  face.tone = !face.loaded ? SlotTone::Weak : face.bypassed ? SlotTone::Warning : SlotTone::Success;
  if (!available) {
    face.tooltip = product + " \u2014 " + text(language, "mixer.score_need_stems");
  } else if (face.loaded) {
    face.tooltip = product + " \u00B7 " + stem + " (" +
                   text(language, face.bypassed ? "mixer.score_bypassed" : "mixer.score_active") +
                   ")";
  } else {
    face.tooltip = text(language, "mixer.score_open_tip") + ": " + product + " \u00B7 " + stem;
  }
  return face;
}

void show_companion_slot(ui::Ui& ui, std::uint8_t stem, const editor::CompanionSlot& slot,
                         const PracticeSession& session, base::Language language,
                         editor::CommandList& commands) {
  // The range test comes first, so an index of 6 or more never reaches the cast.
  const bool available = stem < 6 && session.stem_path(static_cast<StemKind>(stem)).has_value();
  const CompanionSlotFace face = companion_slot_face(slot, available, language);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::Button button = ostrel::Button::secondary(face.label);
  button.with_font({11.5f, "proportional"})
      .size(ostrel::ButtonSize::Small)
      .fill_width(true)
      .selected(slot.open)
      .leading_icon(face.icon);
  if (face.loaded)
    button.text_color(face.bypassed ? theme.warning : theme.success);
  else
    button.text_color(theme.text_muted);

  // Filled inside the closure but kept outside it, because tooltip, click and menu all hang on the
  // same response.
  ui::Response response;
  ui.add_enabled_ui(face.enabled, [&](ui::Ui& inner) { response = button.show(inner); });
  ui::show_tooltip_text(response, face.tooltip);
  if (face.enabled && response.clicked()) commands.push_back(OpenCompanion{stem});
  // Without a loaded companion there is nothing to bypass or unload, so no menu.
  if (!face.loaded) return;
  ui::context_menu(response, [&](ui::Ui& menu) {
    show_insert_menu(menu, companion_insert_menu_entries(language, stem, face.bypassed), commands);
  });
}

}  // namespace tamblin::views
