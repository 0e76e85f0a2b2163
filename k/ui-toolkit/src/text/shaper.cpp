/*
 * Turns a line of text into positioned glyphs with HarfBuzz. shape_line() groups neighbouring
 * graphemes that resolve to the same face into runs, and shape_run() shapes each one, starting at
 * the pen position the previous run returned. The buffer is reused from run to run, so one Shaper
 * must not shape on two threads at once.
 */
#include "shaper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui::text_impl {

Shaper::Shaper() : buffer_(hb_buffer_create()) {}
Shaper::~Shaper() {
  hb_buffer_destroy(buffer_);
}

float Shaper::shape_run(const Face& f, std::uint32_t face_index, std::string_view text,
                        std::size_t a, std::size_t b, float size, float pen,
                        std::vector<ShapedGlyph>& out) {
  // A tweak scale that is not finite or not above zero counts as 1.
  const float fsize =
      size *
      (std::isfinite(f.data.tweak.scale) && f.data.tweak.scale > 0.0f ? f.data.tweak.scale : 1.0f);
  const float scale = fsize / f.upem;
  hb_buffer_clear_contents(buffer_);
  // The whole text goes in with [a, b) as the item, so HarfBuzz sees the neighbouring characters
  // as context and clusters are byte offsets in the full text.
  hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(a),
                     static_cast<int>(b - a));
  hb_buffer_guess_segment_properties(buffer_);
  hb_shape(f.hb_font, buffer_, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &n);
  const bool rtl = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer_));
  const std::size_t start = out.size();
  for (unsigned i = 0; i < n; ++i) {
    ShapedGlyph g;
    g.face = face_index;
    g.glyph = info[i].codepoint;
    g.cluster = info[i].cluster;
    g.advance = static_cast<float>(pos[i].x_advance) * scale;
    g.x_offset = static_cast<float>(pos[i].x_offset) * scale;
    g.y_offset = static_cast<float>(pos[i].y_offset) * scale;
    g.size = fsize;
    out.push_back(g);
  }
  // Right-to-left runs come in visual order; put them in logical order for the
  // cursor, keeping their visual positions.
  float run_width = 0.0f;
  // Positions are assigned before the reversal: at pen 10, right-to-left advances 5 and 7 give x
  // 10 and 15, stored as 15 and 10, and the returned pen is 22.
  for (std::size_t i = start; i < out.size(); ++i) run_width += out[i].advance;
  float x = pen;
  for (std::size_t i = start; i < out.size(); ++i) {
    out[i].x = x;
    x += out[i].advance;
  }
  if (rtl) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  return pen + run_width;
}

void Shaper::shape_line(const FaceSet& faces, std::string_view text, std::size_t a, std::size_t b,
                        const std::vector<std::uint32_t>& bounds,
                        const std::vector<std::uint32_t>& chain, float size,
                        std::vector<ShapedGlyph>& out) {
  constexpr std::uint32_t kNoFace = std::numeric_limits<std::uint32_t>::max();
  auto first = std::lower_bound(bounds.begin(), bounds.end(), static_cast<std::uint32_t>(a));
  float pen = 0.0f;
  std::size_t run_start = a;
  std::uint32_t run_face = kNoFace;
  // Does nothing before the first face is known, which is why the loop sets run_start itself after
  // calling it.
  auto flush = [&](std::size_t run_end) {
    if (run_end <= run_start || run_face == kNoFace) return;
    pen = shape_run(faces[run_face], run_face, text, run_start, run_end, size, pen, out);
    run_start = run_end;
  };
  for (auto it = first; it != bounds.end() && *it < b; ++it) {
    const std::size_t ga = *it;
    // The last grapheme ends at b even when its next boundary lies beyond the line or is absent.
    const std::size_t gb = std::min<std::size_t>(it + 1 != bounds.end() ? *(it + 1) : b, b);
    const std::uint32_t f = faces.face_for(chain, text, ga, gb);
    if (f != run_face) {
      flush(ga);
      run_start = ga;
      run_face = f;
    }
  }
  flush(b);
}

}  // namespace ui::text_impl
