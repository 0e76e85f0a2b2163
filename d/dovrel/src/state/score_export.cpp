#include "state/score_export.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "base/atomic_file.h"
#include "dovrel/service/midi_file.h"
#include "dovrel/service/score_export.h"
#include "ostrel/hosting/picker_threads.h"

namespace dovrel {
namespace {

constexpr std::array<std::string_view, 2> kMidiExtensions = {"mid", "midi"};
constexpr std::array<std::string_view, 1> kMusicXmlExtensions = {"musicxml"};
constexpr std::array<std::string_view, 1> kPdfExtensions = {"pdf"};

}  // namespace

// Written by the picker thread, read by the editor; shared so that either may end first.
struct ScoreExports::Outcome {
  std::mutex mutex;
  bool done = false;                   // under mutex
  std::optional<std::string> failure;  // under mutex
};

ExportDialogTexts export_dialog_texts(ExportKind kind) {
  switch (kind) {
    case ExportKind::Midi:
      return {"Export Keyboard MIDI", "MIDI File", kMidiExtensions};
    case ExportKind::MusicXml:
      return {"Export MusicXML", "MusicXML", kMusicXmlExtensions};
    case ExportKind::Pdf:
      break;
  }
  return {"Export Keyboard Score PDF", "PDF", kPdfExtensions};
}

std::string export_file_name(std::string_view title, ExportKind kind) {
  std::string name(title);
  std::replace(name.begin(), name.end(), ' ', '-');
  name += '.';
  name += export_dialog_texts(kind).extensions.front();
  return name;
}

std::expected<std::vector<std::uint8_t>, std::string> export_bytes(const Project& project,
                                                                   ExportKind kind, bool chords) {
  switch (kind) {
    case ExportKind::Midi:
      return export_midi(project, 0);
    case ExportKind::MusicXml: {
      const std::string text = export_musicxml(project, 0, chords);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    case ExportKind::Pdf:
      break;
  }
  return export_pdf(project, chords);
}

ScoreExports::ScoreExports(std::shared_ptr<ostrel::FileDialog> dialog)
    : dialog_(std::move(dialog)) {}

ScoreExports::~ScoreExports() {
  if (open_ && dialog_) dialog_->cancel_pending();
}

bool ScoreExports::start(const Project& project, ExportKind kind, bool chords) {
  if (project.notes.empty() || open_ || !dialog_) return false;
  auto outcome = std::make_shared<Outcome>();
  ostrel::FileDialog* shown = dialog_.get();
  const bool started = ostrel::start_picker_thread(
      "dovrel-vst3-export", dialog_, [shown, project, kind, chords, outcome] {
        const ExportDialogTexts texts = export_dialog_texts(kind);
        const std::array<ostrel::FileFilter, 1> filters = {
            ostrel::FileFilter{texts.filter_name, texts.extensions}};
        const auto path =
            shown->save_file(texts.title, filters, export_file_name(project.title, kind));
        std::optional<std::string> failure;
        if (path) {
          const auto bytes = export_bytes(project, kind, chords);
          if (!bytes) {
            failure = bytes.error();
          } else if (const auto written = base::write_file_atomically(
                         *path,
                         std::span<const std::byte>(
                             reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()));
                     !written) {
            failure = written.error().message;
          }
        }
        const std::lock_guard lock(outcome->mutex);
        outcome->failure = std::move(failure);
        outcome->done = true;
      });
  if (!started) return false;
  open_ = std::move(outcome);
  return true;
}

std::optional<std::string> ScoreExports::poll() {
  if (!open_) return std::nullopt;
  std::optional<std::string> failure;
  {
    const std::lock_guard lock(open_->mutex);
    if (!open_->done) return std::nullopt;
    failure = std::move(open_->failure);
  }
  open_.reset();
  return failure;
}

}  // namespace dovrel
