// The kit's persisted store: where its file lives by the XDG rules, and a save read
// back whole with nothing left beside it.

#include "ostrel/state/persisted_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/finish_within.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ostrel {
namespace {

using testing_support::ScopedEnv;

TEST(PersistedMemory, FileFollowsTheConfigFolder) {
  const struct {
    const char* xdg;
    const char* home;
    std::optional<std::string> want;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/nattle/editor-memory.json"},
      {"relative/cfg", "/home/u", "/home/u/.config/nattle/editor-memory.json"},
      {nullptr, "/home/u", "/home/u/.config/nattle/editor-memory.json"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto got = PersistedMemory::config_file("nattle", "editor-memory.json");
    EXPECT_EQ(got.has_value(), c.want.has_value()) << (c.xdg ? c.xdg : "-");
    if (got && c.want) {
      EXPECT_EQ(got->string(), *c.want);
    }
  }
}

TEST(PersistedMemory, SaveIsReadBackWhole) {
  testing_support::TempDir dir;
  const auto file = dir / "product" / "memory.json";
  PersistedMemory memory = PersistedMemory::load(file);
  EXPECT_TRUE(memory.text_list("a").empty());
  memory.set_text_list("a", {"one", "tw\"o", "\xff not text"});
  memory.set_flag("seen", false);
  ASSERT_TRUE(memory.save());
  const PersistedMemory back = PersistedMemory::load(file);
  EXPECT_EQ(back.text_list("a"), (std::vector<std::string>{"one", "tw\"o"}));
  EXPECT_EQ(back.flag("seen"), false);
  EXPECT_FALSE(back.flag("other").has_value());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// The editor loads its memory on the ui thread: a FIFO blocked it, /dev/zero threw
// bad_alloc, a folder threw ios_base::failure. Each reads as empty memory now, as
// does a file above 1 MiB; a file just inside is read.
TEST(PersistedMemory, ReadsOnlyARegularFileOfAtMostOneMebibyte) {
  testing_support::TempDir dir;
  const auto fifo = dir / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.json");
  const std::string small = R"({"flags":{"seen":true}})";
  const auto write = [&](const char* name, std::size_t padding) {
    std::ofstream(dir / name) << small << std::string(padding, ' ');
    return dir / name;
  };
  struct Case {
    std::filesystem::path file;
    bool read;
  };
  const Case cases[] = {
      {fifo, false},
      {"/dev/zero", false},
      {dir / "folder.json", false},
      {write("over.json", (1u << 20) - small.size() + 1), false},
      {write("limit.json", (1u << 20) - small.size()), true},
  };
  for (const Case& c : cases) {
    std::optional<bool> seen;
    // Nothing unblocks the FIFO: a wait ends the test binary.
    testing_support::finish_within("loading " + c.file.string(), std::chrono::seconds(2),
                                   [&] { seen = PersistedMemory::load(c.file).flag("seen"); });
    EXPECT_EQ(seen.has_value(), c.read) << c.file;
  }
}

}  // namespace
}  // namespace ostrel
