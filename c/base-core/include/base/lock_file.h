#pragma once
// A permanent, empty lock file: opened read-write and created when missing, never
// truncated, written or deleted. Only its advisory lock (flock) matters; closing
// the descriptor releases it, on every path. Every writer of a shared file takes the
// same lock file beside it, so that read-change-write cycles never interleave.
// [any thread]

#include <expected>
#include <filesystem>
#include <string>

namespace base {

class LockFile {
 public:
  // The system's error text when the file cannot be opened or created. `mode` is
  // the permission of a file this call creates (less the umask).
  static std::expected<LockFile, std::string> open(const std::filesystem::path& path,
                                                   unsigned mode = 0644);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  ~LockFile();

  // An exclusive lock on the whole file without waiting; false when another
  // holder has it or the call fails.
  bool try_lock_exclusive();
  // An exclusive lock on the whole file, waiting for as long as another holder keeps
  // it. The lock belongs to this open file description, so two threads of one process
  // exclude each other as two processes do. The system's error text on failure.
  std::expected<void, std::string> lock_exclusive();

 private:
  explicit LockFile(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace base
