#include "ludmark/service/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"

namespace ludmark {
namespace {

std::unexpected<EngineError> io(int err) {
  return std::unexpected(EngineError(IoError::from_os(err)));
}

// Not-found and a missing folder on the way (a drive or share gone) both mean
// there is nothing at the destination.
bool missing(int err) noexcept {
  return err == ENOENT || err == ENOTDIR;
}

std::expected<void, EngineError> precheck(const std::filesystem::path& path, bool overwrite) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    if (missing(errno)) return {};
    return io(errno);
  }
  if (!overwrite) return io(EEXIST);
  // A link is replaced itself, but one that leads to a folder or a read-only
  // file is refused as that would be.
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    if (missing(errno)) return {};
    return io(errno);
  }
  if (S_ISDIR(target.st_mode)) return io(EISDIR);
  if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return io(EACCES);
  return {};
}

}  // namespace

std::expected<OutputFile, EngineError> OutputFile::create(const std::filesystem::path& destination,
                                                          bool overwrite) {
  if (!destination.has_filename()) return io(EINVAL);
  const std::filesystem::path parent =
      destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(parent, ec);
  if (ec) return io(ec.value());
  std::filesystem::path path = folder / destination.filename();
  if (auto fine = precheck(path, overwrite); !fine) return std::unexpected(std::move(fine.error()));
  return OutputFile(std::move(path), overwrite);
}

std::expected<void, EngineError> OutputFile::write_and_commit(const Writer& write) const {
  base::AtomicWriteOptions options{".output-", ".part"};
  options.write_through_links = false;
  options.replace_existing = overwrite_;
  std::optional<EngineError> failure;
  auto written = base::write_file_atomically_at(
      path_,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        failure = write(temporary);
        // The destination may have changed while the temporary was written.
        if (!failure)
          if (auto fine = precheck(path_, overwrite_); !fine) failure = std::move(fine.error());
        if (failure) return std::unexpected(failure->text());
        return {};
      },
      options);
  if (failure) return std::unexpected(std::move(*failure));
  if (!written)
    return std::unexpected(EngineError(IoError{written.error().os_error, written.error().message}));
  return {};
}

}  // namespace ludmark
