#pragma once
// The two bodies of the Export sheet. Without a Dod Ederez preview: a notice and the
// three bit depths, each of which closes the sheet and asks for the save dialog of
// its export. During a preview: the choice whether the previewed sound is kept first;
// either answer leaves the sheet open, and once the preview has ended the same sheet
// shows the bit depths.
//
// [ui thread]

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "nattle/infra/export_file.h"
#include "ostrel/i18n/catalog.h"
#include "shell/picker/file_picker.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

struct BitDepthChoice {
  std::string_view label;  // catalog key
  picker::DialogPurpose purpose;
};
// In display order.
inline constexpr std::array<BitDepthChoice, 3> kBitDepths{{
    {"export_sheet.int16", picker::DialogPurpose::ExportInt16},
    {"export_sheet.int24", picker::DialogPurpose::ExportInt24},
    {"export_sheet.float32", picker::DialogPurpose::ExportFloat},
}};

// The file an export dialog's purpose asks the engine to write; none for the purposes
// that are not exports.
std::optional<ExportFormat> export_format(picker::DialogPurpose purpose) noexcept;

// The three bit-depth buttons in one row; a click appends its OpenFileDialog and
// clears `export_open`.
void bit_depth_row(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                   bool& export_open);
// The notice that monitoring stays out of the file, over the bit-depth row.
void export_sheet_body(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                       bool& export_open);
// "Keep this sound" (ApplyEdit) over "Export my version" (LeaveMixAssist); neither
// touches `export_open`.
void export_choice_body(ui::Ui& ui, ostrel::Language language, std::vector<EditorAction>& actions,
                        bool& export_open);

}  // namespace nattle::views
