#pragma once
// The melody's export as a Standard MIDI File: the save dialog's title, suggested
// name and filter, and the export itself, which runs on a picker thread of its own
// so that the host's ui thread never waits for the dialog. The file is written
// atomically (a temporary file beside it, then a rename), so a failing write leaves
// an earlier file as it was; only that failure is reported back, as a flag the
// editor reads every frame. A cancelled dialog or an encoding failure is silent.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brisquel/domain/score.h"
#include "ostrel/hosting/file_dialog.h"

namespace brisquel::editor {

inline constexpr std::string_view kMidiExportTitle = "Export Melody MIDI";

// "MIDI File" with "mid" and "midi".
std::span<const ostrel::FileFilter> midi_export_filters();
// The title with every space replaced by "-", then ".mid" (an empty title: ".mid").
std::string midi_export_name(std::string_view title);
// The save dialog for MIDI files; nothing when cancelled. [worker]
std::optional<std::filesystem::path> choose_midi_export_path(ostrel::FileDialog& dialog,
                                                             std::string_view suggested_name);

// What the editor learns from its exports. [any thread]
struct MidiExportStatus {
  std::atomic<bool> write_failed{false};
};

// Asks for the path, encodes `score` with `title` as its track name and writes it.
// [worker]
void run_midi_export(ostrel::FileDialog& dialog, const SingleTrackScore& score,
                     const std::string& title, MidiExportStatus& status);

// Starts run_midi_export on a picker thread; false when none could start (nothing is
// exported). [ui thread]
bool start_midi_export(std::shared_ptr<ostrel::FileDialog> dialog, SingleTrackScore score,
                       std::string title, std::shared_ptr<MidiExportStatus> status);

}  // namespace brisquel::editor
