/*
 * Checks how the kit sets up fonts in a UI context: which faces each family falls back through,
 * which weight each one uses, and where the search for a CJK font looks. A small reader of
 * big-endian font tables serves the tests that look inside the embedded variable face. The
 * registration tests build a context with its own text engine, register fonts in it, then read the
 * engine's definitions or lay out text. One test compares widths with the external hb-shape tool,
 * and another builds folder trees in temporary directories for the search. Several tests need the
 * CJK font to be installed.
 */
#include "ostrel/fonts/fonts.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/program_path.h"
#include "ostrel/primitives/text.h"
#include "testing/temp_dir.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Joins bytes with the most significant first, the order sfnt fonts use: 01 90 gives 0x0190, which
// is 400. at() throws past the end, so a truncated font fails the test instead of yielding a wrong
// number. The result has room for four bytes.
std::uint32_t be(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b.at(at + i);
  return v;
}

// The offset of a table of an sfnt font, 0 when it has none.
std::size_t table_offset(const std::vector<std::uint8_t>& font, std::string_view tag) {
  // The sfnt header takes 12 bytes, with the table count at offset 4. Records of 16 bytes follow,
  // each starting with its tag and holding the table's offset 8 bytes in, so record 2 starts at 12
  // + 16 * 2 = 44.
  const std::uint32_t tables = be(font, 4, 2);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (std::string_view(reinterpret_cast<const char*>(font.data() + record), 4) == tag)
      return be(font, record + 8, 4);
  }
  // Offset 0 is the font's own header, so it cannot be mistaken for a real table.
  return 0;
}

// A context with its own text engine, so that each test starts without the kit's fonts. The engine
// is created by its member initializer before the constructor body hands it to the context.
struct Context {
  ui::Context ctx;
  std::shared_ptr<ui::TextEngine> engine = std::make_shared<ui::TextEngine>();
  Context() { ctx.set_text_layouter(engine); }
  const Names& family(std::string_view name) const {
    // Static, because the function returns a reference. An unknown family gives this empty list,
    // so a comparison fails with a readable difference instead of an exception.
    static const Names none;
    auto it = engine->fonts().families.find(name);
    return it == engine->fonts().families.end() ? none : it->second;
  }
};

const FontBytes& installed_cjk_font() {
  const FontBytes& bytes = cjk_font_bytes();
  // A non-fatal check, since ASSERT_TRUE needs a function that returns void. The caller goes on
  // with whatever the search gave.
  EXPECT_TRUE(bytes && !bytes->empty()) << "no NotoSansCJKsc-Regular.otf: run scripts/setup";
  return bytes;
}

TEST(KitFonts, EmbeddedInterHasTheWeightAndOpticalSizeAxes) {
  const std::vector<std::uint8_t>& font = *embedded_font_bytes();
  ASSERT_GT(font.size(), 100000u);
  const std::size_t fvar = table_offset(font, "fvar");
  ASSERT_NE(fvar, 0u) << "not a variable font";
  // The fvar header holds the offset of the axis array, the number of axes and the size of one
  // axis record. Stepping by the stored size keeps the loop right for a font with longer records.
  const std::uint32_t axes = be(font, fvar + 4, 2), count = be(font, fvar + 8, 2),
                      size = be(font, fvar + 10, 2);
  std::map<std::string, std::pair<double, double>> ranges;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t a = fvar + axes + i * size;
    // Axis limits are signed 16.16 fixed-point numbers: 0x01900000 / 65536 is 400.0. The cast to a
    // signed type comes first so that a negative limit keeps its sign.
    const auto fixed = [&](std::size_t at) {
      return static_cast<std::int32_t>(be(font, at, 4)) / 65536.0;
    };
    // An axis record holds its tag, then minimum, default and maximum, four bytes each. The
    // default at a + 8 is skipped.
    ranges[std::string(reinterpret_cast<const char*>(font.data() + a), 4)] = {fixed(a + 4),
                                                                              fixed(a + 12)};
  }
  ASSERT_TRUE(ranges.count("wght"));
  ASSERT_TRUE(ranges.count("opsz"));
  // The axes have to cover the values the kit asks for: weights from 400 to 600 and an optical
  // size of 14. The limits may be wider.
  EXPECT_LE(ranges["wght"].first, 400.0);
  EXPECT_GE(ranges["wght"].second, 600.0);
  EXPECT_LE(ranges["opsz"].first, 14.0);
  EXPECT_GE(ranges["opsz"].second, 14.0);
}

