// The sheet, heading, systems and notation of the score canvas. Overlays are in
// score_overlays.cpp, noteheads and their marks in notehead_paint.cpp.

#include "views/score/paint/score_paint.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"
#include "engrave/staff/music_font.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "views/score/paint/paint_parts.h"
#include "views/shell/catalog.h"

namespace zephyne::score {
namespace {

using ostrel::notation::draw_music_glyph;
using ostrel::notation::GlyphAlign;

constexpr char32_t kQuarterNote = 0xE1D5;
constexpr char32_t kPercussionClef = 0xE069;
constexpr char32_t kFirstRest = 0xE4E3;  // whole rest; the shorter ones follow
constexpr char32_t kFirstFlag = 0xE240;  // eighth flag up; down, then the shorter pairs follow
constexpr float kSystemSlack = 40.0f;    // systems this near the clip are still painted

// The paper colours of the pieces, in DrumPiece order.
constexpr std::array<std::uint32_t, onset::kDrumPieceCount> kPieceRgb{
    0xF97316, 0xF59E0B, 0x2DD4BF, 0x38BDF8, 0x94A3B8,
    0x60A5FA, 0xFACC15, 0xFB7185, 0xE879F9, 0xA78BFA};
constexpr float kLightRedBlue = 0.76f;
constexpr float kLightGreen = 0.72f;

bool is_blank(std::string_view text) {
  return base::trim_white_space(text).empty();
}

void paint_heading(const ui::Painter& p, const ScoreFrame& f, float left, float right) {
  const DrumLayout& l = *f.layout;
  const ScorePalette& c = f.palette;
  const ui::Vec2 o = f.origin;
  // A title of nothing but white space counts as missing, and a placeholder score shows the
  // catalog text even if the layout has a title.
  const bool catalog_title = f.placeholder || is_blank(l.title);
  const std::string_view title =
      catalog_title ? zephyne_text(f.language, "menu.view_score") : std::string_view(l.title);
  const ui::Color32 heading = f.placeholder ? c.secondary_ink : c.ink;
  p.text({left, o.y + 9.0f}, ui::Align2::left_top(), title, ui::FontId{15.0f, "proportional"},
         heading);
  const std::string tempo = fmt::format("= {}", std::lround(l.tempo));
  // The tempo is right-aligned, so its left edge depends on the number of digits. The returned
  // rectangle gives that edge, and the note glyph is placed 8 points to its left; an empty
  // rectangle draws no note.
  const ui::Rect tempo_rect =
      p.text({right, o.y + 11.0f}, ui::Align2{ui::Align::max, ui::Align::min}, tempo,
             ui::FontId{11.0f, "monospace"}, c.secondary_ink);
  if (tempo_rect.width() > 0.0f)
    draw_music_glyph(p, utf8_of(kQuarterNote), tempo_rect.min.x - 8.0f, o.y + 20.0f, 4.0f,
                     GlyphAlign::centre, heading);
  p.line_segment({left, o.y + 31.0f}, {right, o.y + 31.0f},
                 ui::Stroke{1.0f, c.heading_rule.multiply(0.5f)});
}

// Highlight, number, beat lines, staff, barlines, clef and time signature.
void paint_measure_frame(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m,
                         bool playing_here) {
  const DrumLayout& l = *f.layout;
  const ScorePalette& c = f.palette;
  const ui::Vec2 o = f.origin;
  const float v = l.metrics.line_spacing;
  const float top = o.y + m.staff_top, bottom = o.y + m.staff_bottom;
  const float left = o.x + m.left_x, right = o.x + m.right_x;
  // The highlight is painted first so that the staff, beat lines and notes stay visible over it.
  if (playing_here)
    p.rect_filled(
        ui::Rect{{left, o.y + m.system_top + 8.0f}, {right, o.y + m.system_bottom - 6.0f}},
        ui::CornerRadius::same(4.0f), c.playing_measure);
  p.text({left + 4.0f, top - 2.1f * v}, ui::Align2{ui::Align::min, ui::Align::max},
         std::to_string(m.number), ui::FontId{9.5f, "monospace"}, c.secondary_ink);
  // A numerator of zero still gives one beat line, at the start of the content.
  const int beats = std::max<int>(l.time_signature.numerator, 1);
  const float room = std::max(m.content_end_x - m.content_start_x, 1.0f);
  for (int i = 0; i < beats; ++i) {
    // Lines mark the start of each beat: four beats in 200 points stand at 0, 50, 100 and 150,
    // with none at the end. The cast makes this a float division; with integers every line would
    // fall at 0.
    const float x = o.x + m.content_start_x + static_cast<float>(i) / beats * room;
    p.line_segment({x, top - 0.35f * v}, {x, bottom + 0.35f * v}, ui::Stroke{0.8f, c.beat_line});
  }
  for (int j = 0; j < 5; ++j) {
    const float y = top + static_cast<float>(j) * v;
    p.line_segment({left, y}, {right, y}, ui::Stroke{1.0f, c.staff});
  }
  for (float x : {left, right}) p.line_segment({x, top}, {x, bottom}, ui::Stroke{1.1f, c.barline});
  if (m.clef)
    draw_music_glyph(p, utf8_of(kPercussionClef), left + 1.35f * v, top + 2.0f * v, v,
                     GlyphAlign::centre, c.ink);
  if (m.time_signature) {
    // The digits are centred one and three spaces below the top line, the middles of the staff's
    // upper and lower halves.
    draw_music_glyph(p, engrave::time_signature_digits(l.time_signature.numerator),
                     left + 3.55f * v, top + v, v, GlyphAlign::centre, c.ink);
    draw_music_glyph(p, engrave::time_signature_digits(l.time_signature.denominator),
                     left + 3.55f * v, top + 3.0f * v, v, GlyphAlign::centre, c.ink);
  }
}

// One selected hit is enough, so a stem shared by several hits is highlighted as a whole.
bool any_selected(const LayoutStem& stem, std::span<const std::string> selection) {
  return std::ranges::any_of(stem.hit_ids, [&](const std::string& id) {
    return std::ranges::find(selection, id) != selection.end();
  });
}

// Rests, stems, beams and flags.
void paint_measure_notation(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m) {
  const ScorePalette& c = f.palette;
  const ui::Vec2 o = f.origin;
  const float v = f.layout->metrics.line_spacing;
  // The rest's kind is added to the first glyph's code, so the kinds must run in the font's order,
  // starting with the whole rest at 0.
  for (const LayoutRest& r : m.rests)
    draw_music_glyph(p, utf8_of(kFirstRest + static_cast<char32_t>(r.kind)), o.x + r.x, o.y + r.y,
                     v, GlyphAlign::centre, c.secondary_ink);
  // The minimum keeps stems visible on a small staff: a spacing of 8 would give 0.92 and is raised
  // to 1.1, while 10 gives 1.15.
  const float stem_width = std::max(0.115f * v, 1.1f);
  for (const LayoutStem& s : m.stems) {
    const ui::Color32 color = any_selected(s, f.overlays.selection) ? c.accent : c.ink;
    p.line_segment({o.x + s.x, o.y + s.start_y}, {o.x + s.x, o.y + s.end_y},
                   ui::Stroke{stem_width, color});
  }
  // Half the beam's thickness, because the polygon extends this far above and below the centre
  // line. A spacing of 10 gives 1.7; one of 7 falls under the minimum and gives 1.3.
  const float h = std::max(0.34f * v, 2.6f) / 2.0f;
  for (const LayoutBeam& b : m.beams) {
    const ui::Vec2 a{o.x + b.start_x, o.y + b.start_y}, e{o.x + b.end_x, o.y + b.end_y};
    // The offset is vertical, not at right angles to the beam, so a sloping beam still has upright
    // ends that line up with the stems.
    p.polygon({{a.x, a.y - h}, {e.x, e.y - h}, {e.x, e.y + h}, {a.x, a.y + h}}, c.ink,
              ui::Stroke{});
  }
  for (const LayoutFlag& fl : m.flags)
    draw_music_glyph(p, utf8_of(flag_code(fl.count, fl.down)), o.x + fl.x - 0.06f * v, o.y + fl.y,
                     v, GlyphAlign::left, c.ink);
}

void paint_final_barline(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m) {
  const ui::Vec2 o = f.origin;
  const float top = o.y + m.staff_top, bottom = o.y + m.staff_bottom;
  const float right = o.x + m.right_x;
  // Painted after the measure's own frame, so the thick line covers the ordinary right barline and
  // the thin one stands 4 points before it.
  p.line_segment({right - 4.0f, top}, {right - 4.0f, bottom}, ui::Stroke{1.1f, f.palette.barline});
  p.line_segment({right, top}, {right, bottom}, ui::Stroke{3.0f, f.palette.ink});
}

void paint_systems(const ui::Painter& p, const ScoreFrame& f) {
  const DrumLayout& l = *f.layout;
  const DrumSession& session = *f.session;
  // Stays null while stopped, for a placeholder, or when the playhead is in no measure; then
  // nothing is highlighted.
  const LayoutMeasure* playing = nullptr;
  if (!f.placeholder && session.playing)
    if (const auto at = l.measure_at(static_cast<double>(session.playhead))) playing = at->measure;
  for (const LayoutSystem& sys : l.systems) {
    const float top = f.origin.y + sys.top - kSystemSlack;
    const float bottom = f.origin.y + sys.bottom + kSystemSlack;
    // The bounds are already widened by the slack. With the clip starting at 500, a system ending
    // at 470 is still painted, and one ending at 450 is skipped.
    if (bottom < f.clip.min.y || top > f.clip.max.y) continue;
    // end_bar is exclusive, and the second test keeps the index inside the measures if a system
    // reaches further.
    for (std::uint64_t bar = sys.first_bar; bar < sys.end_bar && bar < l.measures.size(); ++bar) {
      const LayoutMeasure& m = l.measures[bar];
      // The playing measure is recognised by its address, so the pointer must lead into this same
      // measures list.
      paint_measure_frame(p, f, m, &m == playing);
      paint_measure_notation(p, f, m);
      // Heads come after stems and beams so that they cover the stem ends.
      for (const LayoutNotehead& head : m.noteheads) paint_notehead(p, f, m, head);
      // Only the last measure of the whole layout gets the final barline, not the last of each
      // system.
      if (bar + 1 == l.measures.size()) paint_final_barline(p, f, m);
    }
  }
}

}  // namespace

std::string utf8_of(char32_t code) {
  std::string out;
  base::append_utf8(out, code);
  return out;
}

char32_t flag_code(std::uint8_t count, bool down) noexcept {
  // A count of 0 is treated as 1, and anything above 3 as 3. Each level holds an up and down pair,
  // so two flags down give 0xE240 + 2 + 1 = 0xE243.
  const char32_t level = count <= 1 ? 0 : (count == 2 ? 1 : 2);
  return kFirstFlag + 2 * level + (down ? 1 : 0);
}

ui::Color32 piece_color(onset::DrumPiece piece, bool dark_paper) noexcept {
  // The enum value is the index, so the table has to keep the order of DrumPiece.
  const std::uint32_t rgb = kPieceRgb[static_cast<std::size_t>(piece)];
  // Dark paper uses the table's colour unchanged; light paper darkens it, with green reduced
  // slightly more. The first entry, 249, 115, 22, becomes 189, 82, 16, as the cast drops the
  // fraction.
  auto channel = [&](int shift, float light) {
    const auto value = static_cast<std::uint8_t>((rgb >> shift) & 0xFF);
    return dark_paper ? value : static_cast<std::uint8_t>(static_cast<float>(value) * light);
  };
  return ui::Color32::from_rgb(channel(16, kLightRedBlue), channel(8, kLightGreen),
                               channel(0, kLightRedBlue));
}

void paint_score(const ui::Painter& p, const ScoreFrame& f) {
  // The helpers below dereference both pointers without a test of their own, so this check has to
  // come first.
  if (f.layout == nullptr || f.session == nullptr) return;
  const DrumLayout& l = *f.layout;
  const ui::Vec2 o = f.origin;
  // The paper is opaque ground for all that follows and must be painted first; the overlays come
  // last to lie over the notation. The width comes from the layout, but the height from the frame.
  p.rect_filled(ui::Rect{o, {o.x + l.page_width, o.y + f.height}}, ui::CornerRadius{},
                f.palette.paper);
  const float left = o.x + l.metrics.side_margin;
  const float right = o.x + l.page_width - l.metrics.side_margin;
  paint_heading(p, f, left, right);
  paint_systems(p, f);
  paint_overlays(p, f);
}

}  // namespace zephyne::score
