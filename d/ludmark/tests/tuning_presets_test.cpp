// Tuning presets: the match rule and shown name, the file's text in any locale, its
// parsing of bad lines, hostile files at its path, and the editor-side save, replace
// and delete.

#include "state/tuning_presets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

#include "state/editor_app.h"
#include "testing/finish_within.h"
#include "testing/temp_dir.h"

namespace ludmark::editor {
namespace {

using base::Language;

const GlobalTuning kNatural = builtin_presets()[1].tuning;

TEST(TuningPresets, RetuneWithinToleranceStillShowsThePreset) {
  struct Case {
    float retune_delta;
    std::string_view shown;
  };
  const PresetChoice natural{std::nullopt, 1};
  for (const Case c : {Case{0.0f, "Natural Vocal"}, Case{1.0f, "Natural Vocal"},
                       Case{-1.0f, "Natural Vocal"}, Case{2.0f, "Natural Vocal *"}}) {
    GlobalTuning current = kNatural;
    current.retune_ms += c.retune_delta;
    EXPECT_EQ(preset_display(Language::English, natural, {}, current).text(), c.shown)
        << c.retune_delta;
  }
  // A selected custom name that no preset has is always modified.
  const PresetChoice gone{std::string("Gone"), 0};
  EXPECT_EQ(preset_display(Language::English, gone, {}, kNatural).text(), "Gone *");
  EXPECT_EQ(preset_display(Language::German, PresetChoice{}, {}, GlobalTuning{}).text(),
            "Sauber (keine Stimmung)");
}

TEST(TuningPresets, FileTextIsLocaleIndependent) {
  const CustomPreset natural{"Natural Vocal", kNatural};
  const std::string expected =
      "ludmark-presets-v1\nNatural Vocal\t0.7200\t26.0000\t0.2800\t10.0000\t0.9500\t0.3500\t"
      "0.3500\t0.0000\n";
  EXPECT_EQ(custom_presets_text(std::span(&natural, 1)), expected);

  // A host that sets a comma locale, in C and in C++.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
  const std::string c_previous = std::setlocale(LC_ALL, nullptr);
  const bool c_comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const std::string text = custom_presets_text(std::span(&natural, 1));
  const auto read = parse_custom_presets(text);
  std::setlocale(LC_ALL, c_previous.c_str());
  std::locale::global(previous);
  EXPECT_EQ(text, expected) << (c_comma ? "under de_DE.UTF-8" : "C++ comma locale only");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].tuning, kNatural);
}

TEST(TuningPresets, ParsingSkipsBadLines) {
  const std::string text =
      "anything at all\n"
      "Lead\t1\t2\t0.5\t3\t1\t0.5\t0.5\t-2\textra\n"
      "Seven\t1\t2\t3\t4\t5\t6\t7\n"
      "NotANumber\tnan\t2\t3\t4\t5\t6\t7\t8\n"
      "Infinite\t1\tinf\t3\t4\t5\t6\t7\t8\n"
      "Letters\t1\t2x\t3\t4\t5\t6\t7\t8\n"
      "   \t1\t2\t3\t4\t5\t6\t7\t8\n"
      "Lead\t0\t0\t0\t0\t1\t0\t0\t0";
  const auto presets = parse_custom_presets(text);
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "Lead");
  EXPECT_EQ(presets[0].tuning.formant_semitones, -2.0f);
  EXPECT_EQ(presets[1].name, "Lead");  // duplicates stay
  EXPECT_TRUE(parse_custom_presets("").empty());
  EXPECT_TRUE(parse_custom_presets("ludmark-presets-v1").empty());
}

TEST(TuningPresets, SaveReplaceAndDelete) {
  const testing_support::TempDir dir;
  const std::filesystem::path file =
      dir.path() / "Orvath Software" / "Ludmark" / "custom-presets.tsv";
  EditorState state = EditorState::initial(Language::English);

  save_custom_preset(state, "  Lead\tTake  ", kNatural, file);
  save_custom_preset(state, " \t ", kNatural, file);  // trims to nothing: not saved
  GlobalTuning other = kNatural;
  other.center = 0.1f;
  save_custom_preset(state, "Second", other, file);
  save_custom_preset(state, "Lead Take", other, file);  // replaces in place
  ASSERT_EQ(state.presets.size(), 2u);
  EXPECT_EQ(state.presets[0].name, "Lead Take");
  EXPECT_EQ(state.presets[0].tuning, other);
  EXPECT_EQ(state.preset.custom, "Lead Take");
  EXPECT_EQ(load_custom_presets(file), state.presets);
  // The atomic writer leaves no temporary beside the file.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);

  delete_custom_preset(state, "Lead Take", file);
  EXPECT_EQ(state.presets.size(), 1u);
  EXPECT_EQ(state.preset, PresetChoice{});
  EXPECT_EQ(preset_display(Language::English, state.preset, state.presets, other).text(),
            "Clean (No Tuning) *");
  EXPECT_EQ(load_custom_presets(file).size(), 1u);
  EXPECT_TRUE(load_custom_presets(dir.path() / "missing.tsv").empty());
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What sits at the preset path never stops the editor: a folder, a FIFO without a
// writer, an endless device or a file above the limit is refused with a notice
// naming it, and the editor goes on with the built-in presets alone.
TEST(TuningPresets, HostileFilesAtThePresetPathAreRefused) {
  namespace fs = std::filesystem;
  const testing_support::TempDir dir;
  const fs::path file = dir / "custom-presets.tsv";
  const std::string preset_line = "ludmark-presets-v1\nLead\t1\t2\t3\t4\t1\t0\t0\t0\n";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string refusal;  // empty: read
    std::size_t presets;
  };
  const std::string not_regular = "Custom presets not loaded: not a regular file: " + file.string();
  const Case cases[] = {
      {"missing", [] {}, "", 0},
      {"folder", [&] { fs::create_directory(file); }, not_regular, 0},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular, 0},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, not_regular, 0},
      {"above 1 MiB",
       [&] {
         std::ofstream(file, std::ios::binary) << preset_line;
         fs::resize_file(file, kMaxCustomPresetsFileBytes + 1);
       },
       "Custom presets not loaded: file is larger than 1048576 bytes: " + file.string(), 0},
      {"exactly 1 MiB",
       [&] {
         std::ofstream(file, std::ios::binary) << preset_line;
         fs::resize_file(file, kMaxCustomPresetsFileBytes);
       },
       "", 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(file);
    c.make();
    std::expected<std::vector<CustomPreset>, std::string> read;
    std::vector<CustomPreset> loaded;
    testing_support::finish_within(
        c.name, std::chrono::seconds(2),
        [&] {
          read = read_custom_presets(file);
          loaded = load_custom_presets(file);
        },
        [&] { testing_support::unblock_fifo(file); });
    if (c.refusal.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(read->size(), c.presets) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
    EXPECT_EQ(loaded.size(), c.presets) << c.name;
  }
}

