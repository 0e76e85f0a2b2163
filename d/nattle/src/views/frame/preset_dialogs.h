#pragma once
// The preset library's four dialogs: a name prompt to save the sound as a new preset
// or to rename one, and a confirmation to replace or remove one. A typed name is
// checked against the library as it is typed; the user's decision becomes one
// ConfirmPresetChange, which the preset commands carry out. [ui thread]

#include <optional>
#include <string_view>

#include "nattle/infra/preset_library.h"
#include "views/editor_records.h"
#include "views/frame/view_table.h"

namespace ui {
class Ui;
}

namespace nattle::views {

enum class PresetNameCheck : std::uint8_t { Valid = 0, Duplicate = 1, Invalid = 2 };

// The library's answer on a proposed name (trimmed here): Invalid by the naming rule,
// Duplicate when another listed preset has the name in any letter case (a rename skips
// the preset itself).
PresetNameCheck check_preset_name(const LibraryListing& listing, std::string_view name,
                                  PresetDialogKind kind, const PresetKey& identity);
// The catalog key of the error line under the prompt's field: none for a valid name or
// a field empty after trimming (the kit has its own words for that).
std::optional<std::string_view> preset_name_error(const LibraryListing& listing,
                                                  std::string_view name, PresetDialogKind kind,
                                                  const PresetKey& identity);

// The open dialog of the state's preset section; cancelling closes it and empties the
// name field, confirming pushes ConfirmPresetChange and leaves it open.
void show_preset_dialog(ui::Ui& root, ViewFrame& frame);

}  // namespace nattle::views
