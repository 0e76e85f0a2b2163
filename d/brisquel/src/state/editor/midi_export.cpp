/*
 * An export starts on the ui thread in `start_midi_export`, which moves its own copies of the
 * score and title into a picker thread's task. There `run_midi_export` asks for a path, encodes
 * and writes, and a step that yields nothing ends the run. The shared status object is the one
 * thing that carries a result back.
 */
#include "state/editor/midi_export.h"

#include <algorithm>
#include <array>

#include "base/atomic_file.h"
#include "brisquel/infra/midi/score_midi.h"
#include "ostrel/hosting/picker_threads.h"

namespace brisquel::editor {

namespace {

constexpr std::array<std::string_view, 2> kMidiExtensions = {"mid", "midi"};
constexpr std::array<ostrel::FileFilter, 1> kMidiFilters = {
    ostrel::FileFilter{"MIDI File", kMidiExtensions}};

}  // namespace

std::span<const ostrel::FileFilter> midi_export_filters() {
  return kMidiFilters;
}

std::string midi_export_name(std::string_view title) {
  std::string name(title);
  // Each space is replaced singly, so "Night  Drive" with two spaces becomes "Night--Drive.mid".
  std::replace(name.begin(), name.end(), ' ', '-');
  return name + ".mid";
}

std::optional<std::filesystem::path> choose_midi_export_path(ostrel::FileDialog& dialog,
                                                             std::string_view suggested_name) {
  return dialog.save_file(kMidiExportTitle, midi_export_filters(), suggested_name);
}

void run_midi_export(ostrel::FileDialog& dialog, const SingleTrackScore& score,
                     const std::string& title, MidiExportStatus& status) {
  const std::optional<std::filesystem::path> path =
      choose_midi_export_path(dialog, midi_export_name(title));
  if (!path) return;
  const auto bytes = encode_score_midi(ScoreSession(score), title);
  if (!bytes) return;
  const auto written = base::write_file_atomically(
      *path,
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()));
  // A success leaves the flag alone, so it cannot hide a failure reported by another export
  // sharing the same status.
  if (!written) status.write_failed.store(true, std::memory_order_release);
}

bool start_midi_export(std::shared_ptr<ostrel::FileDialog> dialog, SingleTrackScore score,
                       std::string title, std::shared_ptr<MidiExportStatus> status) {
  // Taken before `std::move(dialog)` empties the pointer; the task below calls the dialog through
  // it.
  ostrel::FileDialog* shown = dialog.get();
  return ostrel::start_picker_thread(
      "brisquel-vst3-export-midi", std::move(dialog),
      [shown, score = std::move(score), title = std::move(title), status = std::move(status)] {
        run_midi_export(*shown, score, title, *status);
      });
}

}  // namespace brisquel::editor
