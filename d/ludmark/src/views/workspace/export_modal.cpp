/*
 * Draws a modal sheet whose rows edit the export settings held in the view state, and posts the
 * export command from its footer. Each select row answers a value only when the pick differs from
 * what was shown, and the sheet writes it to the view at once. Footer presses are noted in local
 * flags and acted on after the sheet has been drawn. The posted command is built without settings,
 * so the choices stay in the view state.
 */
#include "views/workspace/export_modal.h"

#include <array>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/select.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

// Each value is the number of an ExportEncoding and is cast to and from it, while the order here
// is only the order shown: value 0 sits third. The first entry is what the select shows for a
// value that is not listed.
constexpr std::array<ExportOption, 5> kEncodings{{{1, "WAV 24-bit PCM"},
                                                  {2, "WAV 32-bit Float"},
                                                  {0, "WAV 16-bit PCM"},
                                                  {4, "FLAC 24-bit Lossless"},
                                                  {3, "FLAC 16-bit Lossless"}}};
// The value is the rate in hertz and is stored in the view as it is.
constexpr std::array<ExportOption, 5> kRates{{{44100, "44.1 kHz"},
                                              {48000, "48.0 kHz"},
                                              {88200, "88.2 kHz"},
                                              {96000, "96.0 kHz"},
                                              {192000, "192.0 kHz"}}};

// A label cell of 96 x 24 with 12-point text, then the select over `options`. Answers
// the picked value when the user picked another entry.
std::optional<std::uint32_t> export_select_row(ui::Ui& ui, std::string_view label,
                                               std::string_view id, float width, float popup_width,
                                               std::span<const ExportOption> options,
                                               std::uint32_t bound) {
  // Stays empty when the selection did not move, so callers write the setting only after a real
  // change.
  std::optional<std::uint32_t> picked;
  ui.horizontal([&](ui::Ui& row) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(row);
    const ui::Response cell = row.allocate_response({96.0f, 24.0f}, ui::Sense::hover());
    const ostrel::LaidOutText text =
        ostrel::layout_single_line(row.ctx(), label, ui::FontId{12.0f, "proportional"});
    // Centres the text vertically in the cell: a text 14 points high starts 5 points below the top
    // of the 24-point cell.
    ostrel::paint_laid_out_text(row.painter(),
                                {cell.rect.min.x, cell.rect.center().y - text->size.y * 0.5f}, text,
                                theme.text_muted);
    // The label is painted directly rather than added as a widget, so the cell has to report its
    // role and text itself.
    cell.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::label;
      info.label = std::string(label);
      return info;
    });
    std::vector<ostrel::SelectOption> shown(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) shown[i].label = std::string(options[i].label);
    // A bound value missing from the options appears as the first entry, and it stays as it is
    // until the user picks a different one.
    const std::size_t current = export_option_index(options, bound);
    std::size_t index = current;
    ostrel::Select(id).min_width(width).popup_width(popup_width).show_index(row, index, shown);
    // With the rates and 48000 bound, `current` is 1; picking "96.0 kHz" moves `index` to 3 and
    // answers 96000. The range check keeps the lookup inside `options`.
    if (index != current && index < options.size()) picked = options[index].value;
  });
  return picked;
}

}  // namespace

std::span<const ExportOption> export_encoding_options() {
  return kEncodings;
}
std::span<const ExportOption> export_rate_options() {
  return kRates;
}

// Also answers 0 for an empty list, so a caller must check the position against the size before
// indexing with it.
std::size_t export_option_index(std::span<const ExportOption> options, std::uint32_t value) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].value == value) return i;
  return 0;
}

// Clearing dither here matters because the sheet disables its checkbox for float, where the user
// could not switch it off. Going back to another encoding does not switch dither on again.
void choose_export_encoding(WorkspaceViewState& view, ExportEncoding encoding) {
  view.export_encoding = encoding;
  if (encoding == ExportEncoding::WavFloat) view.export_dither = false;
}

void export_modal(ui::Ui& ui, WorkspaceViewState& view, const EditorSnapshot& snapshot,
                  PendingCommands& commands) {
  if (!view.open.exporting) return;
  const Language language = view.language;
  const auto text = [&](std::string_view key) { return editor_text(language, key); };
  ostrel::SheetSpec spec(ui::Id::from("ludmark-export-modal"));
  spec.header = ostrel::DialogHeader{};
  spec.header->title = std::string(text("dialog.export_title"));
  spec.header->close_label = std::string(text("action.close"));
  spec.close_label = std::string(text("action.close"));
  spec.width = 420.0f;
  bool export_pressed = false;
  bool close_pressed = false;
  // Built on each call because the labels depend on the language. The values 0 to 2 fit the byte
  // that a picked scope is narrowed to.
  const std::array<ExportOption, 3> scopes{{{0, text("export.scope_full")},
                                            {1, text("export.scope_lead")},
                                            {2, text("export.scope_stems")}}};
  const ostrel::SheetOutcome outcome = ostrel::show_sheet(
      ui.ctx(), spec,
      [&](ui::Ui& body, const ostrel::DialogMotion&) {
        body.style_mut().spacing.item_spacing.y = 10.0f;
        // Picks take effect immediately, so closing the sheet keeps them and there is nothing to
        // cancel.
        if (const auto v = export_select_row(body, text("export.scope"), "pitch-modal-export-scope",
                                             248.0f, 268.0f, scopes, view.export_scope))
          view.export_scope = static_cast<std::uint8_t>(*v);
        if (const auto v = export_select_row(
                body, text("export.format"), "pitch-modal-export-encoding", 248.0f, 260.0f,
                kEncodings, static_cast<std::uint32_t>(view.export_encoding)))
          choose_export_encoding(view, static_cast<ExportEncoding>(*v));
        if (const auto v = export_select_row(body, text("export.rate"), "pitch-modal-export-rate",
                                             140.0f, 156.0f, kRates, view.export_rate))
          view.export_rate = *v;
        // Comes after the encoding row, so a switch to or from float made in this pass already
        // decides whether the checkbox is enabled.
        body.add_enabled_ui(view.export_encoding != ExportEncoding::WavFloat, [&](ui::Ui& row) {
          ui::checkbox(row, view.export_dither, text("export.dither"));
        });
      },
      [&](ui::Ui& footer) {
        // Items are placed from the right: Close, added first, takes the right edge and Export
        // sits to its left.
        footer.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& row) {
          close_pressed =
              ostrel::Button::secondary(std::string(text("action.close"))).show(row).clicked();
          // Export can be pressed only while the snapshot reports no running work; Close works at
          // any time.
          row.add_enabled_ui(snapshot.busy == kBusyIdle, [&](ui::Ui& enabled) {
            export_pressed = ostrel::Button::primary(std::string(text("file.export_audio")))
                                 .leading_icon(ostrel::Icon::Download)
                                 .show(enabled)
                                 .clicked();
          });
        });
      });
  if (export_pressed) {
    view.open.exporting = false;
    commands.push_back(EditorCommand{command::ExportAudio{}});
  }
  // Covers the footer's Close and a closing reported by the sheet itself. Without clearing the
  // flag, the sheet would be shown again on the next call.
  if (close_pressed || outcome.closing()) view.open.exporting = false;
}

}  // namespace ludmark::editor
