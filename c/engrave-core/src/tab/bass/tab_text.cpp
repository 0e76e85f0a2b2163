/*
 * Turns text into bytes and widths for a PDF, and finds a system font for text that WinAnsi cannot
 * hold. Encoding, measuring and the WinAnsi check share characters(), so ignorable marks are
 * dropped alike in each. encode_pdf_text and fallback_text_width branch on the same condition,
 * which keeps the bytes drawn and the width measured in the same font. The font they take has to
 * be loaded beforehand, for example by find_fallback_font.
 */
#include "engrave/tab/bass/tab_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/read_file.h"
#include "base/utf8.h"

namespace engrave::tab {
namespace {

// Advance widths in thousandths of the font size, indexed by code minus 32: 'A' is 65, so index
// 33, 667.
constexpr std::array<std::uint16_t, 95> kHelvetica{
    278,  278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,  // 32
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 48
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 80
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 96
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 112

// The WinAnsi code of a character, or nothing.
std::optional<std::uint8_t> winansi_code(char32_t c) {
  // 0x7F to 0x9F must not pass through unchanged, because WinAnsi puts punctuation there that
  // Unicode keeps elsewhere. The switch maps some of it; other characters, such as the euro sign,
  // give nothing and so send the text to the fallback font.
  if (c < 0x7F || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  switch (c) {
    case 0x2013:
      return 0x96;
    case 0x2014:
      return 0x97;
    case 0x2018:
      return 0x91;
    case 0x2019:
      return 0x92;
    case 0x201C:
      return 0x93;
    case 0x201D:
      return 0x94;
    case 0x2022:
      return 0x95;
    case 0x2026:
      return 0x85;
    default:
      return std::nullopt;
  }
}

// The characters a text draws: default-ignorable ones (a byte-order mark, bidi
// marks) show as nothing, so they need no font and are never written.
std::u32string characters(std::string_view text) {
  std::u32string out = base::decode_utf8(base::utf8_lossy(text)).value_or(std::u32string());
  std::erase_if(out, base::is_default_ignorable);
  return out;
}

// Larger than any system CJK font collection (Zen Hei is about 17 MB).
constexpr std::uint64_t kMaxFontBytes = 256ull << 20;

std::optional<std::vector<std::uint8_t>> read_all(const std::filesystem::path& path) {
  auto bytes = base::read_regular_file_bytes(path, kMaxFontBytes);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> out(bytes->size());
  // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
  // bytes.
  if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size());
  return out;
}

// A file without the collection tag, or too short for its 12-byte header, counts as a single face.
// The count is big-endian and capped by the file size: 20 bytes claiming 1000 faces yield (20 -
// 12) / 4 = 2.
int face_count(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "ttcf", 4) != 0) return 1;
  const std::uint32_t n = (std::uint32_t(bytes[8]) << 24) | (std::uint32_t(bytes[9]) << 16) |
                          (std::uint32_t(bytes[10]) << 8) | bytes[11];
  // A collection cannot hold more faces than four-byte offsets fit in it.
  return static_cast<int>(std::min<std::uint64_t>(n, (bytes.size() - 12) / 4));
}

}  // namespace

bool is_winansi_text(std::string_view text) {
  // Checked on the raw text, since characters() decodes lossily and would hide malformed bytes.
  if (!base::is_valid_utf8(text)) return false;
  for (char32_t c : characters(text))
    if (!winansi_code(c)) return false;
  return true;
}

std::string encode_winansi(std::string_view text) {
  std::string out;
  for (char32_t c : characters(text)) out += static_cast<char>(winansi_code(c).value_or('?'));
  return out;
}

float helvetica_text_width(std::string_view text) {
  float width = 0;
  for (char32_t c : characters(text)) {
    // Characters outside the table, accented letters included, are estimated at 556. The sum is
    // for size 1, so "Ab" gives 0.667 + 0.556 = 1.223 and callers scale it.
    std::uint16_t w = 556;
    if (c >= 32 && c <= 126)
      w = kHelvetica[c - 32];
    else if (c == 183)
      w = 278;
    width += static_cast<float>(w) / 1000.0f;
  }
  return width;
}

