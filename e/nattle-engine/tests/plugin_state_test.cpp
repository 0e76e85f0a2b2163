/*
 * Checks how a plugin's state and single sounds are stored. encode_state and decode_state work on
 * a whole Program in memory, while save_sound_file and load_sound_file keep one Patch in a file.
 * Both use a JSON envelope of product, version and data, which envelope builds by hand so that
 * single parts can be made wrong.
 */
#include "nattle/infra/plugin_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nattle/model/program_json.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// data is inserted as raw JSON and product is not escaped, so product must not contain quotes.
std::string envelope(std::string_view product, int version, const std::string& data,
                     std::string_view extra = "") {
  return "{\"product\":\"" + std::string(product) + "\",\"version\":" + std::to_string(version) +
         ",\"data\":" + data + std::string(extra) + "}";
}

// The factory lookup is dereferenced unchecked, so index must name an existing sound (0 to 71).
Program sound(std::uint64_t index) {
  Program p = initial_program();
  p.apply_to_selected(*Scene::from_factory(index));
  return p;
}

TEST(StateCodec, EncodesTheEnvelopeOfAValidProgramAndReadsItBack) {
  const Program program = sound(17);
  const auto text = encode_state(program);
  ASSERT_TRUE(text.has_value());
  // Compares the exact text, which also fixes the member order and the absence of spaces.
  EXPECT_EQ(*text, envelope("nattle", 1, program_to_json(program)));
  const auto back = decode_state(bytes_of(*text));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, program);

  // Morph may not exceed 1, and encoding refuses the program instead of clamping it.
  Program out_of_range = program;
  out_of_range.morph = 1.5f;
  EXPECT_EQ(encode_state(out_of_range), std::unexpected(FailureKind::Preset));
}

// The envelope's own refusals are the document reader's (its tests); here: the old
// blob is tried first, and every refusal is the one kind Preset.
TEST(StateCodec, DecodeTakesTheOldBlobOrTheEnvelope) {
  const std::string data = program_to_json(sound(3));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"the envelope", bytes_of(envelope("nattle", 1, data)), true},
      {"version 2", bytes_of(envelope("nattle", 2, data)), false},
      {"the old blob", {'V', 'O', 'V', 'A', 1, 0, 5, 0xFA}, true},
      {"the old blob with a wrong inverse", {'V', 'O', 'V', 'A', 1, 0, 5, 0xFB}, false},
      {"the old blob and a ninth byte", {'V', 'O', 'V', 'A', 1, 0, 5, 0xFA, 0}, false},
      {"the old blob naming 72", {'V', 'O', 'V', 'A', 1, 0, 72, 0xB7}, false},
      {"nothing", {}, false},
  };
  for (const Case& k : cases) {
    const auto program = decode_state(k.bytes);
    EXPECT_EQ(program.has_value(), k.accepted) << k.what;
    if (!program) {
      EXPECT_EQ(program.error(), FailureKind::Preset) << k.what;
    }
  }
  // Picks the old blob by its position, so the order of the table above matters.
  const auto legacy = decode_state(cases[2].bytes);
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(legacy->scenes[0], *Scene::from_factory(5));
  EXPECT_EQ(legacy->scenes[1], Scene::default_scene());
}

TEST(SoundFile, SavesAtomicallyAndLoadsOnlyAGoodFile) {
  testing_support::TempDir dir;
  const Patch patch = Scene::from_factory(40)->patch;
  const auto path = dir / "sound.json";
  ASSERT_TRUE(save_sound_file(path, patch).has_value());
  const auto loaded = load_sound_file(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, patch);

  // A patch that is not clean writes nothing, and the file there stays.
  Patch unclean = patch;
  // Writes into the array directly to get a value far out of range.
  unclean.values[0] = 1e9f;
  EXPECT_EQ(save_sound_file(path, unclean), std::unexpected(FailureKind::Preset));
  EXPECT_EQ(load_sound_file(path), patch);
  EXPECT_EQ(save_sound_file(dir / "missing" / "sound.json", patch),
            std::unexpected(FailureKind::Write));
  // Counts everything in the folder after one good save and two failed ones. It has to run before
  // the faulty files below are written there.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  const auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  };
  std::string large = envelope("nattle", 1, patch_to_json(patch));
  // Trailing spaces keep the JSON valid, leaving the size as the reason for refusal. The envelope
  // must be shorter than 16385 bytes, or resize would cut it.
  large.resize(16385, ' ');
  struct Case {
    const char* what;
    std::filesystem::path path;
  };
  const Case refused[] = {
      {"16385 bytes", write("large.json", large)},
      {"a saved state", write("state.json", *encode_state(sound(2)))},
      {"another product", write("other.json", envelope("dovrel", 1, patch_to_json(patch)))},
      {"no file", dir / "absent.json"},
      {"a folder", dir.path()},
  };
  for (const Case& k : refused)
    EXPECT_EQ(load_sound_file(k.path), std::unexpected(FailureKind::Preset)) << k.what;
}

}  // namespace
}  // namespace nattle
