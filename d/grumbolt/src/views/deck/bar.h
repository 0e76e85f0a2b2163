#pragma once
// The bass editor's deck bar: one toolbar row with the transport, the capture controls
// for the host track, the tuning and grid selectors with snap, quantize, undo and redo,
// and the timeline's view group laid out from the right edge. It changes nothing while
// it draws: every control pushes commands; the export button also sets the export
// dialog flag. Which form each control takes follows the width the bar gets.
//
// [ui thread] show_deck_bar; the layout and text helpers are pure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/segmented_control.h"
#include "state/editor/edits.h"
#include "views/shell/bar_inputs.h"

namespace ui {
class Ui;
}

namespace grumbolt {

// Points: below these widths the bar is compact, then narrow.
inline constexpr float kDeckCompactWidth = 1420.0f;
inline constexpr float kDeckNarrowWidth = 1190.0f;

// The shape of the bar at one width W (points).
struct DeckLayout {
  bool compact = false;          // W < 1420
  bool narrow = false;           // W < 1190
  float spacing = 5.0f;          // horizontal item spacing: 3.5 compact, else 5
  bool quantize_icon = false;    // the quantize button shows its icon only
  bool tuning_select = false;    // W < 980: a drop-down instead of segments
  bool grid_select = false;      // W < 1100
  bool zoom_steps = true;        // W >= 960: the zoom-in and zoom-out buttons
  bool chord_button = true;      // W >= 860
  bool stop_button = true;       // W >= 820
  bool transcribe_icon = false;  // W < 840: the track transcription as an icon button
  ostrel::SegmentedSize segments = ostrel::SegmentedSize::Medium;  // Small when compact
  ostrel::ButtonSize readout = ostrel::ButtonSize::Medium;         // Small when narrow
};
DeckLayout deck_layout(float width);

// One option of a selector: its literal label and the byte it stands for.
struct DeckOption {
  std::string_view label;
  std::uint8_t value;
};
std::span<const DeckOption> tuning_options();
std::span<const DeckOption> grid_options();
// The index of the option whose value is `byte`, else `fallback`.
std::size_t option_index(std::span<const DeckOption> options, std::uint8_t byte,
                         std::size_t fallback);

// The width of a drop-down (points) that shows the widest of `labels` whole in its
// trigger.
float select_width(const ui::Ui& ui, std::span<const std::string_view> labels);

// The zoom after "+" and "-", in 32-bit arithmetic: min(z * 1.35, 48), max(z / 1.35, 1).
float zoom_in_step(float zoom);
float zoom_out_step(float zoom);
// "1.0×": one decimal and the multiplication sign.
std::string zoom_readout(float zoom);

// The capture's stop button: "Stop (N)" with N captured MIDI notes, else "Stop 12.3s".
std::string capture_stop_text(Locale language, double seconds, std::uint64_t midi_notes);

// Draws the bar at the ui's cursor across the available width and appends what was
// used to `commands`; `export_open` is the editor's export dialog flag.
void show_deck_bar(ui::Ui& ui, const BarInputs& in, bool& export_open,
                   std::vector<EditorCommand>& commands);

}  // namespace grumbolt
