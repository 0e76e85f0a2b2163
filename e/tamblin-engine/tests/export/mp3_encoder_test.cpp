/*
 * Runs the MP3 encoder wrapper against a small shell script named ffmpeg, found through a PATH
 * narrowed to one temporary folder. The script logs its arguments and exits with a chosen code, so
 * the tests can check the command line, the error texts and the removal of the intermediate WAV.
 * The last test uses the real tools and reads the result back with ffprobe. PATH and the current
 * folder belong to the whole process, so tests that change them put them back.
 */
#include "tamblin/mp3_encoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"
#include "testing/setup_tools.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;

// Points PATH at one folder for the life of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const fs::path& folder) {
    // The old value is copied before setenv runs, since the pointer from getenv may not outlive
    // that change.
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A stand-in "ffmpeg" that records its arguments (one a line) and exits with `code`.
void write_fake_encoder(const fs::path& folder, const fs::path& log, int code) {
  fs::create_directories(folder);
  const fs::path script = folder / "ffmpeg";
  // The stream is a temporary, so the script is closed by the end of this statement; a file still
  // open for writing may be refused execution. The shell is named by absolute path because PATH
  // leads nowhere else. The log path sits in single quotes and so must not contain one.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                        << log.string() << "'\nexit " << code << "\n";
  fs::permissions(script, fs::perms::owner_all);
}

// A tenth of a second of quiet, non-silent audio, with samples below 0.1.
pcm::AudioBuffer short_stereo() {
  std::vector<float> s(2 * 4410);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.1f * static_cast<float>(i % 17) / 17.0f;
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(s), 44100);
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Counts direct entries, including names that begin with a dot. That matters because the
// intermediate WAV has such a name.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(Mp3Encoder, PassesTheExactArgumentListWithAbsolutePaths) {
  testing_support::TempDir dir;
  // A folder name starting with a dash could be taken for an option if it were passed as a
  // relative path.
  const fs::path target_folder = dir / "-x";
  fs::create_directories(target_folder);
  const fs::path log = dir / "args.txt";
  write_fake_encoder(dir / "bin", log, 0);
  ScopedPath path(dir / "bin");

  const fs::path target = target_folder / "song.mp3";
  // The fake encoder writes no output, so this empty target is the one entry expected in the
  // folder at the end.
  std::ofstream(target) << "";
  ASSERT_TRUE(encode_mp3(target, short_stereo()));

  const auto args = lines_of(log);
  ASSERT_EQ(args.size(), 10u);
  const std::vector<std::string> fixed = {"-y", "-loglevel", "error", "-i"};
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4), fixed);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // The random part of the name is checked by length in the next step.
  EXPECT_EQ(args[4].rfind((target_folder / ".wendra-mp3-src-").string(), 0), 0u) << args[4];
  EXPECT_EQ(args[4].size(), (target_folder / ".wendra-mp3-src-XXXXXX.wav").string().size());
  EXPECT_EQ(args[5], "-codec:a");
  EXPECT_EQ(args[6], "libmp3lame");
  EXPECT_EQ(args[7], "-b:a");
  EXPECT_EQ(args[8], "256k");
  EXPECT_EQ(args[9], target.string());
  EXPECT_EQ(args[4].front(), '/');
  EXPECT_EQ(entries_in(target_folder), 1u) << "the intermediate WAV must be gone";
}

TEST(Mp3Encoder, FailuresGiveTheirTextsAndRemoveTheIntermediate) {
  struct Case {
    const char* name;
    int exit_code;  // -1: no encoder on PATH
    std::string_view text;
  };
  const Case cases[] = {
      {"missing", -1, kMp3EncoderMissing},
      {"exit 1", 1, kMp3EncoderFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    if (c.exit_code >= 0) write_fake_encoder(dir / "bin", dir / "args.txt", c.exit_code);
    // In the row without an encoder this leaves an empty folder for PATH, which also hides any
    // ffmpeg installed on the machine.
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "out");
    ScopedPath path(dir / "bin");
    auto r = encode_mp3(dir / "out" / "a.mp3", short_stereo());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
    // Neither the intermediate WAV nor a partial target may stay behind after a failure.
    EXPECT_EQ(entries_in(dir / "out"), 0u);
  }
}

TEST(Mp3Encoder, TargetWithoutFolderWritesTheIntermediateInTheCurrentFolder) {
  testing_support::TempDir dir;
  const fs::path log = dir / "args.txt";
  write_fake_encoder(dir / "bin", log, 0);
  ScopedPath path(dir / "bin");
  const fs::path old = fs::current_path();
  fs::create_directories(dir / "cwd");
  fs::current_path(dir / "cwd");
  auto r = encode_mp3("plain.mp3", short_stereo());
  // Restored before the assertion, because a failing ASSERT leaves the function at once and later
  // tests would run in the wrong folder.
  fs::current_path(old);
  ASSERT_TRUE(r);
  const auto args = lines_of(log);
  ASSERT_EQ(args.size(), 10u);
  // The temporary folder may be reached through a symbolic link, so the expected path is resolved
  // before comparing.
  EXPECT_EQ(fs::path(args[4]).parent_path(), fs::canonical(dir / "cwd"));
  EXPECT_EQ(args[9], (fs::canonical(dir / "cwd") / "plain.mp3").string());
}

TEST(Mp3Encoder, WriterFailureIsReportedWithoutStartingTheEncoder) {
  testing_support::TempDir dir;
  const fs::path log = dir / "args.txt";
  write_fake_encoder(dir / "bin", log, 0);
  ScopedPath path(dir / "bin");
  // Four channels cannot be written as WAV here, so the failure comes before the encoder. The
  // missing log shows that the script never ran.
  pcm::AudioBuffer four(pcm::ChannelLayout::multi(4), std::vector<float>(16, 0.0f), 44100);
  auto r = encode_mp3(dir / "a.mp3", four);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "unsupported channel layout: Only mono and stereo are supported for WAV export");
  EXPECT_FALSE(fs::exists(log));
}

TEST(Mp3Encoder, RealEncoderWritesAn256kMp3WhenInstalled) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
    SUITE_MISSING_SETUP_TOOL("ffmpeg or ffprobe");
  testing_support::TempDir dir;
  fs::create_directories(dir / "-x");
  const fs::path target = dir / "-x" / "out.mp3";
  // The target already exists, so the real encoder has to overwrite it without asking, which the
  // -y argument allows.
  std::ofstream(target) << "";
  ASSERT_TRUE(encode_mp3(target, short_stereo()));
  // The nw=1 setting drops the section lines, leaving plain key=value lines for the searches
  // below. The 256k argument should appear as 256000.
  const std::string probe =
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,bit_rate -of default=nw=1 '" +
      target.string() + "' > '" + (dir / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::ifstream in(dir / "probe.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("codec_name=mp3"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("bit_rate=256000"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tamblin