TEST(KitFonts, RegistrationBuildsTheKitFamiliesOnce) {
  Context c;
  register_fonts(c.ctx, installed_cjk_font());
  // The toolkit's own CJK faces follow the kit's CJK entry so that it draws CJK text.
  EXPECT_EQ(c.family(ui::kProportionalFamily),
            (Names{"ostrel-inter-regular", "dejavu-sans", "ostrel-cjk", "droid-sans-fallback",
                   "wqy-microhei", "symbola"}));
  EXPECT_EQ(
      c.family(ui::kMonospaceFamily),
      (Names{"dejavu-sans-mono", "ostrel-cjk", "droid-sans-fallback", "wqy-microhei", "symbola"}));
  // Both families share one fallback chain and differ in their first face. The chain names copies
  // of the toolkit's entries under the kit's own prefix, while the CJK entry is the same one the
  // other families use.
  for (const auto& [family, inter] : {std::pair{kButtonFamily, "ostrel-inter-button"},
                                      std::pair{kEmphasisFamily, "ostrel-inter-emphasis"}})
    EXPECT_EQ(c.family(family),
              (Names{inter, "ostrel-ui-fallback-dejavu-sans", "ostrel-cjk",
                     "ostrel-ui-fallback-droid-sans-fallback", "ostrel-ui-fallback-wqy-microhei",
                     "ostrel-ui-fallback-symbola"}))
        << family;

  const auto& data = c.engine->fonts().font_data;
  for (const auto& [name, weight] :
       {std::pair{"ostrel-inter-regular", 400.0f}, std::pair{"ostrel-inter-button", 500.0f},
        std::pair{"ostrel-inter-emphasis", 600.0f}}) {
    // One embedded face serves the three entries; the wght variation alone sets them apart.
    EXPECT_EQ(data.at(name).bytes, embedded_font_bytes()) << name;
    EXPECT_EQ(data.at(name).variations,
              (std::vector<ui::FontVariation>{{"wght", weight}, {"opsz", 14.0f}}))
        << name;
  }
  // Copies of the built-in entries: the same bytes, face and tweak.
  EXPECT_EQ(data.at("ostrel-ui-fallback-wqy-microhei"), data.at("wqy-microhei"));
  // The CJK entry has no variations, so its weight is the same in the button and emphasis families
  // as elsewhere.
  EXPECT_TRUE(data.at("ostrel-cjk").variations.empty());

  // A second call leaves the context as it is: the layout cache survives.
  const ui::FontId button{13.0f, std::string(kButtonFamily)};
  const LaidOutText before = layout_single_line(c.ctx, "Save", button);
  // The definitions are copied before the second call, so the comparison is against the earlier
  // state and not against the engine's live one.
  const ui::FontDefinitions defs = c.engine->fonts();
  register_fonts(c.ctx, installed_cjk_font());
  EXPECT_EQ(c.engine->fonts(), defs);
  EXPECT_EQ(layout_single_line(c.ctx, "Save", button), before);
}

TEST(KitFonts, FacesForLatinCjkAndEmojiText) {
  Context c;
  // With no font passed, registration has to find the CJK font by itself. The ostrel-cjk rows
  // below therefore depend on the installed font too.
  register_fonts(c.ctx);
  struct Case {
    std::string_view text, family, face;
  };
  const Case cases[] = {
      {"Save", ui::kProportionalFamily, "ostrel-inter-regular"},
      {"Save", kButtonFamily, "ostrel-inter-button"},
      {"Save", kEmphasisFamily, "ostrel-inter-emphasis"},
      {"日本", ui::kProportionalFamily, "ostrel-cjk"},
      {"日本", kButtonFamily, "ostrel-cjk"},
      {"かな", kEmphasisFamily, "ostrel-cjk"},
      {"한국어", ui::kMonospaceFamily, "ostrel-cjk"},
      {"\xF0\x9F\x8E\xB9", kButtonFamily, "ostrel-ui-fallback-symbola"},  // an emoji
  };
  for (const Case& k : cases) EXPECT_EQ(c.engine->face_for(k.text, k.family), k.face) << k.text;
  const auto g = layout_single_line(c.ctx, "日本", {13.0f, std::string(kButtonFamily)});
  // Two characters, six bytes of UTF-8, give two glyphs.
  EXPECT_EQ(g->glyphs.size(), 2u);
}

