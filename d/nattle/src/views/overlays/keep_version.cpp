/*
 * Turns the user's answer about which mix a waiting save keeps into editor actions. The body draws
 * the question and two buttons, reduces the clicks to one optional answer and queues what
 * save_choice_actions returns for it; nothing is saved here.
 */
#include "views/overlays/keep_version.h"

#include <string>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ostrel/primitives/icon.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace nattle::views {
namespace {

constexpr float kAnswerGap = 8.0f;

}  // namespace

std::vector<EditorAction> save_choice_actions(bool keep, SaveChoice waiting) {
  if (waiting != SaveChoice::Save && waiting != SaveChoice::SaveAs) return {};
  std::vector<EditorAction> out;
  // The edit has to come before the save that is to include it. Keeping the sound with SaveAs
  // waiting gives ApplyEdit, then ContinueSave with flag true.
  if (keep) out.push_back(EditorAction::of(EditorActionKind::ApplyEdit));
  out.push_back({.kind = EditorActionKind::ContinueSave, .flag = waiting == SaveChoice::SaveAs});
  return out;
}

void keep_version_body(ui::Ui& ui, ostrel::Language language, SaveChoice waiting,
                       std::vector<EditorAction>& actions) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  ui.set_min_width(ui.available_size().x);
  ui::label(ui, catalog.text("save_choice.question"));
  ui.add_space(kAnswerGap);
  // Empty means no click this frame; false is a real answer, so a plain bool would not do.
  std::optional<bool> keep;
  if (ostrel::Button::primary(std::string(catalog.text("preview_choice.keep_sound")))
          .size(ostrel::ButtonSize::Medium)
          .leading_icon(ostrel::Icon::Check)
          .show(ui)
          .clicked())
    keep = true;
  if (ostrel::Button::ghost(std::string(catalog.text("save_choice.save_mine")))
          .size(ostrel::ButtonSize::Medium)
          .show(ui)
          .clicked() &&
      !keep)
    keep = false;
  if (!keep) return;
  for (EditorAction& action : save_choice_actions(*keep, waiting))
    actions.push_back(std::move(action));
}

}  // namespace nattle::views
