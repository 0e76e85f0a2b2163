#include "base/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace base {
namespace {

std::atomic<unsigned long> g_counter{0};

AtomicWriteError make_error(AtomicWriteError::Stage stage, int err,
                            const std::filesystem::path& path) {
  return AtomicWriteError{stage, err, fmt::format("{}: {}", std::strerror(err), path.string()),
                          path};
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

// Moves `from` to `to` unless `to` exists, in one step: a file that appears at
// `to` after a check is never lost. File systems that do not know the flag get
// a hard link, which fails just the same on an existing name, and the
// temporary name is dropped afterwards. 0 or the errno.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  (void)::unlink(from.c_str());
  return 0;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// The file that a write to `target` replaces: symbolic links are followed to
// their final destination (which need not exist yet), so that a linked settings
// file stays a link. More than 40 links is ELOOP, as for the kernel.
std::expected<std::filesystem::path, int> write_destination(std::filesystem::path target) {
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return std::unexpected(errno);
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(link);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return std::unexpected(ELOOP);
}

// Gives the temporary the permission bits of the file it replaces. Best effort:
// a file system without modes (FAT) refuses, and the save must still work there.
void keep_permissions(int fd, const std::filesystem::path& replaced) {
  struct stat st {};
  if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    (void)::fchmod(fd, st.st_mode & 07777);
  }
}

std::string random_letters_and_digits(std::size_t count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(),
                       device(),
                       device(),
                       device(),
                       static_cast<unsigned>(::getpid()),
                       static_cast<unsigned>(g_counter.fetch_add(1, std::memory_order_relaxed))};
    return std::mt19937_64(seed);
  }();
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string out(count, '0');
  for (char& c : out) c = kAlphabet[pick(generator)];
  return out;
}

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

// Opens a new file "<prefix><6 random><suffix>" in `folder`; fd < 0 and errno set on
// failure.
int open_unique(const std::filesystem::path& folder, std::string_view prefix,
                std::string_view suffix, std::filesystem::path& path) {
  // Six characters from 62 give 5.6e10 names; a long run of collisions means the
  // folder is refusing names for another reason, so give up after many draws.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = folder / fmt::format("{}{}{}", prefix, random_letters_and_digits(6), suffix);
    const int fd = ::open(path.c_str(), kCreateFlags, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Opens a new, exclusively created temporary file; fd < 0 and errno set on failure.
int create_temporary(const std::filesystem::path& target, const AtomicWriteOptions& options,
                     std::filesystem::path& tmp) {
  if (options.temporary_prefix.empty()) {
    tmp = temporary_sibling(target);
    return ::open(tmp.c_str(), kCreateFlags, 0644);
  }
  return open_unique(folder_of(target), options.temporary_prefix, options.temporary_suffix, tmp);
}

}  // namespace

std::expected<std::filesystem::path, int> create_unique_file(const std::filesystem::path& folder,
                                                             std::string_view prefix,
                                                             std::string_view suffix) {
  std::filesystem::path path;
  const int fd = open_unique(folder, prefix, suffix, path);
  if (fd < 0) return std::unexpected(errno);
  ::close(fd);
  return path;
}

std::optional<AtomicWriteError> replacement_refusal(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ||
      S_ISDIR(st.st_mode))
    return std::nullopt;
  return AtomicWriteError{AtomicWriteError::Stage::CreateTemporary, EINVAL,
                          fmt::format("not a regular file: {}", file.string()), file};
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  auto name = fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(),
                          g_counter.fetch_add(1, std::memory_order_relaxed));
  return target.parent_path() / name;
}

