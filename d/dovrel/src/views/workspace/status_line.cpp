/*
 * Builds the two status texts from the frame and the editor state, then hands them to the kit's
 * status bar. compose_status does the choosing and formatting without drawing, and status_line
 * joins it to show_status_bar.
 */
#include "views/workspace/status_line.h"

#include <cmath>
#include <cstdio>

#include "dovrel/domain/notation.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/i18n/catalog_format.h"
#include "ui/id.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

// Indexed by the job's phase number, so the order must follow the phases.
constexpr std::string_view kPhaseKeys[] = {"status.opening", "status.isolate",   "status.notes",
                                           "status.harmony", "status.preparing", "status.writing"};
constexpr std::string_view kMiddleDot = " \u00B7 ";

}  // namespace

std::vector<ostrel::SelectOption> grid_choice_items(std::span<const Grid> grids) {
  std::vector<ostrel::SelectOption> items;
  items.reserve(grids.size());
  for (const Grid grid : grids) {
    ostrel::SelectOption item;
    // The mask keeps the index within the four labels whatever value the grid holds.
    item.label = kGridLabels[static_cast<std::size_t>(grid) & 3];
    items.push_back(std::move(item));
  }
  return items;
}

// Rounds to the nearest whole percent: 0.256 gives 26 and 0.004 gives 0.
std::uint32_t percent_of_fraction(double fraction) {
  const double percent = std::round(fraction * 100.0);
  // Written as a negated comparison because NaN fails every ordering test; percent <= 0 would let
  // it through.
  if (!(percent > 0)) return 0;  // negative and NaN
  // Checked before the cast, since converting a double beyond the target's range is undefined
  // behaviour.
  if (percent >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(percent);
}

std::string tonic_name(const TonalKey& key) {
  // The tonic is placed in the octave from 60 up and spelled in its own key. The result packs the
  // letter step in the low byte and a signed alteration in the next: step 3 with 0xFF reads as D
  // and -1, hence D♭.
  const std::uint32_t packed = spell_pitch(static_cast<std::uint8_t>(60 + key.tonic % 12), key);
  static constexpr char kLetters[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  const auto step = static_cast<std::uint8_t>(packed & 0xFF);
  const auto alter = static_cast<std::int8_t>((packed >> 8) & 0xFF);
  std::string name(1, step < 7 ? kLetters[step] : '?');
  if (alter > 0) name += "\u266F";
  if (alter < 0) name += "\u266D";
  return name;
}

StatusTexts compose_status(const WorkspaceFrameInput& frame, const EditorState& state) {
  if (!frame.workspace_page()) return {frame.status_line, frame.tempo_label};
  const ostrel::Language language = state.language;
  const ostrel::Catalog catalog = dovrel_catalog(language);
  const Project& project = frame.project();
  StatusTexts out;
  if (frame.job) {
    // A phase of 6 or more falls back to the first text instead of reading past the table.
    const std::string_view key = kPhaseKeys[frame.job->phase < 6 ? frame.job->phase : 0];
    out.left = catalog.text(key);
    // Exactly zero shows the phase alone; 0.001 already adds a percentage, rounded to 0.
    if (frame.job->fraction != 0.0) {
      out.left += kMiddleDot;
      out.left += ostrel::format_percent(language, percent_of_fraction(frame.job->fraction));
    }
  } else if (frame.error_message) {
    out.left = *frame.error_message;
  } else if (project.key) {
    const std::string pitch = tonic_name(*project.key);
    out.left = catalog.format(project.key->minor ? "key.minor" : "key.major", {{"pitch", pitch}});
  }
  // Covers a project without a key, and also an error message or catalog text that came out empty.
  if (out.left.empty())
    out.left = catalog.text(frame.session->has_source_audio() ? "status.audio" : "status.ready");

  char speed[64];
  std::snprintf(speed, sizeof speed, "%.2f", frame.mix.speed);
  out.right = kGridLabels[static_cast<std::size_t>(project.grid) & 3];
  out.right += kMiddleDot;
  out.right += ostrel::localize_decimal_separator(language, speed);
  out.right += "\u00D7";
  out.right += kMiddleDot;
  // Zoom is held in tenths of a percent: 1000 shows as 100, and 1255 as 125 because integer
  // division drops the rest.
  out.right += ostrel::format_percent(language, state.score_zoom / 10u);
  return out;
}

void show_status_bar(ui::Ui& ui, std::string left, std::string right) {
  ostrel::StatusBar(ui::Id::from("dvk-status").value(), std::move(left))
      .right_text(std::move(right))
      .show(ui);
}

void status_line(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state) {
  StatusTexts texts = compose_status(frame, state);
  show_status_bar(ui, std::move(texts.left), std::move(texts.right));
}

}  // namespace dovrel
