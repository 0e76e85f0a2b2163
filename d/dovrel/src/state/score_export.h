#pragma once
// The score exports: the project as a Standard MIDI File, MusicXML or a PDF score,
// to a file the user picks in the save dialog. A plug-in editor runs on the host's
// user-interface thread (or a thread the host waits for), so the dialog, the writer
// and the file write all run on a picker thread of their own; the editor polls for the
// outcome once per frame and never waits. The file is written atomically (a temporary
// beside it, then a rename): a failing write leaves the old file as it was and comes
// back as the write error's text; a cancelled dialog is silent.
//
// [ui thread] ScoreExports; the texts and bytes are pure.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/domain/project.h"
#include "ostrel/hosting/file_dialog.h"
#include "ostrel/hosting/save_job.h"

namespace dovrel {

enum class ExportKind : std::uint8_t { Midi = 0, MusicXml = 1, Pdf = 2 };

// The save dialog of one kind: its title, filter and the extension of the proposed name.
struct ExportDialogTexts {
  std::string_view title;
  std::string_view filter_name;
  std::span<const std::string_view> extensions;  // the first names the proposed file
};
ExportDialogTexts export_dialog_texts(ExportKind kind);

// The project's title with every space replaced by "-", and the kind's extension.
std::string export_file_name(std::string_view title, ExportKind kind);

// The file's bytes: MIDI with program 0, MusicXML and PDF with chord symbols when
// `chords`; the writer's text when it refuses.
std::expected<std::vector<std::uint8_t>, std::string> export_bytes(
    const Project& project, ExportKind kind, bool chords,
    const std::function<void(float fraction)>& progress = {});

class ScoreExports {
 public:
  explicit ScoreExports(std::shared_ptr<ostrel::FileDialog> dialog) : job_(std::move(dialog)) {}

  // Asks for a file and exports a copy of `project` there. Nothing happens (false)
  // for a project without notes, while an export is still open, or when no picker
  // thread can start.
  bool start(const Project& project, ExportKind kind, bool chords);
  // Once the open export ended: the failure's text when its bytes could not be made
  // or written; nothing while it runs, after a cancel or a success.
  std::optional<std::string> poll() { return job_.poll(); }
  bool open() const noexcept { return job_.open(); }
  // While an open PDF export engraves its pages: the fraction done, 0..1.
  std::optional<float> progress() const;

 private:
  // Written by the picker thread after each page, read by the editor; negative while
  // no page is done (or for the other kinds).
  std::shared_ptr<std::atomic<float>> progress_ = std::make_shared<std::atomic<float>>(-1.0f);
  // A dialog still shown when the editor goes away is ended; its export is dropped.
  ostrel::SaveJob job_;
};

}  // namespace dovrel
