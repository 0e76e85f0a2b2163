#pragma once
// HarfBuzz shaping of one line of text, each grapheme drawn by the first face of the
// family's chain that has it. Private to the library.

#include <cstdint>
#include <string_view>
#include <vector>

#include "font_faces.h"

namespace ui::text_impl {

// One shaped glyph of a line, positions in points from the line's start.
struct ShapedGlyph {
  std::uint32_t face = 0;
  std::uint32_t glyph = 0;
  std::uint32_t cluster = 0;  // byte of the text it starts at
  float x = 0.0f;             // pen position
  float advance = 0.0f;
  float x_offset = 0.0f, y_offset = 0.0f;
  float size = 0.0f;  // points, after the entry's tweak
};

class Shaper {
 public:
  Shaper();
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  // Glyphs of text[a, b) (no newlines inside) appended to out in logical order; faces
  // are chosen per grapheme (`bounds`: the text's grapheme boundaries).
  void shape_line(const FaceSet& faces, std::string_view text, std::size_t a, std::size_t b,
                  const std::vector<std::uint32_t>& bounds, const std::vector<std::uint32_t>& chain,
                  float size, std::vector<ShapedGlyph>& out);

 private:
  // Appends the glyphs of one run of text[a, b) in one face, starting at pen x.
  float shape_run(const Face& face, std::uint32_t face_index, std::string_view text, std::size_t a,
                  std::size_t b, float size, float pen, std::vector<ShapedGlyph>& out);

  hb_buffer_t* buffer_;
};

}  // namespace ui::text_impl
