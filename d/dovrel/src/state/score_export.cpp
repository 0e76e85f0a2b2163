/*
 * Runs one export at a time: the request is prepared on the calling thread, then the save job
 * invokes a callback with the chosen path, which makes the bytes and writes them. The two sides
 * share only an atomic fraction, reset before each job and read back by the editor for its
 * percentage.
 */
#include "state/score_export.h"

#include <array>

#include "base/atomic_file.h"
#include "dovrel/service/midi_file.h"
#include "dovrel/service/score_export.h"

namespace dovrel {
namespace {

// Static storage matters here: the dialog texts hand out spans over these arrays. The first entry
// also becomes the proposed file's extension, so "mid" must stay ahead of "midi".
constexpr std::array<std::string_view, 2> kMidiExtensions = {"mid", "midi"};
constexpr std::array<std::string_view, 1> kMusicXmlExtensions = {"musicxml"};
constexpr std::array<std::string_view, 1> kPdfExtensions = {"pdf"};

}  // namespace

ExportDialogTexts export_dialog_texts(ExportKind kind) {
  switch (kind) {
    case ExportKind::Midi:
      return {"Export Keyboard MIDI", "MIDI File", kMidiExtensions};
    case ExportKind::MusicXml:
      return {"Export MusicXML", "MusicXML", kMusicXmlExtensions};
    case ExportKind::Pdf:
      // PDF leaves the switch for the shared return, which also gives a value outside the enum a
      // result.
      break;
  }
  return {"Export Keyboard Score PDF", "PDF", kPdfExtensions};
}

std::string export_file_name(std::string_view title, ExportKind kind) {
  return ostrel::suggested_file_name(title, export_dialog_texts(kind).extensions.front());
}

std::expected<std::vector<std::uint8_t>, std::string> export_bytes(
    const Project& project, ExportKind kind, bool chords,
    const std::function<void(float fraction)>& progress) {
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
  return export_pdf(project, chords, progress);
}

std::optional<float> ScoreExports::progress() const {
  // Relaxed order is enough because the fraction stands alone and no other data is read on the
  // strength of it.
  const float done = progress_->load(std::memory_order_relaxed);
  if (!open() || done < 0.0f) return std::nullopt;
  return done;
}

bool ScoreExports::start(const Project& project, ExportKind kind, bool chords) {
  // Checked before the reset below, so a second request cannot wipe the progress of an export
  // still running.
  if (project.notes.empty() || job_.open()) return false;
  const ExportDialogTexts texts = export_dialog_texts(kind);
  ostrel::SaveRequest request{std::string(texts.title), std::string(texts.filter_name),
                              texts.extensions, export_file_name(project.title, kind)};
  // Must precede the job: a leftover 1.0 would show 100% while the new dialog is still open, and a
  // later reset could erase a fraction already reported.
  progress_->store(-1.0f, std::memory_order_relaxed);
  // The callback owns a copy of the project and a share of the fraction, so later edits don't
  // reach the export and it never touches this object.
  return job_.start("dovrel-vst3-export", std::move(request),
                    [project, kind, chords, progress = progress_](
                        const std::filesystem::path& path) -> std::expected<void, std::string> {
                      const auto bytes = export_bytes(project, kind, chords, [&](float fraction) {
                        progress->store(fraction, std::memory_order_relaxed);
                      });
                      // Returning here, before the write, leaves an existing file at that path
                      // untouched.
                      if (!bytes) return std::unexpected(bytes.error());
                      const auto written = base::write_file_atomically(
                          path,
                          std::span<const std::byte>(
                              reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()));
                      if (!written) return std::unexpected(written.error().message);
                      return {};
                    });
}

}  // namespace dovrel
