/*
 * Runs separate_keyboard with a fake separator, so no model is needed. The lambda passed as run
 * gets a scratch folder, and either writes stem files there and returns their list, or throws.
 * TMPDIR points into a folder of the test meanwhile, so the tests can check that nothing stays
 * behind after success or failure.
 */
#include "dovrel/service/keyboard_isolation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "codec/wav_export.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test for its lifetime.
class TemporaryFolderHere {
 public:
  explicit TemporaryFolderHere(const fs::path& dir) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // empty old_ means the variable was not set, and the destructor then unsets it again. The
    // environment belongs to the whole process, so tests using this class must not run in parallel
    // threads.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TemporaryFolderHere() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// 8820 interleaved samples in two channels are 4410 frames, 0.1 s at 44100 Hz; the stem read back
// must have the same length.
const pcm::AudioBuffer kRecording(pcm::ChannelLayout::stereo(), std::vector<float>(8820, 0.25f),
                                  44100);

bool folder_is_empty(const fs::path& dir) { return fs::is_empty(dir); }

TEST(SeparateKeyboard, ThePianoStemIsReadBackAndTheScratchFolderRemoved) {
  testing_support::TempDir dir;
  // Declared after dir and so destroyed before it: TMPDIR is restored while the folder object
  // still exists.
  const TemporaryFolderHere tmp(dir.path());
  fs::path used;
  float heard = -1.0f;
  const SeparatorRun run = [&](const demix::SixStemSeparator&, const pcm::AudioBuffer& input,
                               const fs::path& folder, const demix::SeparationRequest& request)
      -> std::expected<std::vector<demix::StemFile>, demix::SeparationError> {
    used = folder;
    EXPECT_EQ(folder.parent_path(), dir.path());
    // The folder name is .tmp plus six characters, ten in all, and the permissions are the owner's
    // alone.
    EXPECT_EQ(folder.filename().string().rfind(".tmp", 0), 0u);
    EXPECT_EQ(folder.filename().string().size(), 10u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    demix::send_progress(request, {std::nullopt, std::nullopt, 0.5f, {}});
    std::vector<demix::StemFile> files;
    for (const char* name : {"drums", "piano"}) {
      const fs::path path = folder / (std::string(name) + ".wav");
      EXPECT_TRUE(codec::write_wav_export(path, input));
      files.push_back({path, demix::SeparatorStem::parse(name), 1.0f});
    }
    return files;
  };
  auto stem = separate_keyboard({}, kRecording, pcm::CancelToken{}, [&](float x) { heard = x; }, run);
  ASSERT_TRUE(stem) << stem.error();
  EXPECT_EQ(stem->frames(), 4410u);
  EXPECT_EQ(heard, 0.5f);
  EXPECT_FALSE(fs::exists(used));
  EXPECT_TRUE(folder_is_empty(dir.path()));
}

// An exception thrown by run must come back as an error string instead of leaving
// separate_keyboard. The what() text of a std::exception follows the prefix; a thrown int has no
// text and gets a fixed one.
TEST(SeparateKeyboard, EscapingFailuresBecomeTheBoundaryText) {
  testing_support::TempDir dir;
  const TemporaryFolderHere tmp(dir.path());
  struct Case {
    std::function<void()> fail;
    std::string text;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("tensor shape"); },
       "universal streaming separator panicked at the model boundary: tensor shape"},
      {[] { throw 7; },
       "universal streaming separator panicked at the model boundary: non-string panic payload"},
  };
  for (const Case& c : cases) {
    const SeparatorRun run = [&](const demix::SixStemSeparator&, const pcm::AudioBuffer&,
                                 const fs::path&, const demix::SeparationRequest&)
        -> std::expected<std::vector<demix::StemFile>, demix::SeparationError> {
      // Throws in both cases, so the return after it only satisfies the signature and no progress
      // is reported to the empty callback.
      c.fail();
      return {};
    };
    auto stem = separate_keyboard({}, kRecording, pcm::CancelToken{}, {}, run);
    ASSERT_FALSE(stem);
    EXPECT_EQ(stem.error(), c.text);
    EXPECT_TRUE(folder_is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace dovrel
