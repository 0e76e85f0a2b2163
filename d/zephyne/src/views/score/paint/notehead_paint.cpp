// Noteheads: ledger line, colour and halo, glyph, and the articulation marks.

#include <algorithm>

#include "ostrel/notation/staff/music_glyph.h"
#include "views/score/paint/paint_parts.h"

namespace zephyne::score {
namespace {

using ostrel::notation::draw_music_glyph;
using ostrel::notation::GlyphAlign;

constexpr char32_t kHollowHead = 0xE0A3;  // the black head follows
constexpr char32_t kBlackHead = 0xE0A4;
constexpr char32_t kCrossHead = 0xE0A9;
constexpr char32_t kDiamondHead = 0xE0DB;
constexpr std::int8_t kUpperLedger = 10;  // the first step above the staff with a line
constexpr std::int8_t kLowerLedger = -2;
constexpr float kLightPieceTint = 0.14f;
constexpr float kDarkPieceTint = 0.22f;
constexpr float kDraggedFade = 0.32f;  // a dragged hit's place while its preview moves

bool is_dragged(const ScoreFrame& f, const std::string& id) {
  if (!f.overlays.drag) return false;
  return std::ranges::any_of(f.overlays.drag->items,
                             [&](const HitDrag::Item& item) { return item.id == id; });
}

// Selection wins over the ghost colour, and both replace the piece tint. The fade for a dragged
// hit comes last, so it weakens whichever colour was chosen.
ui::Color32 head_color(const ScoreFrame& f, const LayoutNotehead& head, bool selected) {
  const ScorePalette& c = f.palette;
  ui::Color32 color = c.ink.lerp_to(piece_color(head.piece, c.dark_paper),
                                    c.dark_paper ? kDarkPieceTint : kLightPieceTint);
  if (selected)
    color = c.accent;
  else if (head.articulation == onset::Articulation::ghost)
    color = c.secondary_ink;
  return is_dragged(f, head.hit_id) ? color.multiply(kDraggedFade) : color;
}

// All sizes are multiples of the line spacing v, measured from the head's centre s. Only the
// accent shape uses `below`: with v at 10 it is centred 12.5 under or over the head.
void paint_mark(const ui::Painter& p, NoteMark mark, ui::Vec2 s, float v, bool below,
                ui::Color32 color) {
  const float dir = (below ? 1.0f : -1.0f) * 1.25f * v;
  switch (mark) {
    case NoteMark::ghost:
      // The side factor mirrors one three-segment curve, giving a bracket on the left and another
      // on the right.
      for (float side : {-1.0f, 1.0f})
        p.polyline({{s.x + side * 0.72f * v, s.y - 0.44f * v},
                    {s.x + side * 0.88f * v, s.y - 0.16f * v},
                    {s.x + side * 0.88f * v, s.y + 0.16f * v},
                    {s.x + side * 0.72f * v, s.y + 0.44f * v}},
                   ui::Stroke{1.15f, color});
      break;
    case NoteMark::open_hat:
      // The ring stands above the head whatever `below` says, as does the choke cross.
      p.circle({s.x, s.y - 1.15f * v}, 0.28f * v, ui::Color32::transparent(),
               ui::Stroke{1.25f, color});
      break;
    case NoteMark::rimshot:
      p.line_segment({s.x - 0.68f * v, s.y + 0.4624f * v}, {s.x + 0.68f * v, s.y - 0.4624f * v},
                     ui::Stroke{1.4f, color});
      break;
    case NoteMark::side_stick:
      p.circle(s, 0.62f * v, ui::Color32::transparent(), ui::Stroke{1.2f, color});
      break;
    case NoteMark::bell:
      break;  // the diamond head shows it
    case NoteMark::choke: {
      const ui::Vec2 c{s.x, s.y - 1.15f * v};
      const float arm = 0.28f * v;
      p.line_segment({c.x - arm, c.y}, {c.x + arm, c.y}, ui::Stroke{1.3f, color});
      p.line_segment({c.x, c.y - arm}, {c.x, c.y + arm}, ui::Stroke{1.3f, color});
      break;
    }
    case NoteMark::accent:
    // A mark with no case of its own is drawn as an accent. The two strokes meet at their right
    // ends; with v at 10 the wedge is 8.4 wide and opens to 4.4 on the left.
    default:
      p.line_segment({s.x - 0.42f * v, s.y + dir - 0.22f * v}, {s.x + 0.42f * v, s.y + dir},
                     ui::Stroke{1.35f, color});
      p.line_segment({s.x - 0.42f * v, s.y + dir + 0.22f * v}, {s.x + 0.42f * v, s.y + dir},
                     ui::Stroke{1.35f, color});
      break;
  }
}

char32_t head_code(const LayoutNotehead& head) noexcept {
  // The kind is tested before `filled`, so cross and diamond heads ignore that flag.
  if (head.kind == kHeadCross) return kCrossHead;
  if (head.kind == kHeadDiamond) return kDiamondHead;
  return head.filled ? kBlackHead : kHollowHead;
}

}  // namespace

// Only the piece decides here, so a preview shows neither a diamond nor a hollow head, whatever
// the hit's articulation.
char32_t preview_head_code(onset::DrumPiece piece) noexcept {
  return onset::is_cymbal(piece) ? kCrossHead : kBlackHead;
}

bool is_selected(std::span<const std::string> selection, const std::string& id) {
  return std::ranges::find(selection, id) != selection.end();
}

// Later drawing covers earlier: ledger line, halo, head, then marks. The selection test is made
// once and serves both the halo and the head colour.
void paint_notehead(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m,
                    const LayoutNotehead& head) {
  const ScorePalette& c = f.palette;
  const float v = f.layout->metrics.line_spacing;
  const ui::Vec2 s{f.origin.x + head.x, f.origin.y + head.y};
  std::optional<std::int8_t> ledger;
  // At most one ledger line is drawn, and steps -1 to 9 get none. Its height comes from the
  // ledger's step, not the head's, so a head on step 11 sits just above the line at step 10.
  if (head.staff_step >= kUpperLedger) ledger = kUpperLedger;
  if (head.staff_step <= kLowerLedger) ledger = kLowerLedger;
  if (ledger) {
    const float y = f.origin.y + DrumLayout::y_for_step(m, *ledger, v);
    p.line_segment({s.x - 0.95f * v, y}, {s.x + 0.95f * v, y}, ui::Stroke{1.1f, c.staff});
  }
  const bool selected = is_selected(f.overlays.selection, head.hit_id);
  if (selected) p.circle(s, 0.92f * v, c.accent.multiply(0.24f), ui::Stroke{1.6f, c.accent});
  const ui::Color32 color = head_color(f, head, selected);
  draw_music_glyph(p, utf8_of(head_code(head)), s.x, s.y, v, GlyphAlign::centre, color);
  // Marks take the head's final colour, so they turn to the accent colour or fade together with
  // it.
  for (NoteMark mark : head.marks) paint_mark(p, mark, s, v, head.stem_down, color);
}

}  // namespace zephyne::score
