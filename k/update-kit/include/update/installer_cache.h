#pragma once
// The per-user installer cache: $XDG_CACHE_HOME (else ~/.cache) /
// "orvath-software" / <product> / "updates". It holds downloaded installers named
// "<product>-<version>-<platform suffix>", the lock file "download.lock" and the
// temporaries of running downloads. [worker]

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/records.h"
#include "update/semver.h"

namespace update {

inline constexpr std::string_view kNoCacheDirText = "No user cache directory";

// The cache folder of `product`, or kNoCacheDirText. Creates nothing.
std::expected<std::filesystem::path, std::string> updates_cache_dir(std::string_view product);

// "tamblin-1.4.0-linux-x64.AppImage".
std::string installer_file_name(std::string_view product, const SemVer& version, Platform platform);

// Deletes the cached installer of that version; every failure (no such file, no
// right) is ignored.
void remove_cached_installer(std::string_view product, const SemVer& version, Platform platform);

// Whether `path` itself (a link is not followed) is a regular file of the record's
// size whose lowercase hexadecimal SHA-256 equals the record's "sha256" byte for
// byte. The size is checked before any byte is read; the file is hashed in 64 KiB
// reads. Every failure is false.
bool cached_installer_matches(const std::filesystem::path& path, const Download& download);

}  // namespace update
