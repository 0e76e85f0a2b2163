#pragma once
// The 88-key monitor under the score: keys sounding at the playhead lit in their
// hand's colour, selected notes lit and outlined, the staff split marked with its two
// hand badges, and a click on a key auditions it.
//
// [ui thread] show_keyboard_monitor; the rest is pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace dovrel {

// Per MIDI note: a left- or right-hand note sounds (or is selected) there, and whether
// a selected note is.
struct KeyState {
  bool left = false, right = false, selected = false;
  bool operator==(const KeyState&) const = default;
};
using KeyStates = std::array<KeyState, 128>;

// The notes sounding at `tick` (start <= tick < end) and the selected ones, by hand.
// Notes outside 0..127 are left out.
KeyStates key_states(const Project& project, std::uint64_t tick,
                     const ostrel::studio::NoteIdSet& selection);

struct KeyRect {
  std::uint8_t note = 0;
  ui::Rect rect;
};

// The keys of A0..C8 in a key area: 52 white keys, 36 black keys centred on the
// boundaries between white keys, and the left edge of the split pitch's key.
struct KeyboardLayout {
  std::vector<KeyRect> white, black;
  std::optional<float> split_x;  // none when the split is off the piano
  float white_width = 0;
};
KeyboardLayout keyboard_layout(ui::Rect key_area, std::uint8_t split);

// Black keys first, then white keys, bounds inclusive: a shared edge picks the black key.
std::optional<std::uint8_t> key_at_point(ui::Vec2 point, const std::vector<KeyRect>& black,
                                         const std::vector<KeyRect>& white);

// "C", "C♯", … by pitch class and the octave (MIDI 60 is C4).
std::string workspace_pitch_name(std::uint8_t pitch);

// Where the two hand badges (24 px wide) sit around the split, kept inside the key area.
struct BadgePlaces {
  float left_x = 0, right_x = 0;
};
BadgePlaces hand_badge_places(float split_x, ui::Rect key_area);

inline constexpr float kKeyboardHeight = 44;
inline constexpr std::uint8_t kAuditionVelocity = 92;

// The strip, the full available width and 44 px high.
void show_keyboard_monitor(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                           ActionList& actions);

}  // namespace dovrel
