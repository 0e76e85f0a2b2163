/*
 * Turns a list of asset sources into prepared assets, each with its size, its SHA-256 and the
 * content to be stored. A source passes the declaration and duplicate checks first; std::visit
 * then picks the Prepare overload for its kind of data: a path, a byte vector or a stream. The
 * overload measures and hashes but leaves the data in place, and prepare_assets moves it over
 * afterwards. The first error ends the whole call.
 */
#include "project/bundle/asset_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "base/ascii.h"
#include "project/bundle/digest.h"
#include "project/bundle/entry_rules.h"
#include "project/bundle/integrity.h"

namespace project::bundle {

namespace {

// Has to run right after the failing system call, before another one can change errno.
std::error_code last_error() {
  return {errno, std::system_category()};
}

// A file opened by the preparation, closed with its stream.
class FileStream final : public AssetStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { ::close(fd_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer) override {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(n);
  }
  // Gives the new offset from the start, so seek(0, End) yields the file's size.
  std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, Whence whence) override {
    const int how = whence == Whence::Start ? SEEK_SET
                    : whence == Whence::End ? SEEK_END
                                            : SEEK_CUR;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
    if (at < 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(at);
  }

 private:
  int fd_;
};

// Size and digest of one asset; for a file, the stream opened on it.
struct Measured {
  std::uint64_t size = 0;
  std::string sha256;
  // Null for byte vectors and for streams handed in; prepare_assets tells the cases apart by this.
  std::unique_ptr<AssetStream> file;
};

// Visitor for AssetSource::data. It holds references only, so it must not outlive the spec or the
// source.
struct Prepare {
  const BundleSpec& spec;
  const AssetSource& source;

  // Each overload calls this before hashing, so an asset that is too large is refused without
  // reading it through.
  std::expected<void, BundleError> size_fits(std::uint64_t size) const {
    return check_entry_size(source.entry, size, spec.max_asset_bytes);
  }

  std::expected<Measured, BundleError> operator()(const std::filesystem::path& path) const {
    // A link is not followed: it is refused below, like a folder. O_NONBLOCK keeps a
    // FIFO's open from waiting for a writer; a regular file reads as without it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      // O_NOFOLLOW makes a link at the end of the path fail with ELOOP, which is reported as a
      // wrong kind of file, not as an I/O failure.
      if (errno == ELOOP) return std::unexpected(BundleError{errors::NotRegularFile{source.entry}});
      return std::unexpected(BundleError::io("opening a local asset", path, last_error()));
    }
    // The stream owns the descriptor from here on, so the error returns below close it.
    auto stream = std::make_unique<FileStream>(fd);
    struct stat info {};
    // Asks the open descriptor, not the path: type and size then belong to the very file that is
    // hashed, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
      return std::unexpected(BundleError::io("reading local asset metadata", path, last_error()));
    }
    if (!S_ISREG(info.st_mode)) {
      return std::unexpected(BundleError{errors::NotRegularFile{source.entry}});
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (auto fits = size_fits(size); !fits) return std::unexpected(std::move(fits.error()));
    auto digest = hash_stream(*stream, size, path.string());
    if (!digest) return std::unexpected(std::move(digest.error()));
    return Measured{size, std::move(*digest), std::move(stream)};
  }

  std::expected<Measured, BundleError> operator()(const std::vector<std::byte>& bytes) const {
    if (auto fits = size_fits(bytes.size()); !fits) return std::unexpected(std::move(fits.error()));
    return Measured{bytes.size(), sha256_hex(bytes), nullptr};
  }

  std::expected<Measured, BundleError> operator()(
      const std::unique_ptr<AssetStream>& stream) const {
    // The offset of the end is the size. The stream is left standing there when hash_stream gets
    // it.
    auto end = stream->seek(0, AssetStream::Whence::End);
    if (!end) {
      return std::unexpected(
          BundleError::io("measuring an asset stream", source.original_name, end.error()));
    }
    if (auto fits = size_fits(*end); !fits) return std::unexpected(std::move(fits.error()));
    auto digest = hash_stream(*stream, *end, source.original_name);
    if (!digest) return std::unexpected(std::move(digest.error()));
    return Measured{*end, std::move(*digest), nullptr};
  }
};

}  // namespace

std::expected<std::vector<PreparedAsset>, BundleError> prepare_assets(
    const BundleSpec& spec, std::vector<AssetSource> assets) {
  std::vector<PreparedAsset> prepared;
  prepared.reserve(assets.size());
  std::unordered_set<std::string> seen;
  for (AssetSource& source : assets) {
    if (auto ok =
            check_asset_declaration(spec, source.entry, source.original_name, source.media_type);
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // Compared in lower case: "a/Kick.wav" and "a/kick.wav" count as the same entry.
    if (!seen.insert(base::ascii_lower(source.entry)).second) {
      return std::unexpected(BundleError{errors::DuplicateEntry{source.entry}});
    }
    // Must come before the moves below, since Prepare reads the entry and original name for its
    // errors.
    auto measured = std::visit(Prepare{spec, source}, source.data);
    if (!measured) return std::unexpected(std::move(measured.error()));
    PreparedAsset asset{std::move(source.entry),      std::move(source.original_name),
                        std::move(source.media_type), measured->size,
                        std::move(measured->sha256),  {}};
    // A path is replaced by the stream already opened on it, so the content kept is the file that
    // was hashed.
    if (measured->file) {
      asset.content = std::move(measured->file);
    } else if (auto* stream = std::get_if<std::unique_ptr<AssetStream>>(&source.data)) {
      asset.content = std::move(*stream);
    } else {
      asset.content = std::move(std::get<std::vector<std::byte>>(source.data));
    }
    prepared.push_back(std::move(asset));
  }
  return prepared;
}

}  // namespace project::bundle
