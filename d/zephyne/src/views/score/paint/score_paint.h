#pragma once
// One frame of the engraved drum score on its sheet: heading and tempo mark, systems
// with staff, barlines, beat lines, clef and time signature, rests, stems, beams,
// flags and noteheads with their marks, then the overlays (hover and drag previews,
// playhead, selection rectangle). Painting reads its inputs and changes nothing.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/language.h"
#include "onset/drum_score.h"
#include "ui/painter.h"
#include "zephyne/domain/layout.h"
#include "zephyne/domain/session.h"

namespace zephyne::score {

// The sheet's colours, filled by the view from the paper style and the theme.
struct ScorePalette {
  ui::Color32 paper;
  ui::Color32 heading_rule;
  ui::Color32 ink;
  ui::Color32 secondary_ink;
  ui::Color32 staff;
  ui::Color32 barline;
  ui::Color32 beat_line;
  ui::Color32 playing_measure;
  ui::Color32 accent;
  ui::Color32 spare;  // carried for the grid view; the score does not draw it
  bool dark_paper = false;
};

// A piece's colour on dark paper, or its darker variant on light paper.
ui::Color32 piece_color(onset::DrumPiece piece, bool dark_paper) noexcept;

// The empty staff position the pointer would write to.
struct HoverTarget {
  std::uint64_t time_ms = 0;
  onset::DrumPiece piece = onset::DrumPiece::snare;
};

// Hits being moved by a drag: each with its time before the drag, the drag's time
// offset, the piece the drag began on and the piece now under the pointer.
struct HitDrag {
  struct Item {
    std::string id;
    std::uint64_t time_ms = 0;
  };
  std::vector<Item> items;
  std::int64_t offset_ms = 0;
  onset::DrumPiece start_piece = onset::DrumPiece::snare;
  onset::DrumPiece pointer_piece = onset::DrumPiece::snare;
};

// What the view's gestures show over the notation.
struct ScoreOverlays {
  std::span<const std::string> selection;
  std::optional<HoverTarget> hover;
  std::optional<HitDrag> drag;
  std::optional<std::pair<ui::Vec2, ui::Vec2>> selection_rect;  // two corners, screen points
};

struct ScoreFrame {
  ui::Vec2 origin;  // the canvas origin, screen points
  float height = 0.0f;
  ui::Rect clip;  // the visible part
  const DrumLayout* layout = nullptr;
  const DrumSession* session = nullptr;
  base::Language language = base::Language::English;
  ScoreOverlays overlays;
  ScorePalette palette;
  bool placeholder = false;  // no score loaded: an empty sheet is shown
};

// Draws one frame of the score canvas.
void paint_score(const ui::Painter& painter, const ScoreFrame& frame);

// The new piece of a dragged hit: the pointer's piece for a single hit, else the
// hit's own piece moved as many staff rows as the pointer moved, kept on the staff.
onset::DrumPiece dragged_piece(const HitDrag& drag, std::optional<onset::DrumPiece> own);

}  // namespace zephyne::score