// The advances hb-shape gives the embedded face with these variations, in font units.
double hb_shape_advance(const fs::path& font, std::string_view variations, std::string_view text) {
  // The shell sees the path and the text in single quotes, so spaces in either reach hb-shape
  // unchanged.
  const std::string command =
      "hb-shape --output-format=json --variations=" + std::string(variations) + " '" +
      font.string() + "' '" + std::string(text) + "'";
  // The deleter calls pclose on every way out of the function, and unique_ptr skips it when popen
  // returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(pipe) << command;
  std::string out;
  // Output is gathered in full before it is searched, because an "ax" entry may be split between
  // two reads.
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  // popen succeeds even when the tool is missing, as it is the shell that fails to find it.
  // Missing advances in the output are the sign of that.
  EXPECT_NE(out.find("\"ax\""), std::string::npos)
      << "hb-shape (libharfbuzz-bin) failed: " << command;
  double sum = 0.0;
  // Advances are whole font units and may be negative. Their sum is the width of the text before
  // scaling.
  const std::regex ax("\"ax\":(-?[0-9]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), ax); it != std::sregex_iterator();
       ++it)
    sum += std::stod((*it)[1]);
  return sum;
}

TEST(KitFonts, WeightsMatchHarfBuzzOnTheEmbeddedFace) {
  testing_support::TempDir dir;
  const fs::path font = dir / "inter.ttf";
  const std::vector<std::uint8_t>& bytes = *embedded_font_bytes();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before hb-shape opens it.
  std::ofstream(font, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Units per em are stored 18 bytes into the head table. With 2048 units per em, a sum of 4096
  // units at 13 points would be 4096 * 13 / 2048 = 26 points.
  const double upem = be(bytes, table_offset(bytes, "head") + 18, 2);

  Context c;
  register_fonts(c.ctx);
  struct Case {
    std::string_view family, variations;
  };
  const Case cases[] = {{ui::kProportionalFamily, "wght=400,opsz=14"},
                        {kButtonFamily, "wght=500,opsz=14"},
                        {kEmphasisFamily, "wght=600,opsz=14"}};
  // Starts at zero so that the first width has to be positive. The cases must stay in order of
  // rising weight for the comparison with the previous one to hold.
  float previous = 0.0f;
  for (const Case& k : cases) {
    // hb-shape's --font-size=13 rounds each advance to whole units; its font units,
    // scaled to 13 points, are exact.
    const double expected = hb_shape_advance(font, k.variations, "Save") * 13.0 / upem;
    const float width = text_width(c.ctx, "Save", {13.0f, std::string(k.family)});
    EXPECT_NEAR(width, expected, 0.01) << k.family;
    EXPECT_GT(width, previous) << "heavier weights are wider";
    previous = width;
  }
}

TEST(KitFonts, WithoutACjkFontThereIsNoCjkEntry) {
  Context c;
  // A handle that is not null but holds no bytes also has to count as having no font; the null
  // handle follows below.
  register_fonts(c.ctx, std::make_shared<const std::vector<std::uint8_t>>());
  EXPECT_FALSE(c.engine->fonts().font_data.count("ostrel-cjk"));
  // No family may name an entry that has no font data behind it.
  for (const auto& [family, names] : c.engine->fonts().families)
    EXPECT_EQ(std::count(names.begin(), names.end(), "ostrel-cjk"), 0) << family;
  register_cjk_font(c.ctx, nullptr);
  EXPECT_FALSE(c.engine->fonts().font_data.count("ostrel-cjk"));
  // CJK text still lays out, from the toolkit's own faces.
  EXPECT_EQ(layout_single_line(c.ctx, "日本", {13.0f, std::string(kButtonFamily)})->glyphs.size(),
            2u);
  // A context without the text engine is left alone.
  ui::Context plain;
  // This context was given no text engine. There is nothing to compare; the call just has to
  // return normally.
  register_fonts(plain);
}

// Creates the missing parent folders first, since opening a stream does not. The file is closed
// when the statement ends, so a search can read it at once.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The buffer starts at the largest size the encoder may need. `size` goes in as that capacity and
// comes back as the length written, to which the buffer is then cut.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    in.data(), &size, out.data()));
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// The text after each signature tells the files apart, so the bytes returned show which file the
// search chose.
TEST(KitFonts, CjkSearchWalksStartFoldersAndFiveAncestors) {
  // The search takes only files that begin with a font signature.
  const std::string plain_font = "OTTOplain font", packed_font = "ttcfpacked font";
  const std::vector<std::uint8_t> plain = bytes_of(plain_font), packed = bytes_of(packed_font),
                                  stray = bytes_of("not a font file");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::string found;
  };
  const std::string otf = "NotoSansCJKsc-Regular.otf", br = "NotoSansCJKsc-Regular.otf.br";
  // The start folder s/1/2/3/4/5 has s as its fifth ancestor, so s/resources/fonts is still
  // reached while resources/fonts beside s is one level too far. Files under t can be found from
  // the second start folder alone.
  const Case cases[] = {
      {"in the start folder", {{"s/1/2/3/4/5/fonts/" + otf, plain}}, plain_font},
      {"five folders up", {{"s/resources/fonts/" + otf, plain}}, plain_font},
      {"six folders up", {{"resources/fonts/" + otf, plain}}, ""},
      {"maker's share folder", {{"s/1/share/orvath-software/fonts/" + otf, plain}}, plain_font},
      {"bundle resources", {{"s/1/2/Resources/fonts/" + otf, plain}}, plain_font},
      {"packed first", {{"s/fonts/" + otf, plain}, {"s/fonts/" + br, brotli(packed)}}, packed_font},
      {"damaged packed file", {{"s/fonts/" + otf, plain}, {"s/fonts/" + br, plain}}, plain_font},
      {"nearer wins",
       {{"s/1/2/3/4/5/fonts/" + br, brotli(packed)}, {"s/fonts/" + otf, plain}},
       packed_font},
      {"the second start folder", {{"t/1/2/3/4/5/fonts/" + otf, plain}}, plain_font},
      {"a stray file of that name",
       {{"s/fonts/" + otf, stray}, {"t/fonts/" + otf, plain}},
       plain_font},
      {"too short to be a font", {{"s/fonts/" + otf, bytes_of("OTTO")}}, ""},
      {"nothing", {}, ""},
  };
  // Each case gets a fresh directory, so files from one case cannot satisfy the next.
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    for (const auto& [path, bytes] : c.files) write(dir / path, bytes);
    const std::vector<fs::path> starts = {dir / "s/1/2/3/4/5", dir / "t/1/2/3/4/5"};
    // Both start folders exist in every case, even when no file was placed in them; for a folder
    // that is already there the call does nothing.
    for (const fs::path& start : starts) fs::create_directories(start);
    const auto found = find_cjk_font(starts);
    // A search without a result returns no bytes, which compares equal to the empty string in the
    // table.
    EXPECT_EQ(std::string(found.begin(), found.end()), c.found) << c.name;
  }
}

TEST(KitFonts, CjkSearchStartsBesideTheModuleAndInTheDataFolders) {
  const char* saved = std::getenv("XDG_DATA_DIRS");
  // Copied before setenv, which may invalidate the pointer from getenv. After this, `saved` tells
  // just whether the variable was set.
  const std::string old = saved ? saved : "";
  ::setenv("XDG_DATA_DIRS", "relative/share:/opt/data", 1);
  const auto starts = cjk_font_start_folders();
  // Restored ahead of the assertions, because a failing ASSERT_TRUE leaves the test early and
  // would pass the changed value on to later tests.
  saved ? ::setenv("XDG_DATA_DIRS", old.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
  const auto program = base::running_executable_folder();
  ASSERT_TRUE(program);
  // The order is the program's folder, the share folder next to it, then the data folders. The
  // relative entry of XDG_DATA_DIRS is dropped.
  EXPECT_EQ(starts,
            (std::vector<fs::path>{*program, program->parent_path() / "share", "/opt/data"}));
}

}  // namespace
}  // namespace ostrel
