// The kit's CJK fallback font is the suite's one text font source, shared with the
// score PDF writer.

#include "ostrel/fonts/fonts.h"
#include "score_pdf/text_font_source.h"

namespace ostrel {

std::vector<std::filesystem::path> cjk_font_start_folders() {
  return score_pdf::text_font_start_folders();
}

std::vector<std::uint8_t> find_cjk_font(std::span<const std::filesystem::path> start_folders) {
  return score_pdf::find_text_font(start_folders);
}

const FontBytes& cjk_font_bytes() {
  return score_pdf::text_font_bytes();
}

}  // namespace ostrel
