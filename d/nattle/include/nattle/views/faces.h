#pragma once
// The editor's parameter vocabulary and parameter faces: the table row of a chain
// parameter (the engine's own table, unchanged), and the small picture a dial of
// eighteen parameters carries, built from the Patch and the sample rate, shared, and
// rebuilt only when either changes.
//
// [ui thread] for the cache and the painter; building a face runs on any thread.

#include <memory>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/patch.h"
#include "nattle/views/glyphs.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Painter;
}  // namespace ui

namespace nattle::views {

// The table row of parameter 0..38 (the A/B blend, 39, belongs to the program):
// the engine's descriptor itself, so the editor's ranges can never drift from it.
fx::mixbus::ParamInfo param_entry(unsigned id) noexcept;

// An immutable face, shared by every draw until the Patch or the rate changes.
using ParameterFace = std::shared_ptr<const ParameterGlyph>;

// What the cache keeps per parameter, under (keys::kParameterFace, "parameter", id): the
// Patch and rate a face was built for.
struct FaceCacheEntry {
  fx::mixbus::Patch patch;
  float rate = 0.0f;
  ParameterFace face;
};

// The frequency window of a band face (Low cut, Bass, Body, Presence, Air), Hz: at most
// five times the band frequency and 0.48 of the rate, from a fifth of the band (at
// least 20 Hz, at most half the top). [any thread]
struct FaceWindow {
  float lo = 0.0f;
  float hi = 0.0f;
};
FaceWindow band_face_window(unsigned id, const fx::mixbus::Patch& patch, float rate) noexcept;

// The face of `id` for `patch` at `rate` (Hz), built anew; none for parameters
// without a picture (Amount, Input, the switches, ...). [any thread]
ParameterFace build_parameter_face(unsigned id, const fx::mixbus::Patch& patch, float rate);

// The cached face: reused while the entry's Patch equals `patch` in all 39 values
// and its rate equals `rate`, otherwise built and stored. [ui thread]
ParameterFace parameter_face(ui::Context& ctx, unsigned id, const fx::mixbus::Patch& patch,
                             float rate);

// The editor palette's colours the painters read.
inline constexpr std::size_t kPaletteSize = 12;
inline constexpr std::size_t kPaletteText = 4;  // the text colour's slot
using EditorPalette = std::array<ui::Color32, kPaletteSize>;

// The glyph colour of a control: `base`, or when highlighted each channel
// base x 0.65 + text x 0.35, rounded to nearest. [any thread]
ui::Color32 face_glyph_colour(ui::Color32 base, ui::Color32 text, bool highlighted) noexcept;

// Draws `face` into the glyph box of the control box; `value` is the control's
// normalised value (the stereo faces follow it). Nothing without a face. [ui thread]
void paint_face_glyph(const ParameterFace& face, const ui::Painter& painter, ui::Rect control,
                      const EditorPalette& palette, ui::Color32 colour, bool highlighted,
                      float value);

}  // namespace nattle::views