score_pdf::PdfObject pdf_text_string(std::string_view text) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return score_pdf::PdfObject::literal_string(text);
  // Non-ASCII text is written as UTF-16BE, and these two bytes are the byte-order mark that tells
  // a PDF reader so.
  std::vector<std::uint8_t> bytes{0xFE, 0xFF};
  const auto unit = [&](std::uint32_t u) {
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    bytes.push_back(static_cast<std::uint8_t>(u));
  };
  for (char32_t c : characters(text)) {
    if (c > 0xFFFF) {
      // Characters above 0xFFFF need a surrogate pair: U+1F600 leaves v = 0xF600, written as D83D
      // DE00.
      const std::uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  return score_pdf::PdfObject::hex_string(std::move(bytes));
}

std::vector<std::filesystem::path> windows_fallback_font_paths() {
  const std::filesystem::path folder = "C:\\Windows\\Fonts";
  std::vector<std::filesystem::path> paths;
  for (const char* name : {"msyh.ttc", "msyhbd.ttc", "simhei.ttf", "simsun.ttc", "Deng.ttf"})
    paths.push_back(folder / name);
  return paths;
}

std::vector<std::filesystem::path> fallback_font_paths() {
#ifdef _WIN32
  return windows_fallback_font_paths();
#else
  return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
          "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
          "/usr/share/fonts/truetype/arphic/uming.ttc",
          "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
#endif
}

// Paths are tried in order, and the first face that covers everything and loads wins at once.
// Faces with partial coverage are only remembered, then tried from best to worst.
std::optional<score_pdf::PdfFont> find_fallback_font(std::span<const char32_t> needed,
                                                     std::span<const std::filesystem::path> paths) {
  // Keeps the path's index rather than the font bytes, so large files are not all held in memory;
  // the chosen one is read again later.
  struct Partial {
    std::size_t coverage, candidate;
    int face;
    std::vector<char32_t> covered;
  };
  std::vector<Partial> partials;
  const std::vector<char32_t> all(needed.begin(), needed.end());
  for (std::size_t c = 0; c < paths.size(); ++c) {
    const auto bytes = read_all(paths[c]);
    if (!bytes) continue;
    const int faces = face_count(*bytes);
    for (int i = 0; i < faces; ++i) {
      const auto coverage = score_pdf::PdfFont::coverage(*bytes, i, needed);
      if (!coverage || coverage->is_cff || coverage->covered.empty()) continue;
      if (coverage->covered.size() == needed.size()) {
        if (auto font = score_pdf::PdfFont::load(*bytes, i, all)) return font;
        continue;
      }
      partials.push_back({coverage->covered.size(), c, i, coverage->covered});
    }
  }
  // Wider coverage comes first, then the earlier path. Candidates 0, 1 and 2 covering 3, 5 and 5
  // characters are tried as 1, 2, 0; the stable sort keeps faces of one file in order.
  std::stable_sort(partials.begin(), partials.end(), [](const Partial& a, const Partial& b) {
    return a.coverage != b.coverage ? a.coverage > b.coverage : a.candidate < b.candidate;
  });
  for (const Partial& p : partials) {
    const auto bytes = read_all(paths[p.candidate]);
    if (!bytes) continue;
    if (auto font = score_pdf::PdfFont::load(*bytes, p.face, p.covered)) return font;
  }
  return std::nullopt;
}

EncodedText encode_pdf_text(const score_pdf::PdfFont* fallback, std::string_view text) {
  EncodedText out;
  // The choice is made for the whole string, never per character. Without a fallback, characters
  // WinAnsi lacks become '?'.
  if (!fallback || is_winansi_text(text)) {
    const std::string bytes = encode_winansi(text);
    out.bytes.assign(bytes.begin(), bytes.end());
    return out;
  }
  out.fallback = true;
  for (char32_t c : characters(text)) {
    const auto it = fallback->glyphs.find(c);
    // A character the font has no entry for becomes glyph 0, which keeps two bytes, high byte
    // first, for each character.
    const std::uint16_t glyph = it == fallback->glyphs.end() ? 0 : it->second.glyph_id;
    out.bytes.push_back(static_cast<std::uint8_t>(glyph >> 8));
    out.bytes.push_back(static_cast<std::uint8_t>(glyph));
  }
  return out;
}

std::optional<float> fallback_text_width(const score_pdf::PdfFont* fallback, std::string_view text,
                                         float size) {
  // No value means encode_pdf_text would use WinAnsi for this text, so the fallback's widths do
  // not apply.
  if (!fallback || is_winansi_text(text)) return std::nullopt;
  return size * fallback->text_width(text);
}

}  // namespace engrave::tab
