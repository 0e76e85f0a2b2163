#pragma once
// The export sheet: render scope, encoding, sample rate and dither, kept in the view
// state open or closed; its Export button closes the sheet and posts the export.
//
// [ui thread]

#include <cstdint>
#include <span>
#include <string_view>

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

struct ExportOption {
  std::uint32_t value = 0;
  std::string_view label;
};
// The encodings and rates in the order shown (their labels are not translated).
std::span<const ExportOption> export_encoding_options();
std::span<const ExportOption> export_rate_options();
// The position shown as chosen for `value`: the entry with that value, else the first.
std::size_t export_option_index(std::span<const ExportOption> options, std::uint32_t value);

// Writes a picked encoding: 32-bit float also switches dither off.
void choose_export_encoding(WorkspaceViewState& view, ExportEncoding encoding);

// Draws the sheet while the export-open flag is set.
void export_modal(ui::Ui& ui, WorkspaceViewState& view, const EditorSnapshot& snapshot,
                  PendingCommands& commands);

}  // namespace ludmark::editor
