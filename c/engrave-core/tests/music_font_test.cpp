/*
 * Checks the embedded music font against the installed file, the errors the font loader gives for
 * damaged data, and the mapping from accidentals and digits to glyph codes. The damaged fonts are
 * made from copies of the embedded bytes, so each one differs from a loadable font in one respect.
 */
#include "engrave/staff/music_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "score_pdf/pdf_document.h"

namespace engrave {
namespace {

TEST(MusicFont, TheEmbeddedFileIsTheInstalledFontAndHasTheScoreGlyphs) {
  std::ifstream in(ENGRAVE_MUSIC_FONT_PATH, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  const auto bytes = music_font_bytes();
  // This must stop the test on a mismatch, because the comparison below reads file.size() bytes
  // from both buffers. A file that cannot be opened reads as empty and fails here too.
  ASSERT_EQ(bytes.size(), file.size());
  EXPECT_EQ(std::memcmp(bytes.data(), file.data(), file.size()), 0);
  EXPECT_EQ(std::memcmp(bytes.data(), "OTTO", 4), 0);

  EXPECT_NE(music_font_license().find("SIL Open Font License"), std::string_view::npos);
  EXPECT_NE(music_font_license().find("Bravura"), std::string_view::npos);

  const auto font = score_pdf::MusicFont::load(bytes);
  ASSERT_TRUE(font.has_value()) << font.error();
  for (char32_t code : {0xE050u, 0xE062u, 0xE0A2u, 0xE0A3u, 0xE0A4u, 0xE080u, 0xE089u, 0xE1E7u,
                        0xE240u, 0xE247u, 0xE260u, 0xE264u, 0xE4E3u, 0xE4E9u}) {
    EXPECT_TRUE(font->glyph_of(code).has_value()) << std::hex << std::uint32_t{code};
  }
}

std::vector<std::uint8_t> with_table_renamed(std::string_view tag) {
  const auto bytes = music_font_bytes();
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  // The table count is a big-endian 16-bit number at byte 4. The directory starts at byte 12 with
  // 16 bytes a record, each opening with its four-letter tag.
  const std::size_t tables = std::size_t{copy[4]} << 8 | copy[5];
  for (std::size_t i = 0; i < tables; ++i) {
    std::uint8_t* record = copy.data() + 12 + 16 * i;
    // Changing one letter turns head into hxad, so the lookup misses while all offsets and lengths
    // stay valid. The tag must have at least four characters.
    if (std::memcmp(record, tag.data(), 4) == 0) record[1] = 'x';
  }
  return copy;
}

TEST(MusicFont, BrokenBytesGiveTheParsersTexts) {
  const auto bytes = music_font_bytes();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    int face;
    const char* error;
  };
  // 40 bytes hold the 12-byte header, one whole record and part of the second, so the magic is
  // right but the directory breaks off.
  const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 40);
  const Case cases[] = {
      {"not a font", {'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0}, 0, "unknown magic"},
      {"empty", {}, 0, "unknown magic"},
      {"second face", std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 1,
       "face index is out of bounds"},
      {"no head table", with_table_renamed("head"), 0, "the head table is missing or malformed"},
      {"cut short", truncated, 0, "malformed font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto font = score_pdf::MusicFont::load(c.data, c.face);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error(), c.error);
  }
}

TEST(GlyphCodes, AccidentalsAndTimeSignatureDigits) {
  struct Case {
    std::int8_t alteration;
    char32_t code;
  };
  // Alterations past a double sharp or double flat are held at the double sign, so 3 gives the
  // code of 2 and -5 that of -2.
  const Case cases[] = {{-5, 0xE264}, {-2, 0xE264}, {-1, 0xE260}, {0, 0xE261},
                        {1, 0xE262},  {2, 0xE263},  {3, 0xE263}};
  for (const Case& c : cases) EXPECT_EQ(accidental_code(c.alteration), c.code) << int(c.alteration);
  EXPECT_EQ(time_signature_digits(12), "\uE081\uE082");
  // Zero still gives one digit, not an empty string.
  EXPECT_EQ(time_signature_digits(0), "\uE080");
  EXPECT_EQ(time_signature_digits(255), "\uE082\uE085\uE085");
  // The text is appended, so what the string already holds must survive; that is also why it is
  // cleared before the next call.
  std::string out = "x";
  time_signature_text("12", out);
  EXPECT_EQ(out, "x\uE081\uE082");
  out.clear();
  time_signature_text("/", out);  // by the same formula, whatever the character
  // Each character maps to 0xE080 plus its distance from '0'. The slash comes just before '0' in
  // ASCII, which gives 0xE07F.
  EXPECT_EQ(out, "\uE07F");
}

}  // namespace
}  // namespace engrave