namespace {

// The steps every form shares: folder, temporary, the caller's `fill` of the open
// temporary, flush, rename; the temporary is removed on every failure.
std::expected<void, AtomicWriteError> replace_atomically(
    const std::filesystem::path& target, const AtomicWriteOptions& options,
    const std::function<std::expected<void, AtomicWriteError>(
        int fd, const std::filesystem::path& tmp, const std::filesystem::path& file)>& fill) {
  using Stage = AtomicWriteError::Stage;
  // The system calls take the path up to its first NUL: "a\0b.mid" would write "a"
  // and report success. Such a path names no file.
  if (target.native().find('\0') != std::string::npos) {
    std::string shown = target.native();
    for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at))
      shown.replace(at, 1, "\\0");
    return std::unexpected(AtomicWriteError{Stage::CreateTemporary, EINVAL,
                                            fmt::format("{}: {}", std::strerror(EINVAL), shown),
                                            target});
  }
  if (options.create_folders) {
    const auto folder = folder_of(target);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      return std::unexpected(AtomicWriteError{Stage::CreateFolder, ec.value(),
                                              fmt::format("{}: {}", ec.message(), folder.string()),
                                              folder});
    }
  }
  const auto destination = options.write_through_links && options.replace_existing
                               ? write_destination(target)
                               : std::expected<std::filesystem::path, int>(target);
  if (!destination) {
    return std::unexpected(make_error(Stage::CreateTemporary, destination.error(), target));
  }
  const std::filesystem::path& file = *destination;
  if (auto refused = replacement_refusal(file)) return std::unexpected(std::move(*refused));
  std::filesystem::path tmp;
  int fd = create_temporary(file, options, tmp);
  if (fd < 0) return std::unexpected(make_error(Stage::CreateTemporary, errno, folder_of(file)));
  keep_permissions(fd, file);

  auto fail = [&](AtomicWriteError e) -> std::expected<void, AtomicWriteError> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    e.temporary = tmp;
    return std::unexpected(std::move(e));
  };

  if (auto filled = fill(fd, tmp, file); !filled) return fail(std::move(filled.error()));
  // fsync works on the file, not the descriptor: it also flushes what a producer
  // wrote through a descriptor of its own.
  if (::fsync(fd) != 0) return fail(make_error(Stage::Sync, errno, file));
  if (::close(fd) != 0) {
    fd = -1;
    return fail(make_error(Stage::Sync, errno, file));
  }
  fd = -1;
  // Looked at again: a FIFO may have taken the name while the temporary was written.
  if (auto refused = replacement_refusal(file)) {
    refused->stage = Stage::Rename;
    return fail(std::move(*refused));
  }
  if (options.replace_existing) {
    if (::rename(tmp.c_str(), file.c_str()) != 0)
      return fail(make_error(Stage::Rename, errno, file));
  } else if (const int err = rename_without_replacing(tmp, file); err != 0) {
    return fail(make_error(Stage::Rename, err, file));
  }
  sync_parent(file);
  return {};
}

}  // namespace

std::expected<void, AtomicWriteError> write_file_atomically_streamed(
    const std::filesystem::path& target,
    const std::function<std::expected<void, std::string>(const ByteSink&)>& produce,
    const AtomicWriteOptions& options) {
  return replace_atomically(
      target, options,
      [&](int fd, const std::filesystem::path&,
          const std::filesystem::path& file) -> std::expected<void, AtomicWriteError> {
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
        if (write_errno != 0)
          return std::unexpected(make_error(AtomicWriteError::Stage::Write, write_errno, file));
        if (!produced)
          return std::unexpected(AtomicWriteError{
              AtomicWriteError::Stage::Producer, 0, std::move(produced.error()), {}});
        return {};
      });
}

std::expected<void, AtomicWriteError> write_file_atomically_at(const std::filesystem::path& target,
                                                               const PathProducer& produce,
                                                               const AtomicWriteOptions& options) {
  return replace_atomically(
      target, options,
      [&](int, const std::filesystem::path& tmp,
          const std::filesystem::path&) -> std::expected<void, AtomicWriteError> {
        if (auto produced = produce(tmp); !produced)
          return std::unexpected(AtomicWriteError{
              AtomicWriteError::Stage::Producer, 0, std::move(produced.error()), {}});
        return {};
      });
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes,
                                                            const AtomicWriteOptions& options) {
  return write_file_atomically_streamed(
      target,
      [&](const ByteSink& sink) -> std::expected<void, std::string> {
        sink(bytes);
        return {};
      },
      options);
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text,
                                                            const AtomicWriteOptions& options) {
  return write_file_atomically(target, std::as_bytes(std::span(text.data(), text.size())), options);
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes) {
  return write_file_atomically(target, bytes, AtomicWriteOptions{});
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text) {
  return write_file_atomically(target, text, AtomicWriteOptions{});
}

}  // namespace base
