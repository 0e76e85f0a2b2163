#pragma once
// A small picture of one octave of a piano keyboard whose keys light up for a set of
// pitch classes. Stateless: the key layout is computed once per process and scaled to
// the rect it is painted in.
//
//   paint_octave_keys(painter, rect, chord_mask, theme.accent, theme.dark);
//
// [ui thread]

#include <array>
#include <cstdint>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct KeyShape {
  float x = 0.0f;  // left edge, layout units
  float width = 0.0f;
  float height = 0.0f;  // from the top
  std::uint8_t pitch_class = 0;
  bool black = false;
};

struct OctaveKeyLayout {
  std::array<KeyShape, 12> keys;  // in pitch-class order
  float width = 0.0f;
  float height = 0.0f;
  float white_width = 0.0f;
  float black_width = 0.0f;
  float black_height = 0.0f;
};

// The requested width when finite and at least 20 per white key (else 140), the
// requested height when finite and above 96 (else 96).
OctaveKeyLayout octave_key_layout(float width, float height);

// Bit n of `pitch_classes` lights pitch class n (bits 12..15 are ignored). Nothing under
// 42 x 17 points or for a non-finite rect.
void paint_octave_keys(const ui::Painter& painter, ui::Rect rect, std::uint16_t pitch_classes,
                       ui::Color32 lit, bool dark);

}  // namespace ostrel::studio
