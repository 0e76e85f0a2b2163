/*
 * Exercises reading a file by path, using small fixtures built in a temporary directory. A read
 * yields either the contents or an error carrying a kind and a message, and the tests check both
 * sides. They also cover the optional byte order mark handling and the variants that return raw
 * bytes or an open descriptor with its size.
 */
#include "base/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Kind = base::ReadFileError::Kind;

// The temporary stream closes at the end of the statement, so the contents are written out before
// a test opens the file. Binary mode keeps the bytes unchanged.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every way a user path can fail to be a small regular file. A FIFO without a
// writer must be refused at once: a blocking open would hang here forever.
TEST(ReadRegularFile, RefusesWhatIsNotASmallRegularFile) {
  testing_support::TempDir dir;
  write_text(dir / "small.json", "{}");
  write_text(dir / "big.json", std::string(100, ' '));
  // Stops the test on failure, since without the FIFO its row would meet a missing file instead.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // The link is judged by its target, a device, yet the expected message names the link itself.
  fs::create_symlink("/dev/zero", dir / "zero.json");
  fs::create_directories(dir / "folder.json");

  struct Case {
    const char* name;
    fs::path path;
    std::optional<Kind> kind;  // nothing: read
    std::string message;
  };
  // In the NUL row the explicit length of 2 keeps the zero byte, which would otherwise end the
  // literal at once.
  const Case cases[] = {
      {"regular file", dir / "small.json", std::nullopt, ""},
      {"FIFO", dir / "fifo.json", Kind::NotRegular,
       "not a regular file: " + (dir / "fifo.json").string()},
      {"/dev/zero", "/dev/zero", Kind::NotRegular, "not a regular file: /dev/zero"},
      {"link to /dev/zero", dir / "zero.json", Kind::NotRegular,
       "not a regular file: " + (dir / "zero.json").string()},
      {"folder", dir / "folder.json", Kind::NotRegular,
       "not a regular file: " + (dir / "folder.json").string()},
      {"missing", dir / "missing.json", Kind::System, "No such file or directory"},
      {"above the ceiling", dir / "big.json", Kind::TooLarge,
       "file is larger than 64 bytes: " + (dir / "big.json").string()},
      // The open took the path up to the NUL: small.json itself.
      {"NUL inside", (dir / "small.json").string() + std::string("\0x", 2), Kind::System,
       "Invalid argument"},
  };
  // The ceiling of 64 lies between the two fixtures: small.json has 2 bytes and big.json has 100.
  for (const Case& c : cases) {
    auto text = base::read_regular_file(c.path, {.max_bytes = 64});
    if (!c.kind) {
      // This must be fatal because the next line dereferences the result. The error is only read
      // for the message when there is no text.
      ASSERT_TRUE(text) << c.name << ": " << text.error().message();
      EXPECT_EQ(*text, "{}");
      continue;
    }
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().kind, *c.kind) << c.name;
    EXPECT_EQ(text.error().message(), c.message) << c.name;
  }
}

TEST(ReadRegularFile, SkipsOneByteOrderMarkOnlyWhenAsked) {
  testing_support::TempDir dir;
  // Two marks of three bytes precede the braces, 8 bytes in all. Skipping must leave 5, showing
  // that the second mark counts as content.
  write_text(dir / "bom.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}");
  EXPECT_EQ(*base::read_regular_file(dir / "bom.json"), "\xEF\xBB\xBF\xEF\xBB\xBF{}");
  EXPECT_EQ(*base::read_regular_file(dir / "bom.json", {.skip_utf8_bom = true}), "\xEF\xBB\xBF{}");
}

TEST(ReadRegularFile, BytesAndOpenGiveTheWholeFileAndItsSize) {
  testing_support::TempDir dir;
  const std::string text(200'000, 'x');  // several read chunks
  write_text(dir / "model.onnx", text);
  auto bytes = base::read_regular_file_bytes(dir / "model.onnx");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), text.size());
  auto opened = base::open_regular_file(dir / "model.onnx");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size, text.size());
  EXPECT_TRUE(opened->fd);
}

}  // namespace