// A refused file is kept until the user saves a preset over it: a delete (which
// finds nothing in the empty list) writes nothing.
TEST(TuningPresets, ARefusedFileIsReplacedOnlyByASavedPreset) {
  const testing_support::TempDir dir;
  const std::filesystem::path file = dir / "custom-presets.tsv";
  std::ofstream(file, std::ios::binary) << "ludmark-presets-v1\nLead\t1\t2\t3\t4\t1\t0\t0\t0\n";
  std::filesystem::resize_file(file, kMaxCustomPresetsFileBytes + 1);
  const std::string kept = file_bytes(file);
  EditorState state = EditorState::initial(Language::English);
  ASSERT_FALSE(read_custom_presets(file));
  delete_custom_preset(state, "Lead", file);
  EXPECT_EQ(file_bytes(file), kept);
  save_custom_preset(state, "Mine", kNatural, file);
  EXPECT_EQ(load_custom_presets(file), state.presets);
}

// The plug-in as far as an editor that only starts needs it.
struct IdleBridge final : BridgeOperations {
  std::uint64_t revision() const noexcept override { return 0; }
  std::uint64_t engine_revision() const noexcept override { return 0; }
  EditorSnapshot snapshot() override { return {}; }
  std::string_view host_name() const noexcept override { return "VST3"; }
  void post_command(EditorRequest) override {}
  void edit_project(const EditFunction&) override {}
  void begin_edit(std::uint16_t) override {}
  void perform_edit(std::uint16_t, float) override {}
  void end_edit(std::uint16_t) override {}
};

// A folder at the preset path once threw out of the editor's constructor; now the
// editor opens with the built-in presets and says why the file was not read.
TEST(TuningPresets, AnEditorOverARefusedPresetFileOpensWithANotice) {
  const testing_support::TempDir dir;
  const std::filesystem::path file = dir / "custom-presets.tsv";
  std::filesystem::create_directory(file);
  EditorAppParts parts;
  parts.presets_file = file;
  const EditorApp app(std::make_shared<IdleBridge>(), std::move(parts));
  EXPECT_TRUE(app.state().presets.empty());
  ASSERT_TRUE(app.state().notice.has_value());
  EXPECT_EQ(*app.state().notice, "Custom presets not loaded: not a regular file: " + file.string());
}

TEST(TuningPresets, SaveDialogNameAndBuiltinApply) {
  EditorState state = EditorState::initial(Language::English);
  open_save_preset_dialog(state);
  EXPECT_EQ(state.view.preset_name, "Studio Vocal");
  EXPECT_TRUE(state.view.open.preset_name);
  state.view.preset_name = "Mine";
  open_save_preset_dialog(state);
  EXPECT_EQ(state.view.preset_name, "Mine");
  state.preset.custom = "Chosen";
  open_save_preset_dialog(state);
  EXPECT_EQ(state.view.preset_name, "Chosen");

  EXPECT_EQ(apply_builtin_preset(state, 4), builtin_presets()[4].tuning);
  EXPECT_EQ(state.preset, (PresetChoice{std::nullopt, 4}));
}

TEST(TuningPresets, CorrectionRoundTripAndTransition) {
  pitch::CorrectionParams correction;
  correction.modulation = 2.5f;  // not a knob: kept
  const pitch::CorrectionParams merged = merge_tuning_into(kNatural, correction);
  EXPECT_EQ(merged.modulation, 2.5f);
  EXPECT_FLOAT_EQ(merged.transition_ms, 0.55f * 26.0f);
  GlobalTuning natural_with_formant = kNatural;
  EXPECT_TRUE(
      tunings_match(tuning_from_correction(merged, fx::FormantSettings{}), natural_with_formant));
  EXPECT_EQ(merge_tuning_into(builtin_presets()[0].tuning, correction).transition_ms, 0.0f);
  EXPECT_EQ(merge_tuning_into(builtin_presets()[4].tuning, correction).transition_ms, 2.0f);
  correction.retune_ms = 900.0f;
  EXPECT_EQ(tuning_from_correction(correction, fx::FormantSettings{}).retune_ms, 250.0f);
}

}  // namespace
}  // namespace ludmark::editor
