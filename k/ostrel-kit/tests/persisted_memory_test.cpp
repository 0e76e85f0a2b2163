// The kit's persisted store: where its file lives by the XDG rules, and a save read
// back whole with nothing left beside it.

#include "ostrel/state/persisted_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace ostrel
