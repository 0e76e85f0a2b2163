#pragma once
// The one painter of the editor's dials, faders, glyph tiles and level-ring dials. The
// calling cell decides layout and interaction; this chooses the drawing by style,
// applies the section colour and the size rules, and leaves the shapes to the knob,
// fader and studio primitives.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fx/mixbus/param_table.h"
#include "nattle/views/faces.h"
#include "nattle/views/hardware.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "ui/geometry.h"

namespace ui {
class Painter;
}

namespace nattle::views {

// Styles: below 16 and 17 a dial, 16 a glyph tile, 18 a fader, 19 a level-ring dial.
inline constexpr std::uint8_t kGlyphTileStyle = 16;
inline constexpr std::uint8_t kDialStyle = 17;
inline constexpr std::uint8_t kFaderStyle = 18;
inline constexpr std::uint8_t kLevelRingStyle = 19;

// What a level ring shows and the parameter a control edits.
struct ControlLevel {
  ui::Color32 colour;
  float value = 0.0f;  // 0..15 fills the ring
  unsigned param = 0;
};

// Built by the calling cell. `skin` carries the primitives' three colours (its style is
// taken from `style`); `arc_on` lets a knob show its value arc while it is highlighted.
struct ControlDescriptor {
  std::string text;
  ui::Color32 section_colour;
  ControlSkin skin;
  bool arc_on = false;
  std::uint8_t style = 0;
  fx::mixbus::MixSection section = fx::mixbus::MixSection::Global;
  bool enabled = true;
  ControlLevel level;
};

struct ControlState {
  std::optional<float> secondary;  // normalised, where a fader's band starts
  ui::Rect box;
  float value = 0.0f;           // normalised 0..1
  bool highlighted = false;     // hovered or dragged
  std::string_view value_text;  // the studio dial's readout
};

// The fixed dark palette of the wells (text colour fifth).
extern const EditorPalette kWellPalette;

// The section colour a control paints with: global controls always #FFEDCF.
ui::Color32 control_section_colour(const ControlDescriptor& descriptor) noexcept;
// The radius of a dial outside the global section (before the highlight disc).
float dial_size(ui::Rect box, unsigned param) noexcept;
// Where the studio dial of a global parameter marks its default (normalised), if it
// does: Amount only.
std::optional<float> studio_dial_mark(unsigned param) noexcept;
// The hardware knob face a global parameter's studio dial shows, the cap of finish
// `kind`. [ui thread]
ostrel::studio::KnobFace global_knob_face(unsigned param, std::uint8_t kind,
                                          const EditorPalette& palette);

// Draws the control. [ui thread]
void paint_control(const ControlDescriptor& descriptor, const ui::Painter& painter,
                   const ControlState& state, const EditorPalette& palette,
                   const ParameterFace& face);
// The ring of a level-ring dial alone: its two track arcs, the level's arc and end dot
// when the level is above 0.001, and the highlight dot. [ui thread]
void paint_level_ring(const ControlDescriptor& descriptor, const ui::Painter& painter,
                      const ControlState& state);

}  // namespace nattle::views
