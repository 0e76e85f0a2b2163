#include "base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace base {
namespace {

std::atomic<unsigned long> g_counter{0};

AtomicWriteError make_error(AtomicWriteError::Stage stage, int err, std::string_view what,
                            const std::filesystem::path& path) {
  return AtomicWriteError{stage, err,
                          fmt::format("could not {} {}: {}", what, path.string(),
                                      std::strerror(err))};
}

bool write_all(int fd, std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename durable; failures here do not undo a completed rename.
void sync_parent(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  if (parent.empty()) parent = ".";
  int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  auto name = fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(),
                          g_counter.fetch_add(1, std::memory_order_relaxed));
  return target.parent_path() / name;
}

std::expected<void, AtomicWriteError> write_file_atomically_streamed(
    const std::filesystem::path& target,
    const std::function<std::expected<void, std::string>(const ByteSink&)>& produce) {
  using Stage = AtomicWriteError::Stage;
  const auto tmp = temporary_sibling(target);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(make_error(Stage::CreateTemporary, errno, "create", tmp));

  auto fail = [&](AtomicWriteError e) -> std::expected<void, AtomicWriteError> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(e));
  };

  int write_errno = 0;
  ByteSink sink = [&](std::span<const std::byte> bytes) {
    if (write_errno != 0) return false;
    if (!write_all(fd, bytes)) {
      write_errno = errno;
      return false;
    }
    return true;
  };
  auto produced = produce(sink);
  if (write_errno != 0) return fail(make_error(Stage::Write, write_errno, "write", tmp));
  if (!produced) return fail(AtomicWriteError{Stage::Producer, 0, std::move(produced.error())});
  if (::fsync(fd) != 0) return fail(make_error(Stage::Sync, errno, "flush", tmp));
  if (::close(fd) != 0) {
    fd = -1;
    return fail(make_error(Stage::Sync, errno, "close", tmp));
  }
  fd = -1;
  if (::rename(tmp.c_str(), target.c_str()) != 0)
    return fail(make_error(Stage::Rename, errno, "replace", target));
  sync_parent(target);
  return {};
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes) {
  return write_file_atomically_streamed(
      target, [&](const ByteSink& sink) -> std::expected<void, std::string> {
        sink(bytes);
        return {};
      });
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text) {
  return write_file_atomically(target, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace base
