#pragma once
// Painters of the placed items of a grand staff: each record becomes music-font
// glyphs, strokes, fills and curves in the colour the staff pass chose. Positions come
// ready from the layout; s is the engraving's staff space.
//
// [ui thread]

#include <cstdint>

#include "engrave/staff/placement_model.h"
#include "ui/painter.h"

namespace ostrel::notation {

struct NoteColors {
  ui::Color32 glyph;
  ui::Color32 ledger;
};

void paint_note(const ui::Painter& painter, const engrave::PlacedNote& note, float s,
                NoteColors colors);
// At 68 % of the staff space, stems always up.
void paint_grace_note(const ui::Painter& painter, const engrave::PlacedGraceNote& grace, float s,
                      NoteColors colors);
void paint_rest(const ui::Painter& painter, const engrave::PlacedRest& rest, float s,
                ui::Color32 color);
// At least one beam, whatever the count.
void paint_beam(const ui::Painter& painter, const engrave::PlacedBeam& beam, float s,
                ui::Color32 color);
void paint_tuplet(const ui::Painter& painter, const engrave::TupletBracket& tuplet, float s,
                  ui::Color32 color);
void paint_volta(const ui::Painter& painter, const engrave::VoltaBracket& volta, float s,
                 ui::Color32 color);
void paint_repeat_barline(const ui::Painter& painter, const engrave::RepeatBarline& bar, float s,
                          ui::Color32 color);
// The two dots of a repeat at x, around the middle of top..bottom.
void paint_repeat_dots(const ui::Painter& painter, float x, float top_y, float bottom_y, float s,
                       ui::Color32 color);
// A clef at `factor` of its staff's size; a sign without a glyph draws nothing.
void paint_clef(const ui::Painter& painter, const engrave::ClefMark& clef, float factor,
                ui::Color32 color);
// Clefs in `ink`, key signs in `key` at staff space g.
void paint_signatures(const ui::Painter& painter, const engrave::SystemSignatures& marks, float g,
                      ui::Color32 ink, ui::Color32 key);
void paint_signature_change(const ui::Painter& painter, const engrave::SignatureChange& change,
                            float g, ui::Color32 ink, ui::Color32 key);
// The two numbers of a time signature on the staff whose top line is at top_y.
void paint_time_signature(const ui::Painter& painter, const engrave::TimeSignatureMark& mark,
                          float top_y, float g, ui::Color32 color);

}  // namespace ostrel::notation
