/*
 * Takes an exclusive flock on a file through one descriptor that the object owns and closes; -1
 * marks an object whose descriptor has moved to another.
 */
#include "base/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace base {

std::expected<LockFile, std::string> LockFile::open(const std::filesystem::path& path,
                                                    unsigned mode) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  return LockFile(fd);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockFile::try_lock_exclusive() {
  for (;;) {
    // LOCK_NB makes flock return at once instead of waiting. An interrupted call is repeated,
    // while every other failure, a lock held elsewhere included, comes back as false.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::expected<void, std::string> LockFile::lock_exclusive() {
  for (;;) {
    if (::flock(fd_, LOCK_EX) == 0) return {};
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
}

}  // namespace base
