#pragma once
// The updater's JSON records: `Reply`, the release feed's answer about a product's
// newest version; `Download`, the installer a reply offers; `Prefs`, the user's
// update preferences in "updates.json"; and `Platform`, whose texts appear in the
// feed query, in `Download` and in installer file names.
//
// Reading is strict JSON (one value, only whitespace after it) with the record
// rules: keys in any order, unknown keys skipped, a missing required key
// "missing field `k`", a key given twice "duplicate field `k`", or the values as
// an array in field order ("struct Prefs with 3 elements"). "size" and
// "last_check" take only non-negative integers that fit 64 bits. No content is
// checked here: the release feed validates what it offers. [any thread]

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace update {

enum class Platform : std::uint8_t { LinuxX64, WindowsX64, MacosUniversal };

// The fixed texts of one platform: the feed query's "platform" and "arch", the
// installer "kind" a record must carry, and the installer file-name suffix.
struct PlatformTexts {
  std::string_view platform;
  std::string_view arch;
  std::string_view kind;
  std::string_view suffix;
};

inline constexpr std::array<PlatformTexts, 3> kPlatformTable{{
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
}};

constexpr const PlatformTexts& platform_texts(Platform p) {
  return kPlatformTable[static_cast<std::size_t>(p)];
}

// The platform the running program asks for and installs.
constexpr Platform program_platform() {
#ifdef _WIN32
  return Platform::WindowsX64;
#else
  return Platform::LinuxX64;
#endif
}

// The installer a release offers (all eight keys required).
struct Download {
  std::string version;     // the version the installer brings
  std::string fileName;    // the installer's file name in the cache
  std::uint64_t size = 0;  // bytes
  std::string sha256;      // 64 lowercase hexadecimal digits once validated
  std::string url;
  std::string platform;
  std::string arch;
  std::string kind;
  friend bool operator==(const Download&, const Download&) = default;
};

// The release feed's answer; "download" may be absent or null.
struct Reply {
  std::string product;
  std::string currentVersion;
  std::string latestVersion;
  std::string channel;
  bool updateAvailable = false;
  std::optional<Download> download;
  friend bool operator==(const Reply&, const Reply&) = default;
};

// The user's update preferences; the defaults are those of a missing file.
struct Prefs {
  bool automatic = true;
  std::uint64_t last_check = 0;        // seconds since 1970, 0 = never
  std::optional<std::string> pending;  // version handed to the installer, not yet seen running
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// Whole-text readers; JsonError::text() is the message with " at line L column C".
std::expected<Reply, base::json::JsonError> read_reply(std::string_view text);
std::expected<Download, base::json::JsonError> read_download(std::string_view text);
std::expected<Prefs, base::json::JsonError> read_prefs(std::string_view text);

// Compact JSON with the keys "automatic", "last_check", "pending" in this order
// ("pending" null when absent); the defaults give
// {"automatic":true,"last_check":0,"pending":null}. Fails only on a pending text
// that is not valid UTF-8.
std::expected<std::string, base::json::JsonError> write_prefs(const Prefs& prefs);

}  // namespace update
