/*
 * Checks the job that turns a song file into a new folder of six stem files. The folder's name
 * comes from the song's file name, cleaned up by stem_folder_song_name and made unique by
 * create_unique_stem_folder; separate_into_stem_folder then decodes the song and runs the model
 * into that folder. The job tests share prepare_stand_in_run, which fills in model, runtime, spec
 * and base folder, so a test adds the audio path before it starts the job.
 */
#include "tamblin/separation_job.h"

#include <gtest/gtest.h>

#include <fstream>

#include "demix_test/stand_in_models.h"
#include "engine_test_audio.h"
#include "testing/private_home.h"
#include "testing/temp_dir.h"

using namespace tamblin;

namespace {

namespace fs = std::filesystem;

TEST(StemFolderName, SanitisesTheFileStem) {
  struct Case {
    std::string file;
    std::string name;
  };
  // Blanks, including the no-break and ideographic ones, control characters and characters such as
  // : * ? become spaces; runs of them shrink to one and the ends are trimmed. Trailing stops go as
  // well: "Song..mp3" has the stem "Song." and gives "Song". If nothing is left, or the name is
  // not valid UTF-8, the fixed name is used.
  const Case cases[] = {
      {"/music/  My   Song .mp3", "My Song"},
      {"/music/Song..mp3", "Song"},
      {"/music/...mp3", "tamblin-song"},
      {"/music/A\u00a0B\u3000\u3000C.flac", "A B C"},
      {"/music/a:b*c?d\"e<f>g|h\\i.wav", "a b c d e f g h i"},
      {"/music/<>|:. .wav", "tamblin-song"},
      {"/music/tab\there\x7f.wav", "tab here"},
      {"/music/bad\xff.wav", "tamblin-song"},
      {"/music/.wav", "wav"},  // a hidden file's stem is its whole name, less the stop
      {"", "tamblin-song"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stem_folder_song_name(c.file), c.name) << c.file;
  }
}

TEST(StemFolderName, TakesTheFirstFreeNumberAndGivesUpAfterAThousand) {
  testing_support::TempDir dir;
  // Any entry with the plain name makes it taken, even a file, so the first folder created gets
  // the number 1.
  std::ofstream(dir / "Song - Tamblin Stems") << "a file, not a folder";
  auto first = create_unique_stem_folder(dir.path(), "Song");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->filename(), "Song - Tamblin Stems 1");
  EXPECT_TRUE(fs::is_directory(*first));

  // Together with the plain name and number 1 from above, this fills all 1000 candidates.
  for (int n = 2; n <= 999; ++n)
    fs::create_directory(dir / ("Song - Tamblin Stems " + std::to_string(n)));
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(create_unique_stem_folder(dir.path(), "Song").error(),
            "could not create a unique stem output folder");
  // An equal count shows that the failed call left nothing new behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);

  // A missing base folder is an error here, whereas separate_into_stem_folder below starts with a
  // base folder that does not exist yet and succeeds.
  EXPECT_FALSE(create_unique_stem_folder(dir / "missing" / "base", "Song").has_value());
}

// A separation on the stand-in model into `dir`/"stems".
void prepare_stand_in_run(SeparationJobInput& input, const fs::path& dir, std::string& digest) {
  auto exact = onnx::ExactRuntime::measure(demix_test::real_runtime_path());
  // This ASSERT leaves only the helper. In the fixture's SetUp the failure also skips the test
  // body; a direct caller carries on with the input partly filled.
  ASSERT_TRUE(exact.has_value()) << exact.error();
  digest = demix_test::file_sha256(demix_test::model_path("stem_gain.onnx"));
  input.model_path = demix_test::model_path("stem_gain.onnx");
  input.runtime = *exact;
  input.spec = demix_test::small_spec(digest);
  input.base_folder = dir / "stems";
}

// The base folder "stems" is named but not created, so a test can tell whether the job got as far
// as making it.
class SeparationJob : public testing::Test {
 protected:
  void SetUp() override { prepare_stand_in_run(input, dir.path(), digest); }

  testing_support::TempDir dir;
  std::string digest;
  SeparationJobInput input;
};

TEST_F(SeparationJob, EveryRunGetsAFreshFolderAndAllSixStems) {
  input.audio_path = dir / "  My   Song .wav";
  engine_test::write_song(input.audio_path, 3000);
  std::vector<demix::SeparationProgress> reports;
  input.progress = [&](const demix::SeparationProgress& p) { reports.push_back(p); };

  auto first = separate_into_stem_folder(input);
  ASSERT_TRUE(first.has_value()) << first.error();
  // The same input again: the first folder now exists, so this run is given the one numbered 1 and
  // the first set of stems is not overwritten.
  auto second = separate_into_stem_folder(input);
  ASSERT_TRUE(second.has_value()) << second.error();

  EXPECT_EQ(first->count_present(), 6u);
  // The keyboard stem is stored under the file name piano.wav.
  EXPECT_EQ(fs::path(*first->path(StemKind::Keyboard)),
            dir / "stems" / "My Song - Tamblin Stems" / "piano.wav");
  EXPECT_EQ(fs::path(*second->path(StemKind::Vocals)),
            dir / "stems" / "My Song - Tamblin Stems 1" / "vocals.wav");
  // Both runs append to reports, so the first two entries belong to the first run. The ASSERT
  // keeps the indexing below in range.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0].stage, demix::SeparationStage::Decoding);
  EXPECT_FLOAT_EQ(reports[0].fraction, 0.05f);
  EXPECT_FLOAT_EQ(reports[1].fraction, 0.08f);
}

TEST_F(SeparationJob, FailuresNameTheirCauseAndAFailedRunKeepsItsFolder) {
  input.audio_path = dir / "missing.wav";
  auto missing = separate_into_stem_folder(input);
  ASSERT_FALSE(missing.has_value());
  // Unreadable audio is reported before any output folder is made.
  EXPECT_FALSE(fs::exists(dir / "stems"));

  input.audio_path = dir / "Song.wav";
  engine_test::write_song(input.audio_path, 3000);
  const std::string failing = demix_test::file_sha256(demix_test::model_path("stem_fails.onnx"));
  input.model_path = demix_test::model_path("stem_fails.onnx");
  // The digest has to match the failing model; otherwise opening would stop at the integrity check
  // and inference would never be reached.
  input.spec = demix_test::small_spec(failing);
  auto failed = separate_into_stem_folder(input);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("inference failed")) << failed.error();
  EXPECT_TRUE(fs::is_directory(dir / "stems" / "Song - Tamblin Stems"));

  // The model file is still in place; the empty digest alone turns the result into a model that
  // was not found.
  input.spec = demix_test::small_spec("");
  EXPECT_TRUE(separate_into_stem_folder(input).error().starts_with("model not found"));
}

// On a user's machine a separation leaves nothing in the home folder: no device
// id or usage record of the runtime, nothing of the product's own (the stems go
// where the job is told).
TEST(SeparationJobAtHome, ASeparationWritesNothingAtHome) {
  testing_support::expect_nothing_written_at_home([](const fs::path&) {
    testing_support::TempDir dir;
    SeparationJobInput input;
    std::string digest;
    // Measuring the runtime happens inside the callback too, so what it might write is covered
    // along with the separation itself.
    prepare_stand_in_run(input, dir.path(), digest);
    input.audio_path = dir / "Song.wav";
    engine_test::write_song(input.audio_path, 3000);
    auto stems = separate_into_stem_folder(input);
    ASSERT_TRUE(stems.has_value()) << stems.error();
    EXPECT_EQ(stems->count_present(), 6u);
  });
}

}  // namespace
