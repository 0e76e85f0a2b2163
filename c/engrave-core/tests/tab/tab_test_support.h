/*
 * Both readers walk the page's flat operation list and recognise a fixed sequence by its opening
 * operators, then take the operands of the following operations by position. Operations that start
 * no such sequence are skipped, and results keep page order.
 */
#pragma once
// Reading a tablature page's operations back as lines, text runs and boxes.

#include <string>
#include <vector>

#include "engrave/tab/bass/tab_render.h"

namespace tab_test {

struct Line {
  float x1, y1, x2, y2, grey, width;
};
struct Text {
  std::string font;
  float size, x, y;
  std::string bytes;  // literal bytes, or the hex string's bytes
  bool hex;
};

// Only `q` and `G` are checked; width, start and end come from the next three operations
// unchecked. The bound requires six operations after `q`, so a sequence cut short at the page's
// end is ignored.
inline std::vector<Line> lines_of(const engrave::tab::TabPage& page) {
  std::vector<Line> out;
  for (std::size_t i = 0; i + 6 < page.size(); ++i) {
    if (page[i].op != "q" || page[i + 1].op != "G") continue;
    const auto& g = page[i + 1].operands;
    const auto& w = page[i + 2].operands;
    const auto& m = page[i + 3].operands;
    const auto& l = page[i + 4].operands;
    out.push_back({m[0].as_real(), m[1].as_real(), l[0].as_real(), l[1].as_real(), g[0].as_real(),
                   w[0].as_real()});
  }
  return out;
}

inline std::vector<Text> texts_of(const engrave::tab::TabPage& page) {
  std::vector<Text> out;
  for (std::size_t i = 0; i + 3 < page.size(); ++i) {
    if (page[i].op != "BT") continue;
    const auto& tf = page[i + 1].operands;
    const auto& td = page[i + 2].operands;
    const auto& tj = page[i + 3].operands[0];
    out.push_back({tf[0].text(), tf[1].as_real(), td[0].as_real(), td[1].as_real(), tj.text(),
                   tj.kind() == score_pdf::PdfObject::Kind::HexString});
  }
  return out;
}

// Compares floats exactly, so pass the very value the page stores.
inline std::vector<Line> lines_of_width(const engrave::tab::TabPage& page, float width) {
  std::vector<Line> out;
  for (const Line& l : lines_of(page))
    if (l.width == width) out.push_back(l);
  return out;
}

}  // namespace tab_test
