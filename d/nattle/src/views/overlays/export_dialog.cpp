/*
 * Builds the contents of the export sheet and turns its buttons into queued editor actions; no
 * audio is written here. One body offers the bit depths directly, the other first asks what to do
 * with a running preview. A clicked depth queues a file dialog whose purpose carries the sample
 * format, and export_format turns that purpose back into the format.
 */
#include "views/overlays/export_dialog.h"

#include <string>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace nattle::views {
namespace {

constexpr float kChoiceGap = 8.0f;

// The body takes the sheet's width whole.
void fill_width(ui::Ui& ui) {
  ui.set_min_width(ui.available_size().x);
}

}  // namespace

// Purposes that are not exports give an empty result, which callers must check before using the
// format.
std::optional<ExportFormat> export_format(picker::DialogPurpose purpose) noexcept {
  switch (purpose) {
    case picker::DialogPurpose::ExportInt16:
      return ExportFormat::Int16;
    case picker::DialogPurpose::ExportInt24:
      return ExportFormat::Int24;
    case picker::DialogPurpose::ExportFloat:
      return ExportFormat::Float32;
    default:
      return std::nullopt;
  }
}

void bit_depth_row(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                   bool& export_open) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  ui.horizontal([&](ui::Ui& row) {
    for (const BitDepthChoice& depth : kBitDepths) {
      const bool clicked = ostrel::Button::secondary(std::string(catalog.text(depth.label)))
                               .size(ostrel::ButtonSize::Medium)
                               .show(row)
                               .clicked();
      if (!clicked) continue;
      // The purpose is the sole record of the chosen depth, since the sheet closes at once.
      actions.push_back(EditorAction::open_file_dialog(depth.purpose));
      export_open = false;
    }
  });
}

void export_sheet_body(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                       bool& export_open) {
  fill_width(ui);
  ui::label(ui, components::nattle_catalog(language).text("export_sheet.monitoring_note"));
  bit_depth_row(ui, language, actions, export_open);
}

// Neither button closes the sheet: both queue an action that deals with the preview and leave the
// open flag untouched. The unnamed parameter keeps the signature equal to that of
// export_sheet_body.
void export_choice_body(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                        bool& /*export_open: the choice leads on to the bit depths*/) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  fill_width(ui);
  ui::label(ui, catalog.text("export_sheet.previewing"));
  ui.add_space(kChoiceGap);
  if (ostrel::Button::primary(std::string(catalog.text("preview_choice.keep_sound")))
          .size(ostrel::ButtonSize::Medium)
          .show(ui)
          .clicked())
    actions.push_back(EditorAction::of(EditorActionKind::ApplyEdit));
  if (ostrel::Button::ghost(std::string(catalog.text("export_sheet.export_mine")))
          .size(ostrel::ButtonSize::Medium)
          .show(ui)
          .clicked())
    actions.push_back(EditorAction::of(EditorActionKind::LeaveMixAssist));
}

}  // namespace nattle::views
