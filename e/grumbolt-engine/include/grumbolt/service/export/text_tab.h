#pragma once
// The plain-text tab export: a tab-separated summary of the notes, the tab
// positions and the chords of an export document.

#include <expected>
#include <filesystem>
#include <string>

#include "grumbolt/domain/session/bass_session.h"

namespace grumbolt {

// The file's text: title, tuning and tempo, then the "Bass notes", "Bass tab"
// (when there are lanes) and "Chords" (when there are regions) sections.
// [any thread]
std::string text_tab(const BassExportDocument& document);

// Builds text_tab and publishes it; the error is publish_export's. [any thread]
std::expected<void, std::string> export_text_tab(const BassExportDocument& document,
                                                 const std::filesystem::path& destination);

}  // namespace grumbolt
