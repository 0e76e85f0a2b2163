/*
 * Checks the JSON text form of patches, scenes and programs in both directions: the exact text
 * written, exact round trips, and the error a reader gives for each malformed record. Bad inputs
 * are made by editing the writer's own text, so the cases follow the format and differ from a good
 * record in one place. Records are also read from positional arrays, and one written program file
 * goes through jq and python to show that the format does not depend on this reader.
 */
#include "nattle/model/program_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <string>

#include "json_readers.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

namespace id = fx::mixbus;
using fx::mixbus::factory_patches;

// Compares the float bits because == would take -0.0 for 0.0 and would call two equal NaNs
// different. A writer that dropped the sign of a zero would pass == and fail here.
bool same_bits(const Patch& a, const Patch& b) {
  for (unsigned i = 0; i < id::kValueCount; ++i)
    if (std::bit_cast<std::uint32_t>(a.values[i]) != std::bit_cast<std::uint32_t>(b.values[i]))
      return false;
  return a.switches == b.switches;
}

// The default patch's text with one piece replaced.
std::string default_with(const std::string& from, const std::string& to) {
  // Only the first occurrence of the piece is replaced. If it is absent, the test is marked failed
  // but goes on with the unchanged text.
  std::string text = patch_to_json(Patch::default_patch());
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(MixJson, DefaultPatchIsWrittenInMemberOrder) {
  const std::string text = patch_to_json(Patch::default_patch());
  // Whole numbers keep their ".0", so a value stays recognisable as a float in the text.
  EXPECT_TRUE(text.starts_with(R"({"values":[100.0,0.0,0.0,95.0,)")) << text;
  EXPECT_TRUE(text.ends_with(R"("switches":[true,true,true,true,true,true,false]})")) << text;
  const std::string pretty = patch_to_json(Patch::default_patch(), JsonLayout::Pretty);
  EXPECT_TRUE(pretty.starts_with("{\n  \"values\": [\n    100.0,\n")) << pretty;
  EXPECT_EQ(patch_from_json(pretty), Patch::default_patch());
}

TEST(MixJson, EveryFactoryPatchAndTheStartupProgramRoundTripBitForBit) {
  for (const Patch& p : factory_patches()) {
    for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
      const auto back = patch_from_json(patch_to_json(p, layout));
      ASSERT_TRUE(back) << back.error();
      EXPECT_TRUE(same_bits(*back, p)) << patch_to_json(p);
    }
  }
  // 0.1f has no exact binary form, so it comes back equal only if enough digits are written. 71 is
  // the highest factory index, since Scene::from_factory(72) is empty.
  Program odd = initial_program();
  odd.morph = 0.1f;
  odd.selected = Version::B;
  odd.scenes[0].preset = 71;
  for (const Program& p : {initial_program(), odd}) {
    const auto back = program_from_json(program_to_json(p, JsonLayout::Pretty));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);
    EXPECT_TRUE(same_bits(back->scenes[0].patch, p.scenes[0].patch));
    EXPECT_TRUE(same_bits(back->scenes[1].patch, p.scenes[1].patch));
  }
}

