#pragma once
// "Print-Ready Bass Tab PDF": a session's export document gathered into what the
// tablature engraver reads, rendered, and published to the chosen file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engrave/tab/bass/tab_document.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/session/bass_session.h"

namespace grumbolt {

inline constexpr std::string_view kTabPdfRenderError =
    "Failed to render PDF: no bass notes available to engrave.";

struct TabExport {
  engrave::tab::TabEngraveRequest request;
  std::vector<std::vector<engrave::tab::TabNote>> strings;  // one list per lane
};

// The engraver's tuning for a tuning label: "standard-5"/"standard_5" five strings,
// "drop-d"/"drop_d"/"drop d" Drop D, anything else 4-string standard.
engrave::tab::TabTuning tab_tuning_for_label(std::string_view label);
// "E minor" for a key whose mode is major or minor and whose tonic is not blank.
std::optional<std::string> tab_key_text(const std::optional<KeySignature>& key);
// The grid in beats: Quarter 1, Eighth 0.5, Sixteenth 0.25, ThirtySecond 0.125.
float tab_grid_step(BassGrid grid) noexcept;

TabExport build_tab_export(const BassExportDocument& document, BassGrid grid);

// Renders the tablature and writes it to `destination` atomically; the error text
// otherwise, and the destination untouched. [worker thread, blocking I/O]
std::expected<void, std::string> export_tab_pdf(const BassExportDocument& document,
                                                const std::filesystem::path& destination,
                                                BassGrid grid);

}  // namespace grumbolt
