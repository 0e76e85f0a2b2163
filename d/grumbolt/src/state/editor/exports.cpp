/*
 * Supplies the save dialog's texts and runs one export at a time as a save job. start() turns the
 * snapshot into an exporters' document and gives job_ a callback that chooses the exporter by kind
 * once it receives a path. Everything the callback needs is prepared beforehand, so the snapshot
 * is not read again after start() returns.
 */
#include "state/editor/exports.h"

#include <array>

#include "grumbolt/service/export/bass_midi.h"
#include "grumbolt/service/export/tab_pdf_export.h"
#include "grumbolt/service/export/text_tab.h"

namespace grumbolt {
namespace {

// These arrays are static because ExportDialogTexts only holds a span over them, which must stay
// valid after export_dialog_texts returns.
constexpr std::array<std::string_view, 2> kMidiExtensions = {"mid", "midi"};
constexpr std::array<std::string_view, 1> kPdfExtensions = {"pdf"};
constexpr std::array<std::string_view, 1> kTextExtensions = {"txt"};

}  // namespace

ExportDialogTexts export_dialog_texts(ExportKind kind) {
  switch (kind) {
    case ExportKind::Midi:
      return {"Export MIDI Bass Track", "MIDI File", kMidiExtensions};
    case ExportKind::TabPdf:
      return {"Export Bass Tablature PDF", "PDF Document", kPdfExtensions};
    case ExportKind::TextReview:
      break;
  }
  return {"Export Plain Text Review", "Text File", kTextExtensions};
}

std::string export_file_name(std::string_view title, ExportKind kind) {
  // Uses the first extension of the kind, "mid" for MIDI, so every list needs at least one entry.
  return ostrel::suggested_file_name(title, export_dialog_texts(kind).extensions.front());
}

BassExportDocument export_document(const EditorSnapshot& snapshot) {
  BassSession session;
  session.title = snapshot.title;
  session.chords = snapshot.chords;
  session.notes = snapshot.notes;
  session.key = snapshot.key;
  session.tempo = snapshot.tempo;
  session.tuning = snapshot.tuning;
  session.grid = snapshot.grid;
  return BassExportDocument::from_session(session);
}

bool EditorExports::start(const EditorSnapshot& snapshot, ExportKind kind) {
  if (snapshot.notes.empty() || job_.open()) return false;
  const ExportDialogTexts texts = export_dialog_texts(kind);
  ostrel::SaveRequest request{std::string(texts.title), std::string(texts.filter_name),
                              texts.extensions, export_file_name(snapshot.title, kind)};
  // The callback captures by value because it runs later, on the picker thread, when the frame's
  // snapshot may be gone.
  return job_.start("grumbolt-vst3-export", std::move(request),
                    [document = export_document(snapshot), kind, tempo = snapshot.tempo,
                     grid = snapshot.grid](const std::filesystem::path& path) {
                      switch (kind) {
                        case ExportKind::Midi:
                          return export_bass_midi(document, path, tempo);
                        case ExportKind::TabPdf:
                          return export_tab_pdf(document, path, grid);
                        case ExportKind::TextReview:
                          break;
                      }
                      return export_text_tab(document, path);
                    });
}

}  // namespace grumbolt
