#pragma once
// The stage view's parameter dials: the knob widget with its drags, keys and
// double-click reset on the normalized value; the value field under each control;
// the edits a control's response becomes; and the dial cell that puts title, control
// and value fields together.
//
// [ui thread] except the functions marked [any thread].

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nattle/views/frame_model.h"
#include "nattle/views/palette.h"
#include "nattle/views/plate.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "ui/geometry.h"
#include "ui/response.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

using EditorActions = std::vector<EditorAction>;

// Vertical points of a knob drag that cover the whole range (ten times as many with
// Shift).
inline constexpr float kKnobDragPoints = 150.0f;
inline constexpr float kKnobFineFactor = 10.0f;
// The weight of sideways movement in a knob drag.
inline constexpr float kKnobSidewaysWeight = 0.35f;

// The root of every knob's memory id (with the parameter id as index).
inline constexpr std::string_view kDialMemoryId = "ntl.dial";

// How a knob's value box is laid out: none, a horizontal box over a face, a vertical
// rail beside the dial.
enum class ValueBox : std::uint8_t { None, Face, Rail };

struct KnobConfig {
  unsigned param = 0;  // names the knob's memory ("ntl.dial", param)
  float min = 0.0f, max = 1.0f;
  float* value = nullptr;       // normalized, edited in place
  std::optional<float> reset;   // double-click value
  std::optional<float> origin;  // where the arc starts; none: the middle
  float diameter = 46.0f;
  std::optional<ui::Color32> accent;
  std::string value_text;
  std::string title;
  bool large_label = false;
  std::optional<float> text_width;   // what the title and value text fit into; none: the knob's
  std::optional<float> width;        // with an overlay
  ostrel::studio::KnobFace overlay;  // paints the control over the dial
  ValueBox box = ValueBox::None;
  ui::Rect box_rect = ui::Rect::nothing();  // the face or rail, absolute
};

// The value after one frame of dragging by (dx, dy) points (screen y down) on a range
// of `span`, before clamping. [any thread]
float knob_drag_value(float value, float span, ui::Vec2 delta, bool fine);

// The knob in the ui's flow; `changed` when the value was written.
ui::Response show_knob(ui::Ui& ui, const KnobConfig& config);

// The value field's drag speed in plain units per point for parameter 0..38 at
// `value`. [any thread]
float value_drag_speed(unsigned param, float value);

// The number field of parameter 0..38 under a control (id ("value", param)): its plain
// value dragged at its drag speed within its range; appends the field's edits. The
// alternate style is the smaller field of a paired frequency.
void show_value_field(ui::Ui& ui, const FrameModel& model, EditorActions& actions, unsigned param,
                      bool alternate);

// The edits of one control's response: gesture begin, the new value, gesture end, in
// that order; a change without a drag is only the new value.
void edit_actions_from_response(const ui::Response& response, EditorActions& actions,
                                unsigned param, float plain_value);

// One cell of the stage layout: the parameter, its rectangle and control style (16 a
// glyph tile, 18 a fader, 19 a level-ring dial, else a dial).
struct DialCell {
  unsigned param = 0;
  ui::Rect rect;
  std::uint8_t style = 0;
};
inline constexpr std::uint8_t kGlyphTile = 16;
inline constexpr std::uint8_t kFader = 18;
inline constexpr std::uint8_t kLevelRing = 19;

// The vertical shares of a cell: title, control diameter and value area, and the top
// of the block they form, centred in the cell. [any thread]
struct DialCellLayout {
  float title = 0.0f;
  float diameter = 0.0f;
  float values = 0.0f;
  float top = 0.0f;
};
DialCellLayout dial_cell_layout(ui::Rect cell, std::uint8_t group, unsigned param);

// The frequency parameter shown under a Tone gain (Bass, Body, Presence), if any.
// [any thread]
std::optional<unsigned> paired_frequency(unsigned param);

// The level colour a cell's control paints with. [any thread]
ui::Color32 cell_level_colour(std::uint8_t group, unsigned param, const StagePalette& current);

// Where the knob's arc starts: the normalized 0 of a range across 0, the middle for
// Width, else none. [any thread]
std::optional<float> arc_origin(unsigned param);

// One cell: title, control and value field(s); appends the cell's edits.
void show_dial_cell(ui::Ui& ui, const FrameModel& model, EditorActions& actions,
                    const DialCell& cell, std::uint8_t group, bool section_enabled);

}  // namespace nattle::views
