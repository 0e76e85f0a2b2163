#pragma once
// The note inspector beside the pitch stage: the global tuning section (preset row and
// the eight tuning knobs) and the selected-note section (a hint, one note's card,
// faders and pitch steps, or the group faders of several notes). Every change is an
// EditorCommand; the inspector keeps no state of its own between frames.
//
// [ui thread] the views; the layout and value functions are pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/global_tuning.h"
#include "state/view_state.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// The knob grid for a pane width (raised to 180 points).
struct KnobGridLayout {
  std::uint32_t columns = 4;
  float gap = 4.0f;
  float cell_width = 42.0f;
  float diameter = 34.0f;  // clamp(cell width x 0.54, 34, 48)
  float row_height = 70.0f;
};
KnobGridLayout knob_grid_layout(float pane_width);

// The eight knobs in grid order: Center, Retune, Drift, Natural Flex, Vibrato, Humanize,
// Leveling, Formant.
enum class TuningKnob : std::uint8_t {
  Center = 0,
  Retune = 1,
  Drift = 2,
  Flex = 3,
  Vibrato = 4,
  Humanize = 5,
  Leveling = 6,
  Formant = 7
};
struct TuningKnobSpec {
  std::string_view key;  // catalog key of the title
  float minimum = 0.0f;  // in shown units
  float maximum = 1.0f;
};
std::span<const TuningKnobSpec, 8> tuning_knobs();

// The knobs' shown values (percent, milliseconds, cents, semitones) of a tuning; flex
// clamped to 0..30 for display.
std::array<float, 8> shown_knob_values(const GlobalTuning& tuning);
// Whether a knob's shown value has left neutral (drawn in its active tint).
bool knob_is_active(TuningKnob knob, float shown);
// The correction fields with the first seven knobs' shown values written back,
// clamped; every other field unchanged.
CorrectionValues correction_from_knobs(const CorrectionValues& correction,
                                       const std::array<float, 8>& shown);

// One fader of the note section, built each frame.
struct InspectorFader {
  std::string id;  // ui id salt, e.g. "note-fader-pitch"
  std::string label;
  std::string value_text;
  float minimum = 0.0f;
  float maximum = 1.0f;
  bool bipolar = false;
  bool overridden = false;
  std::string inherit_text;  // "note.inherit_global"
  std::string reset_text;    // "note.reset_inherit"

  struct Result {
    bool changed = false;
    bool dragged = false;  // the change came from a drag
    bool drag_ended = false;
    bool reset = false;
  };
  // Draws the header row and the track (width max(available, 200)); `value` is moved
  // by clicks and drags (Shift: four times finer) and taken only when it moved by
  // more than 0.0001.
  Result show(ui::Ui& ui, float& value) const;
};

// The value texts of the faders: "+0.30 st", "-24.0 dB", "150%".
std::string signed_two_decimals(float value, std::string_view unit);
std::string signed_one_decimal(float value, std::string_view unit);
std::string whole_percent(float value);

// The preset row under the global heading: the selector with its popup
// "pitch-global-preset-menu", then save, delete (custom only) and reset glyph buttons.
void preset_row(ui::Ui& ui, float width, const EditorState& state, const GlobalTuning& current,
                PendingCommands& commands);

// The tuning of the snapshot's current track (neutral without a project or track).
GlobalTuning snapshot_tuning(const EditorSnapshot& snapshot);
// The current track's 18 correction fields (their defaults without a track).
CorrectionValues snapshot_correction(const EditorSnapshot& snapshot);

// A section heading of the inspector's panes: small muted text with a thin rule from 6
// points after it to the right edge (when there is room), 4 points above, 2 below.
void section_heading(ui::Ui& ui, std::string_view text);
// A 1-point rule across the available width, in the border colour.
void full_rule(ui::Ui& ui);

// The whole pane content at the cursor, `state` for the selection, language and
// presets.
void note_inspector(ui::Ui& ui, const EditorSnapshot& snapshot, const EditorState& state,
                    PendingCommands& commands);

}  // namespace ludmark::editor
