#pragma once
// The note inspector: a one-row strip above the timeline that edits what is selected.
// One note: its string, fret, length, velocity and technique, with close, delete, pluck
// and alternative-string buttons; several notes (or one that no longer exists): the
// batch operations; nothing: a short summary of the session. Every change is a command
// on the current selection; the inspector itself edits nothing. A row short of room
// keeps every control whole in a leaner form: the number fields without their step
// buttons, then the technique as a drop-down; the batch buttons as icons.
//
// [ui thread] show_note_inspector; the text helpers are pure.

#include <string>
#include <vector>

#include "state/editor/edits.h"

namespace ui {
class Ui;
}

namespace grumbolt {

// Points: below this available width the single-note row is compact.
inline constexpr float kInspectorCompactWidth = 1140.0f;

enum class InspectorMode : std::uint8_t { Summary, Single, Multi };

// Which state the selection puts the strip in, and the note of the single state.
struct Inspected {
  InspectorMode mode = InspectorMode::Summary;
  const EditorNote* note = nullptr;  // Single only
  std::size_t count = 0;             // Multi: the selection's size
};
Inspected inspected(const EditorSelection& selection, const std::vector<EditorNote>& notes);

// The single-note title: the note name, and when not compact " · " and the frequency
// (one decimal below 100 Hz, none from 100 Hz) with " Hz".
std::string inspector_title(std::int32_t pitch, bool compact);

// The string segments' labels of a tuning, string 0 (the highest) first.
std::vector<std::string> string_labels(Tuning tuning);

// Draws the strip across the available width and appends the commands of this frame.
void show_note_inspector(ui::Ui& ui, const EditorSelection& selection,
                         const EditorSnapshot& snapshot, Locale language,
                         std::vector<EditorCommand>& commands);

}  // namespace grumbolt
