#pragma once
// The bass editor's exports: a standard MIDI file, a tablature PDF or a plain-text
// review of the frame's notes, each asked for through a save dialog on the picker
// thread "grumbolt-vst3-export" and written by the engine's exporters.
//
// [ui thread] Every call, on the thread that runs the editor.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "grumbolt/domain/session/bass_session.h"
#include "ostrel/hosting/file_dialog.h"
#include "ostrel/hosting/save_job.h"
#include "state/editor/editor_state.h"

namespace grumbolt {

enum class ExportKind : std::uint8_t { Midi = 0, TabPdf = 1, TextReview = 2 };

struct ExportDialogTexts {
  std::string_view title;
  std::string_view filter_name;
  std::span<const std::string_view> extensions;  // the first is the proposed one
};
ExportDialogTexts export_dialog_texts(ExportKind kind);
// The session title with every space replaced by "-", then the kind's extension.
std::string export_file_name(std::string_view title, ExportKind kind);
// The exporters' document of the snapshot's session.
BassExportDocument export_document(const EditorSnapshot& snapshot);

class EditorExports {
 public:
  explicit EditorExports(std::shared_ptr<ostrel::FileDialog> dialog) : job_(std::move(dialog)) {}
  // Asks for a file and exports the snapshot's notes there: MIDI at its tempo, the
  // tablature on its grid. Nothing happens (false) without notes, while an export is
  // open or when no picker thread can start.
  bool start(const EditorSnapshot& snapshot, ExportKind kind);
  // The exporter's text once an open export failed; nothing otherwise.
  std::optional<std::string> poll() { return job_.poll(); }
  bool open() const noexcept { return job_.open(); }

 private:
  ostrel::SaveJob job_;
};

}  // namespace grumbolt
