/*
 * Turns an export document into a tab engraving request with one note list per string, renders it
 * to PDF and publishes the bytes. build_tab_export does the mapping, with small helpers for
 * tuning, key, grid and technique, and export_tab_pdf adds rendering and writing.
 */
#include "grumbolt/service/export/tab_pdf_export.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "engrave/tab/bass/tab_render.h"
#include "grumbolt/domain/note/note_time.h"
#include "grumbolt/domain/session/plugin_state_wire.h"
#include "grumbolt/service/export/publish_export.h"

namespace grumbolt {
namespace {

namespace tab = engrave::tab;

// Slides have no direction here, so each is drawn as a slide up. There is no default case, which
// lets a compiler warn when a new technique is not handled; such a value ends as None.
tab::TabTechnique tab_technique(NoteTechnique technique) noexcept {
  switch (technique) {
    case NoteTechnique::Ghost:
      return tab::TabTechnique::Ghost;
    case NoteTechnique::HammerOn:
      return tab::TabTechnique::HammerOn;
    case NoteTechnique::PullOff:
      return tab::TabTechnique::PullOff;
    case NoteTechnique::Slide:
      return tab::TabTechnique::SlideUp;
    case NoteTechnique::Slap:
      return tab::TabTechnique::Slap;
    case NoteTechnique::Normal:
      break;
  }
  return tab::TabTechnique::None;
}

}  // namespace

// Case and outer white space are ignored, and a label not listed here falls back to four-string
// standard tuning.
tab::TabTuning tab_tuning_for_label(std::string_view label) {
  const std::string t = base::ascii_lower(base::trim_white_space(label));
  if (t == "standard-5" || t == "standard_5") return tab::TabTuning::standard5();
  if (t == "drop-d" || t == "drop_d" || t == "drop d") return tab::TabTuning::drop_d();
  return tab::TabTuning::standard4();
}

// Only the mode is checked and lowered; the tonic is trimmed and otherwise kept as written. " G "
// with "Minor" gives "G minor", while a mode such as dorian gives no key text.
std::optional<std::string> tab_key_text(const std::optional<KeySignature>& key) {
  if (!key) return std::nullopt;
  const std::string_view tonic = base::trim_white_space(key->tonic);
  if (tonic.empty()) return std::nullopt;
  const std::string mode = base::ascii_lower(base::trim_white_space(key->mode));
  if (mode != "major" && mode != "minor") return std::nullopt;
  return std::string(tonic) + " " + mode;
}

// Steps are fractions of a quarter note, so a sixteenth is 0.25. The final return catches a value
// outside the enumerators.
float tab_grid_step(BassGrid grid) noexcept {
  switch (grid) {
    case BassGrid::Quarter:
      return 1.0f;
    case BassGrid::Eighth:
      return 0.5f;
    case BassGrid::Sixteenth:
      return 0.25f;
    case BassGrid::ThirtySecond:
      return 0.125f;
  }
  return 0.25f;
}

TabExport build_tab_export(const BassExportDocument& document, BassGrid grid) {
  TabExport out;
  tab::TabEngraveRequest& request = out.request;
  request.time_signature = "4/4";
  request.tuning = tab_tuning_for_label(document.tuningLabel);
  request.tempo = document.tempo;
  request.key_text = tab_key_text(document.key);
  request.credit = "Transcribed with Grumbolt";
  request.snap = true;
  request.grid_step = tab_grid_step(grid);
  // Trimming is only a test for a blank title; the request receives the title with its spaces.
  if (!base::trim_white_space(document.title).empty()) request.title = document.title;
  for (const ChordRegion& region : document.chords)
    request.chords.push_back({std::string(region.text()), region.startMs});

  const ExportStem* bass = nullptr;
  for (const ExportStem& stem : document.stems) {
    if (stem.name == "bass") {
      bass = &stem;
      break;
    }
  }
  // Without lanes the result still has one empty list per string of the tuning, so the string
  // count stays right.
  if (document.lanes.empty()) {
    out.strings.resize(request.tuning.strings.size());
    return out;
  }
  for (const auto& lane : document.lanes) {
    auto& notes = out.strings.emplace_back();
    for (const TabEvent& event : lane) {
      tab::TabTechnique technique = tab::TabTechnique::None;
      // Only events of kind 1 take their technique from the bass stem, by index. The bound check
      // covers an index past the stem's notes, which then gets no technique, as does a document
      // without a bass stem.
      if (event.kind == 1 && bass && event.index < bass->notes.size()) {
        const auto& text = bass->notes[event.index].technique;
        technique = tab_technique(
            parse_technique_text(text ? std::optional<std::string_view>(*text) : std::nullopt));
      }
      notes.push_back(
          {seconds_to_ms(event.start_s), seconds_to_ms(event.duration_s), event.fret, technique});
    }
  }
  return out;
}

std::expected<void, std::string> export_tab_pdf(const BassExportDocument& document,
                                                const std::filesystem::path& destination,
                                                BassGrid grid) {
  const TabExport input = build_tab_export(document, grid);
  const auto bytes = tab::render_tab_pdf(tab::convert_tab_document(input.strings, input.request));
  // A failed render returns before publishing, so the destination is left alone.
  if (!bytes) return std::unexpected(std::string(kTabPdfRenderError));
  return publish_export(destination, std::as_bytes(std::span(bytes->data(), bytes->size())));
}

}  // namespace grumbolt
