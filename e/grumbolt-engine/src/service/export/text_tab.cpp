/*
 * Formats an export document as plain text, with a heading followed by tab-separated tables for
 * notes, tab and chords, and publishes it. text_tab builds the whole string in memory and
 * export_text_tab writes it. The note table's header is always there, while the tab and chord
 * tables appear only when the document has lanes or chords.
 */
#include "grumbolt/service/export/text_tab.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "grumbolt/domain/note/labels.h"
#include "grumbolt/domain/note/note_time.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/export/publish_export.h"

namespace grumbolt {

namespace {

// Strings run from lowest to highest; tunings without a case of their own read as four-string
// standard.
std::string_view tuning_heading(Tuning tuning) noexcept {
  switch (tuning.value()) {
    case Tuning::DropD4:
      return "D A D G";
    case Tuning::Standard5:
      return "B E A D G";
    default:
      return "E A D G";
  }
}

}  // namespace

std::string text_tab(const BassExportDocument& document) {
  std::string out;
  const std::string_view title = base::trim_ascii_space(document.title);
  out += title.empty() ? std::string_view("Grumbolt Draft") : title;
  const Tuning tuning = Tuning::from_label(document.tuningLabel);
  // One decimal is kept, so 119.96 prints as 120.0.
  out += fmt::format("\nTuning: {} | Tempo: {:.1f} BPM\n", tuning_heading(tuning), document.tempo);

  out += "\nBass notes\nPitch\tStart ms\tDuration ms\tVelocity\n";
  for (const ExportTiming& n : document.notes)
    out += fmt::format("{}\t{}\t{}\t{}\n", midi_note_name(n.pitch), seconds_to_ms(n.start_s),
                       seconds_to_ms(n.duration_s), n.velocity);

  const ExportStem* bass = nullptr;
  for (const ExportStem& stem : document.stems)
    if (stem.name == "bass") {
      bass = &stem;
      break;
    }
  if (!document.lanes.empty()) {
    out += "\nBass tab\nString\tFret\tStart ms\tDuration ms\tTechnique\n";
    for (std::size_t lane = 0; lane < document.lanes.size(); ++lane) {
      // The string name comes from the lane's position, so lanes must be in the tuning's string
      // order.
      const std::string_view name = tuning.string_name(lane);
      for (const TabEvent& e : document.lanes[lane]) {
        std::string_view technique = "normal";
        // The stored technique text is printed as it is, without parsing. "normal" stays when the
        // event is not of kind 1, the index is out of range or the note has no technique.
        if (e.kind == 1 && bass && e.index < bass->notes.size() && bass->notes[e.index].technique)
          technique = *bass->notes[e.index].technique;
        out += fmt::format("{}\t{}\t{}\t{}\t{}\n", name, e.fret, seconds_to_ms(e.start_s),
                           seconds_to_ms(e.duration_s), technique);
      }
    }
  }
  if (!document.chords.empty()) {
    out += "\nChords\nChord\tStart ms\tEnd ms\tConfidence\n";
    for (const ChordRegion& r : document.chords)
      out += fmt::format("{}\t{}\t{}\t{:.2f}\n", r.text(), r.startMs, r.endMs, r.confidence);
  }
  return out;
}

std::expected<void, std::string> export_text_tab(const BassExportDocument& document,
                                                 const std::filesystem::path& destination) {
  return publish_export(destination, text_tab(document));
}

}  // namespace grumbolt
