#pragma once
// What the standalone program does with the export dialog's "Export…": it proposes a
// file name from the song's display name, asks for the destination through the save
// dialog, and builds the export job from a copy of the session as it is at that
// moment. The rendering and encoding are the export job's.
//
// [ui thread]

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/editor/file_pickers.h"
#include "tamblin/export_request.h"
#include "tamblin/practice_session.h"
#include "tamblin/stem_kind.h"
#include "tamblin/worker_protocol.h"

namespace tamblin::app {

// The stem of a display name: the text before its last "." (a name whose only dot is
// its first character is kept whole); "tamblin-mix" when that is empty or not UTF-8.
std::string proposed_export_stem(std::string_view display_name);
// "<stem> - Tamblin.wav" or "<stem> - Tamblin.mp3".
std::string proposed_export_name(std::string_view display_name, bool mp3);
// The single file-type filter of the save dialog: "WAV" (wav) or "MP3" (mp3).
editor::FileFilter export_file_filter(bool mp3);

// The stems' names ("vocals", "drums", "bass", "guitar", "keyboard", "other") in the
// order given.
std::vector<std::string> export_stem_names(std::span<const StemKind> stems);

// The options the job receives: the dialog's stems, format ("mp3" when it asked for
// MP3, else "wav") and trim switch, with the session's speed, pitch and loop region.
ExportRequest export_options(const ExportRequest& chosen, const PracticeSession& session);

// The save dialog as the model has it: title, filters, proposed name; none = cancelled.
using SaveFileDialog = std::function<std::optional<std::filesystem::path>(
    std::string_view title, std::span<const editor::FileFilter> filters,
    std::string_view suggested_name)>;

// Asks for the destination (title = `title`, the proposed name and the single filter)
// and builds the job; none when the user cancelled. The session is copied now, so later
// edits do not reach a running export.
std::optional<ExportJob> prepare_export_job(const SaveFileDialog& save, std::string_view title,
                                            const PracticeSession& session,
                                            const ExportRequest& chosen, JobTicket ticket);

}  // namespace tamblin::app