TEST(MixJson, ReaderRefusesMalformedRecordsWithTheirMessages) {
  const std::string patch = patch_to_json(Patch::default_patch());
  const std::string scene = R"({"patch":)" + patch + R"(,"preset":3})";
  // Most cases change one piece: dropping the first "100.0," leaves 31 values, while adding one
  // makes 33, reported as trailing characters after the 32nd. For the missing `switches` case,
  // {"values":[ is 11 characters long, so the substr call takes just the numbers up to the first
  // closing bracket.
  struct Case {
    std::string text;
    const char* message;  // the start of the error message
  } cases[] = {
      {default_with("100.0,", ""), "invalid length 31, expected an array of length 32"},
      {default_with("100.0,", "100.0,1.0,"), "trailing characters"},
      {default_with("true,", ""), "invalid length 6, expected an array of length 7"},
      {default_with("{", R"({"extra":1,)"),
       "unknown field `extra`, expected `values` or `switches`"},
      {default_with("\"switches\"", "\"values\""), "duplicate field `values`"},
      {R"({"values":[)" + std::string(patch).substr(11, patch.find(']') - 11) + "]}",
       "missing field `switches`"},
      {default_with("100.0", "true"), "invalid type"},
      {default_with("false", "0"), "invalid type"},
      {patch + " x", "trailing characters"},
  };
  for (const Case& c : cases) {
    const auto r = patch_from_json(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().text() << "\n" << c.text;
    // Line numbers start at 1, so 0 would mean that the error carries no position.
    EXPECT_GT(r.error().line, 0u) << c.text;
  }
  // The preset cases stand just outside an unsigned byte, at 256 and -1. The variant names are
  // case-sensitive, so "a" is refused like "C".
  struct ProgramCase {
    std::string text;
    const char* message;
  } programs[] = {
      {R"({"scenes":[)" + scene + R"(],"selected":"A","morph":0.0})",
       "invalid length 1, expected an array of length 2"},
      {R"({"scenes":[)" + scene + "," + scene + R"(],"selected":"C","morph":0.0})",
       "unknown variant `C`, expected `A` or `B`"},
      {R"({"scenes":[)" + scene + "," + scene + R"(],"selected":"a","morph":0.0})",
       "unknown variant `a`"},
      {R"({"scenes":[)" + scene + "," + scene + R"(],"selected":"A"})", "missing field `morph`"},
      {R"({"scenes":[)" + scene + "," + scene + R"(],"selected":"A","morph":0,"x":1})",
       "unknown field `x`, expected one of `scenes`, `selected`, `morph`"},
      {R"({"scenes":[)" + scene + "," + R"({"patch":)" + patch + R"(,"preset":256})" +
           R"(],"selected":"A","morph":0})",
       "invalid value: integer `256`, expected u8"},
      {R"({"scenes":[)" + scene + "," + R"({"patch":)" + patch + R"(,"preset":-1})" +
           R"(],"selected":"A","morph":0})",
       "invalid value"},
  };
  for (const ProgramCase& c : programs) {
    const auto r = program_from_json(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().text();
  }
}

TEST(MixJson, RecordsReadFromArraysAndOptionalPresets) {
  const std::string patch = patch_to_json(Patch::default_patch());
  const auto object = scene_from_json(R"({"preset":7,"patch":)" + patch + "}");
  // In array form the members are matched by position, patch first and preset second, whereas the
  // object above gives them in the opposite order by name.
  const auto array = scene_from_json("[" + patch + ",7]");
  ASSERT_TRUE(object) << object.error();
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*object, *array);
  EXPECT_EQ(array->preset, 7);
  const auto absent = scene_from_json(R"({"patch":)" + patch + "}");
  const auto null = scene_from_json(R"({"patch":)" + patch + R"(,"preset":null})");
  ASSERT_TRUE(absent && null);
  EXPECT_FALSE(absent->preset);
  EXPECT_FALSE(null->preset);
  // Leaving out the preset is allowed only in object form; an array must have both elements, with
  // null for no preset.
  const auto short_array = scene_from_json("[" + patch + "]");
  ASSERT_FALSE(short_array);
  EXPECT_TRUE(short_array.error().message.starts_with("invalid length 1, expected struct Scene"))
      << short_array.error();

  // Mixes the forms: members out of order, scenes as arrays inside an object, and the integer 1
  // read as a float morph.
  const auto program = program_from_json(R"({"morph":1,"selected":"B","scenes":[[)" + patch +
                                         ",null],[" + patch + ",0]]}");
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(program->morph, 1.0f);
  EXPECT_EQ(program->selected, Version::B);
  // Preset 0 is a real factory index and must not be confused with null; an empty optional would
  // not equal 0.
  EXPECT_EQ(program->scenes[1].preset, 0);
  const std::string written = program_to_json(initial_program());
  EXPECT_NE(written.find(R"("preset":null)"), std::string::npos) << written;
}

// Outside readers: jq and python's json module refusing repeated keys.
TEST(MixJson, AWrittenProgramFileReadsInOutsideTools) {
  testing_support::TempDir dir;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the tools below open the file.
  std::ofstream(dir / "program.json") << program_to_json(initial_program(), JsonLayout::Pretty);
  const std::string file = testing_support::shell_quoted(dir / "program.json");
  // With -e, jq exits with 0 only when its last result is neither false nor null, so the status
  // carries the comparison.
  EXPECT_EQ(testing_support::run_shell("jq -e '.scenes|length==2' " + file + " >/dev/null").status,
            0);
  const std::string out = test_tools::python_json_print(
      file,
      "len(d[\"scenes\"][0][\"patch\"][\"values\"]), d[\"selected\"], "
      "d[\"scenes\"][1][\"preset\"]");
  EXPECT_EQ(out, "32 A 0\n");
}

}  // namespace
}  // namespace nattle
