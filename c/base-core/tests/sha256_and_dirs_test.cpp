/*
 * Checks the SHA-256 helpers against known digests, hashing each input both whole and in pieces,
 * then checks how base directories and path lists are read. The directory test rewrites HOME and
 * XDG_CACHE_HOME for the whole process, so it saves both first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/sha256.h"
#include "base/user_dirs.h"

namespace {

std::span<const std::byte> bytes_of(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(Sha256, KnownDigestsWholeAndStreamed) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(base::lower_hex(base::sha256(bytes_of(c.input))), c.hex);
    // Uneven pieces give the same digest; the hasher then starts afresh.
    base::Sha256 hasher;
    // Piece sizes run 1, 4, 13, 40 and so on, the last cut to what is left: "abc" goes in as "a"
    // and "bc". The empty input makes no update at all, so finish is also tried on an untouched
    // hasher.
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 + 1)
      hasher.update(bytes_of(c.input).subspan(at, std::min(step, c.input.size() - at)));
    EXPECT_EQ(base::lower_hex(hasher.finish()), c.hex);
    // The second finish has had no new input, so it must give the digest of the empty string,
    // which is the first case.
    EXPECT_EQ(base::lower_hex(hasher.finish()), cases[0].hex);
  }
}

TEST(XdgBaseDir, AbsoluteVariableElseHomeElseNothing) {
  // Copies the value into a string, because the pointer from getenv may not survive a later
  // setenv. An unset variable stays distinct from an empty one.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto home = saved("HOME"), cache = saved("XDG_CACHE_HOME");
  struct Case {
    const char* home;
    const char* cache;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/home/u", "/var/cache/u", "/var/cache/u"},
      {"/home/u", "relative", "/home/u/.cache"},
      {"/home/u", "", "/home/u/.cache"},
      {"/home/u", nullptr, "/home/u/.cache"},
      {"", nullptr, std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "/c", "/c"},
  };
  for (const Case& c : cases) {
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    c.cache ? ::setenv("XDG_CACHE_HOME", c.cache, 1) : ::unsetenv("XDG_CACHE_HOME");
    const auto dir = base::xdg_base_dir("XDG_CACHE_HOME", ".cache");
    EXPECT_EQ(dir ? std::optional(dir->string()) : std::nullopt, c.expected)
        << (c.home ? c.home : "-") << " " << (c.cache ? c.cache : "-");
  }
  // EXPECT failures do not leave the test, so this restore still runs after a mismatch.
  home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
  cache ? ::setenv("XDG_CACHE_HOME", cache->c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
}

TEST(XdgBaseDir, PathListsDropEmptyEntriesAndDataDirsDefault) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(base::split_path_list("/a::/b:"), (V{"/a", "/b"}));
  EXPECT_EQ(base::split_path_list(""), V{});
  EXPECT_EQ(base::split_path_list("fr_FR"), V{"fr_FR"});
  using P = std::vector<std::filesystem::path>;
  const P standard{"/usr/local/share", "/usr/share"};
  EXPECT_EQ(base::xdg_data_dirs(std::nullopt), standard);
  // A list holding nothing but separators counts as unset and gives the standard pair.
  EXPECT_EQ(base::xdg_data_dirs(":"), standard);
  EXPECT_EQ(base::xdg_data_dirs("/opt/share:/x"), (P{"/opt/share", "/x"}));
}

}  // namespace
