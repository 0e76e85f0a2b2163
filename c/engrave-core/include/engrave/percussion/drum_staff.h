#pragma once
// The drum score engraved on a five-line percussion staff as PDF content operations:
// staff lines, clef, time signature, bar lines, measure numbers, rests, noteheads by
// piece and articulation, marks, stems, flags and beams, each drawn element inside a
// marked-content section named after it. Coordinates are PDF points, origin bottom
// left, y up. Stateless; appends to the caller's list. [any thread]

#include <cstdint>
#include <string_view>
#include <vector>

#include "onset/drum_score.h"
#include "score_pdf/pdf_document.h"

namespace engrave {

using ContentOps = std::vector<score_pdf::PdfOperation>;

// The sheet's size, computed once per score.
struct SheetLayout {
  std::uint64_t measures = 1;  // the score's bar count
  std::uint64_t systems = 1;   // four measures each
  std::uint64_t pages = 1;     // five systems each
  double measureMs = 1.0;      // bar length, at least 1

  static SheetLayout of(const onset::DrumScore& score);
};

struct NotePlacement {
  const onset::DrumScoreEvent* event = nullptr;
  float x = 0.0f;         // notehead centre
  float headY = 0.0f;     // notehead centre
  float stemEndY = 0.0f;  // the beam's height once beamed
  bool stemDown = false;
  bool beamed = false;  // beamed notes get no flags
};

struct BeamGroup {
  float x0 = 0.0f, x1 = 0.0f;
  float y = 0.0f;  // bottom edge of the primary beam
  std::uint8_t beamCount = 1;
};

// Notehead centre above the bottom staff line, pt.
float staff_offset(onset::DrumPiece piece) noexcept;

// Drawing primitives; every stroke and fill is black.
void push_marked_begin(ContentOps& ops, std::string_view tag);
void push_marked_end(ContentOps& ops);
void stroke_line(ContentOps& ops, float x1, float y1, float x2, float y2, float gray, float width);
void fill_rect(ContentOps& ops, float x, float y, float w, float h);
void show_text(ContentOps& ops, std::string_view text, float x, float y, std::string_view font,
               float size);
void draw_ellipse(ContentOps& ops, float cx, float cy, float rx, float ry, bool filled,
                  float width);
// size x characters x 0.52; no font metrics.
float estimate_text_width(std::string_view text, float size) noexcept;

// One staff system with its bottom line at `y`.
void engrave_system(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                    std::uint64_t system, float y);
// The contents of one measure between x0 and x1.
void engrave_measure(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                     std::uint64_t measure, float x0, float x1, float y);
std::vector<NotePlacement> place_notes(const std::vector<const onset::DrumScoreEvent*>& hits,
                                       double measure_start, const SheetLayout& layout, float x0,
                                       float x1, float y);
// Beams the up-stem notes per quarter-note beat; marks them beamed.
std::vector<BeamGroup> group_beams(std::vector<NotePlacement>& placements, double measure_start,
                                   double beat_ms);
void engrave_note(ContentOps& ops, const NotePlacement& note, double beat_ms, double duration_ms);
void engrave_beam(ContentOps& ops, const BeamGroup& group);

}  // namespace engrave
