/*
 * Names the per-product cache folder and the installer files in it, removes a cached installer and
 * tests whether one can be reused. A file matches only if it is a regular file with the expected
 * size and SHA-256 digest, with the cheap tests made before the hashing.
 */
#include "update/installer_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/sha256.h"
#include "base/user_dirs.h"

namespace update {

std::expected<std::filesystem::path, std::string> updates_cache_dir(std::string_view product) {
  auto base = base::xdg_base_dir("XDG_CACHE_HOME", ".cache");
  if (!base) return std::unexpected(std::string(kNoCacheDirText));
  return *base / "orvath-software" / std::string(product) / "updates";
}

std::string installer_file_name(std::string_view product, const SemVer& version,
                                Platform platform) {
  return std::string(product) + "-" + version.to_string() + "-" +
         std::string(platform_texts(platform).suffix);
}

void remove_cached_installer(std::string_view product, const SemVer& version, Platform platform) {
  auto folder = updates_cache_dir(product);
  // Removal is best effort: with no cache folder or no such file, nothing is reported.
  if (!folder) return;
  const auto path = *folder / installer_file_name(product, version, platform);
  (void)::unlink(path.c_str());
}

bool cached_installer_matches(const std::filesystem::path& path, const Download& download) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Comparing sizes first avoids hashing a file that its length already rules out.
  if (static_cast<std::uint64_t>(st.st_size) != download.size) return false;
  // O_NOFOLLOW and a second look at the open file: a name swapped for a link or
  // another file after the check above is never hashed in its place.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      static_cast<std::uint64_t>(opened.st_size) != download.size) {
    return false;
  }
  base::Sha256 hasher;
  std::array<unsigned char, 65536> block;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      // A signal can interrupt the read before any data arrives; that is retried, not taken as a
      // mismatch.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    hasher.update(std::span(block.data(), static_cast<std::size_t>(n)));
  }
  // The comparison is exact text, so download.sha256 has to be in lower case.
  return base::lower_hex(hasher.finish()) == download.sha256;
}

}  // namespace update
