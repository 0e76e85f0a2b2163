/*
 * Writes a project bundle as a ZIP archive: the manifest, the document, then the assets.
 * write_bundle encodes and checks everything in memory first, and write_bundle_archive then has
 * libzip write into a temporary file that the atomic writer puts in place of the target. The
 * archive's content moves during zip_close, when libzip pulls entry bytes through EntryFeed and
 * pushes archive bytes through ArchiveFile. Both callback structs share `failure`, which keeps the
 * first precise error, and `writing`, which names the entry opened last. libzip holds plain
 * pointers to them, so they must stay in place until the archive is closed or discarded.
 */
#include "project/bundle/bundle_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/atomic_file.h"
#include "project/bundle/digest.h"
#include "project/bundle/document_header.h"
#include "project/bundle/entry_rules.h"
#include "project/bundle/integrity.h"
#include "project/bundle/manifest.h"

namespace project::bundle {

namespace {

// libzip's flag 0 means level 9; the bundle format asks for deflate's default.
constexpr zip_uint32_t kDeflateLevel = 6;
// The upper 16 bits of a ZIP entry's external attributes hold the Unix mode. S_IFREG with 0600 is
// 0x8180, so the value is 0x81800000.
constexpr zip_uint32_t kRegularFile0600 = (S_IFREG | 0600u) << 16;

std::error_code errno_code(int e) {
  return {e, std::system_category()};
}

// Copies the text, because the string libzip returns belongs to the error, and callers finish that
// error right afterwards.
std::string zip_text(zip_error_t* error) {
  return zip_error_strerror(error);
}

BundleError zip_failure(std::string_view stage, std::string reason) {
  return {errors::Zip{std::string(stage), std::move(reason)}};
}

// The current UTC time in the ZIP date format; 1980-01-01 00:00 when the time
// cannot be expressed there.
struct DosTime {
  zip_uint16_t time = 0;
  // Year 0 (1980), month 1, day 1. Month and day count from 1, so an all-zero date would not be
  // valid.
  zip_uint16_t date = (1u << 5) | 1u;
};
DosTime dos_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // tm_year counts from 1900, so 80 is 1980 and 207 is 2107, the last year that fits the format's
  // seven year bits.
  if (::gmtime_r(&now, &utc) == nullptr || utc.tm_year < 80 || utc.tm_year > 207) return {};
  // Seconds are halved to fit five bits. 2024-03-05 14:30:10 gives time (14 << 11) | (30 << 5) | 5
  // = 29637 and date (44 << 9) | (3 << 5) | 5 = 22629.
  return {
      static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2)),
      static_cast<zip_uint16_t>(((utc.tm_year - 80) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday)};
}

// One entry's bytes as libzip pulls them while it writes the archive. Assets
// are checked against their declaration on the way; the first failure is kept
// for the writer, whose message beats libzip's generic one.
struct EntryFeed {
  // The views and pointers here are borrowed; what they refer to must outlive zip_close.
  std::string_view name;
  std::string_view text;           // a JSON entry
  PreparedAsset* asset = nullptr;  // or an asset
  std::optional<BundleError>* failure = nullptr;
  std::string_view* writing = nullptr;  // the entry the archive is writing now
  // Read position in `text` or in an asset held in memory. A streamed asset keeps its own position
  // and leaves this at 0.
  std::size_t offset = 0;
  // Running check of the asset's bytes, made anew at each open so that no state from an earlier
  // pass is left in it.
  std::optional<DeclaredCopy> copy;
  zip_error_t error{};  // what libzip asks for through ZIP_SOURCE_ERROR

  // libzip learns only that a read failed. The detailed error goes to `failure`, unless an earlier
  // one is already there.
  zip_int64_t fail(BundleError e, zip_error_t* error) {
    if (!failure->has_value()) *failure = std::move(e);
    zip_error_set(error, ZIP_ER_READ, 0);
    return -1;
  }

  // Returns the number of bytes placed in `data`, 0 at the end of the entry and -1 on failure, as
  // libzip expects of a read.
  zip_int64_t read(void* data, zip_uint64_t length, zip_error_t* error) {
    auto* out = static_cast<std::byte*>(data);
    // A short count is allowed: libzip keeps asking until it gets 0. The cap therefore bounds the
    // piece size whatever length libzip asks for.
    const std::size_t want =
        static_cast<std::size_t>(std::min<zip_uint64_t>(length, kCopyPieceBytes));
    // JSON entries come from memory and have no declaration to check, so they skip DeclaredCopy.
    if (asset == nullptr) {
      const std::size_t n = std::min(want, text.size() - offset);
      std::memcpy(out, text.data() + offset, n);
      offset += n;
      return static_cast<zip_int64_t>(n);
    }
    std::size_t n = 0;
    if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset->content)) {
      n = std::min(want, bytes->size() - offset);
      std::memcpy(out, bytes->data() + offset, n);
      offset += n;
    } else {
      // The stream advances by itself, so the next call carries on where this one stopped.
      auto got = std::get<std::unique_ptr<AssetStream>>(asset->content)->read(std::span(out, want));
      if (!got) {
        return fail(BundleError::io("reading a declared asset", asset->original_name, got.error()),
                    error);
      }
      n = *got;
    }
    // No bytes means the asset has ended, for memory and stream alike. Only now can finish() judge
    // the asset as a whole, and its refusal turns the normal end into a read error that fails
    // zip_close.
    if (n == 0) {
      if (auto done = copy->finish(); !done) return fail(std::move(done.error()), error);
      return 0;
    }
    // Each piece is checked before its count is returned, so libzip never receives a piece that
    // take() refused.
    if (auto taken = copy->take(std::span<const std::byte>(out, n)); !taken) {
      return fail(std::move(taken.error()), error);
    }
    return static_cast<zip_int64_t>(n);
  }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<EntryFeed*>(user);
    switch (cmd) {
      // Recording the name here lets ArchiveFile::fail_write tell which entry was under way when
      // the disk write failed.
      case ZIP_SOURCE_OPEN:
        *self->writing = self->name;
        self->offset = 0;
        if (self->asset != nullptr) {
          self->copy.emplace(*self->asset);
          if (auto* stream = std::get_if<std::unique_ptr<AssetStream>>(&self->asset->content)) {
            // The stream may stand anywhere after earlier reads; the check and the archive both
            // need the asset from its first byte.
            if (auto at = (*stream)->seek(0, AssetStream::Whence::Start); !at) {
              self->fail(BundleError::io("rewinding a local asset", self->asset->original_name,
                                         at.error()),
                         &self->error);
              return -1;
            }
          }
        }
        return 0;
      case ZIP_SOURCE_READ:
        return self->read(data, length, &self->error);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        // A known size keeps libzip from adding a 64-bit size field.
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        // For an asset this is the declared size, given before any byte has been read.
        st->size = self->asset != nullptr ? self->asset->size_bytes : self->text.size();
        return sizeof(zip_stat_t);
      }
      // libzip asks for this after a -1, so each failing path that returns -1 sets `error` first.
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, length);
      // Nothing to release: the feed belongs to the function that created the source.
      case ZIP_SOURCE_FREE:
        return 0;
      // Announces plain sequential reading without seeking, so libzip has to reopen the source to
      // read it again.
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// The archive's own output: the temporary file, written in place (no second
// temporary of libzip's).
struct ArchiveFile {
  // Borrowed: write_bundle_archive opens and closes it, and the callback never does.
  int fd = -1;
  std::optional<BundleError>* failure = nullptr;
  std::string_view* writing = nullptr;
  // Used just to tell asset names from the two JSON entries when a failure is worded.
  const std::vector<PreparedAsset>* assets = nullptr;
  zip_error_t error{};

  // Takes errno as an argument so that later calls cannot change it. The message names the entry
  // opened last, which still holds while libzip writes the central directory after the final
  // entry. Before any entry is opened the name is empty and the wording for a bundle entry is
  // used.
  zip_int64_t fail_write(int e) {
    if (!failure->has_value()) {
      const std::string_view entry = *writing;
      const bool is_asset = std::any_of(assets->begin(), assets->end(),
                                        [&](const PreparedAsset& a) { return a.entry == entry; });
      *failure =
          BundleError::io(is_asset ? "writing a declared asset" : "writing a project bundle entry",
                          std::filesystem::path(entry), errno_code(e));
    }
    zip_error_set(&error, ZIP_ER_WRITE, e);
    return -1;
  }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<ArchiveFile*>(user);
    switch (cmd) {
      case ZIP_SOURCE_STAT: {
        // An empty file: the archive starts new.
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = 0;
        return sizeof(zip_stat_t);
      }
      // These steps need no work: the descriptor stays open throughout, and committing or dropping
      // the file is the atomic writer's job.
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:  // the writer drops the whole temporary
      case ZIP_SOURCE_FREE:
        return 0;
      // There is no old content to read, which agrees with the size of 0 reported by STAT.
      case ZIP_SOURCE_READ:
        return 0;
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
        return 0;
      // libzip takes a short count as a failure, so the loop goes on until all is written. If
      // write() takes 4 of 10 bytes, the next round starts 4 further on with 6 left.
      case ZIP_SOURCE_WRITE: {
        const auto* p = static_cast<const char*>(data);
        zip_uint64_t left = length;
        while (left > 0) {
          const ssize_t n = ::write(self->fd, p, left);
          if (n < 0) {
            // A signal came before anything was written; the same range is tried again.
            if (errno == EINTR) continue;
            return self->fail_write(errno);
          }
          p += n;
          left -= static_cast<zip_uint64_t>(n);
        }
        return static_cast<zip_int64_t>(length);
      }
      // libzip goes back to an entry's local header once its data is written and the CRC and sizes
      // are known, so the output must be seekable.
      case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self->error);
        // The macro has already set the error when the argument block is too small.
        if (args == nullptr) return -1;
        if (::lseek(self->fd, static_cast<off_t>(args->offset), args->whence) < 0) {
          return self->fail_write(errno);
        }
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::lseek(self->fd, 0, SEEK_CUR);
        if (at < 0) return self->fail_write(errno);
        return at;
      }
      case ZIP_SOURCE_REMOVE:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, length);
      // This set also includes the reading and seeking commands, which is why they are answered
      // above although nothing is read back.
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      default:
        zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// Adds one entry with the bundle's attributes; false with `failure` set.
bool add_entry(zip_t* archive, EntryFeed& feed, EntryCompression method, std::string_view stage,
               const DosTime& when, std::optional<BundleError>& failure) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&EntryFeed::callback, &feed, &error);
  if (source == nullptr) {
    failure = zip_failure(stage, zip_text(&error));
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  // A string_view need not end in a NUL, which zip_file_add requires.
  const std::string name(feed.name);
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add takes ownership of the source only when it succeeds; after a failure it must be
    // freed here.
    zip_source_free(source);
    failure = zip_failure(stage, zip_error_strerror(zip_get_error(archive)));
    return false;
  }
  const auto i = static_cast<zip_uint64_t>(index);
  // These calls only record settings; compression runs later, in zip_close. If one fails the entry
  // is already in the archive, so the caller has to discard the whole archive.
  const bool ok =
      zip_set_file_compression(archive, i,
                               method == EntryCompression::Deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               method == EntryCompression::Deflated ? kDeflateLevel : 0) == 0 &&
      zip_file_set_dostime(archive, i, when.time, when.date, 0) == 0 &&
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile0600) == 0;
  if (!ok) failure = zip_failure(stage, zip_error_strerror(zip_get_error(archive)));
  return ok;
}

// The target may be replaced only when it is missing or a writable file.
std::optional<std::error_code> target_refusal(const std::filesystem::path& target) {
  // stat() follows symbolic links, so a link is judged by the file it points to.
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    // A missing target is the normal case for a new bundle. Other errors, such as a directory that
    // may not be searched, are a refusal.
    if (errno == ENOENT) return std::nullopt;
    return errno_code(errno);
  }
  if (S_ISDIR(info.st_mode)) return errno_code(EISDIR);
  // No write bit at all: a read-only file (a root process could still write it).
  if ((info.st_mode & 0222) == 0) return errno_code(EACCES);
  return std::nullopt;
}

std::expected<void, BundleError> write_bundle_archive(
    const std::filesystem::path& target, bool write_through_links, std::string_view manifest,
    EntryCompression manifest_method, std::string_view document, EntryCompression document_method,
    std::vector<PreparedAsset>& assets) {
  // Checked before any work is done, and once more just before publishing.
  if (auto refused = target_refusal(target)) {
    return std::unexpected(BundleError::io("preparing a project bundle", target, *refused));
  }
  // Declared outside `produce` because it is read after the atomic writer returns.
  std::optional<BundleError> failure;
  std::string_view writing;
  // Taken once, so all entries carry the same time.
  const DosTime when = dos_time_now();
  // The strings returned here only tell the atomic writer to give up. The real cause is left in
  // `failure`.
  auto produce = [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
    // Without O_CREAT the file must already exist: the atomic writer creates it first. Errors name
    // the target, the path the caller knows, and not the temporary.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      failure = BundleError::io("preparing a project bundle", target, errno_code(errno));
      return std::unexpected("open");
    }
    ArchiveFile file{fd, &failure, &writing, &assets, {}};
    zip_error_init(&file.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    if (zip_source_t* out = zip_source_function_create(&ArchiveFile::callback, &file, &error)) {
      // On success the archive owns `out`; on failure ownership stays here, hence the free below.
      archive = zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &error);
      if (archive == nullptr) zip_source_free(out);
    }
    if (archive == nullptr) {
      failure = zip_failure("starting a project bundle entry", zip_text(&error));
    }
    zip_error_fini(&error);
    std::vector<EntryFeed> feeds;
    // libzip keeps the address of each feed, so the vector must not reallocate while it is filled.
    // Three assets need room for five feeds.
    feeds.reserve(assets.size() + 2);
    // The order matters: the loop below takes index 0 as the manifest, index 1 as the document and
    // the rest as assets.
    feeds.push_back({kManifestEntry, manifest, nullptr, &failure, &writing});
    feeds.push_back({kDocumentEntry, document, nullptr, &failure, &writing});
    for (PreparedAsset& a : assets) feeds.push_back({a.entry, {}, &a, &failure, &writing});
    bool ok = archive != nullptr;
    for (std::size_t i = 0; ok && i < feeds.size(); ++i) {
      // Assets are stored as they are; only the two JSON entries may be deflated.
      const EntryCompression method = i == 0   ? manifest_method
                                      : i == 1 ? document_method
                                               : EntryCompression::Stored;
      ok = add_entry(archive, feeds[i], method,
                     i < 2 ? "starting a project bundle entry" : "starting an asset entry", when,
                     failure);
    }
    if (ok) {
      // The feeds are read and the archive is written inside this call. On success it also frees
      // the archive, but on failure the handle stays valid and must be discarded.
      if (zip_close(archive) != 0) {
        // A callback may already have left a more precise error, which must not be overwritten.
        if (!failure)
          failure = zip_failure("finishing the project bundle",
                                zip_error_strerror(zip_get_error(archive)));
        zip_discard(archive);
        ok = false;
      }
    } else if (archive != nullptr) {
      zip_discard(archive);
    }
    zip_error_fini(&file.error);
    // close() runs on every path past the open. Its error can be a delayed write error, so it
    // fails the bundle, but only when nothing failed before it.
    if (::close(fd) != 0 && ok) {
      failure = BundleError::io("publishing the project bundle", target, errno_code(errno));
      ok = false;
    }
    if (ok) {
      // The target may have become a directory or read-only while the archive was being written.
      if (auto refused = target_refusal(target)) {
        failure = BundleError::io("publishing the project bundle", target, *refused);
        ok = false;
      }
    }
    if (!ok) return std::unexpected("failed");
    return {};
  };
  base::AtomicWriteOptions options;
  options.temporary_prefix = ".output-";
  options.temporary_suffix = ".part";
  options.write_through_links = write_through_links;
  auto written = base::write_file_atomically_at(target, produce, options);
  if (written) return {};
  // A failure kept by `produce` comes first. Without one, the error arose in the atomic writer
  // itself, and its stage decides between the two wordings.
  if (failure) return std::unexpected(std::move(*failure));
  const auto& e = written.error();
  const bool preparing = e.stage == base::AtomicWriteError::Stage::CreateTemporary;
  return std::unexpected(
      BundleError::io(preparing ? "preparing a project bundle" : "publishing the project bundle",
                      target, errno_code(e.os_error)));
}

}  // namespace

// Finds the compressed size by really deflating the entry into an archive in memory. An entry that
// shrinks by more than `ratio` is stored instead, so that it keeps within the limit.
std::expected<EntryCompression, BundleError> choose_entry_compression(std::string_view entry,
                                                                      std::string_view bytes,
                                                                      std::uint64_t ratio) {
  // Deflate output has at least one byte, so an entry this small cannot exceed the ratio. With a
  // ratio of 100, 80 bytes squeezed into 1 byte would still pass.
  if (bytes.size() <= ratio) return EntryCompression::Deflated;
  constexpr std::string_view kMeasuring = "measuring compressed entry size";
  zip_error_t error;
  zip_error_init(&error);
  // An empty buffer that libzip grows as the archive is written into it.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (archive == nullptr) {
    if (buffer != nullptr) zip_source_free(buffer);
    BundleError e = zip_failure(kMeasuring, zip_text(&error));
    zip_error_fini(&error);
    return std::unexpected(std::move(e));
  }
  zip_error_fini(&error);
  zip_source_keep(buffer);  // the buffer outlives the archive written into it
  std::optional<BundleError> failure;
  std::string_view writing;
  EntryFeed feed{entry, bytes, nullptr, &failure, &writing};
  const bool added =
      add_entry(archive, feed, EntryCompression::Deflated, kMeasuring, dos_time_now(), failure);
  // Short-circuiting matters: an archive whose entry could not be added is never closed, only
  // discarded.
  if (!added || zip_close(archive) != 0) {
    if (!failure) failure = zip_failure(kMeasuring, zip_error_strerror(zip_get_error(archive)));
    zip_discard(archive);
    // Gives back the reference taken by zip_source_keep; zip_discard has released the archive's
    // own.
    zip_source_free(buffer);
    return std::unexpected(std::move(*failure));
  }
  zip_error_init(&error);
  // Reopening the finished archive is how the compressed size is read. On success `check` takes
  // over the remaining reference to the buffer; on failure it must be freed here.
  zip_t* check = zip_open_from_source(buffer, ZIP_RDONLY, &error);
  zip_stat_t st;
  zip_stat_init(&st);
  if (check == nullptr || zip_stat_index(check, 0, 0, &st) != 0 ||
      (st.valid & ZIP_STAT_COMP_SIZE) == 0) {
    BundleError e =
        zip_failure("verifying compressed entry ratio",
                    check != nullptr ? zip_error_strerror(zip_get_error(check)) : zip_text(&error));
    if (check != nullptr) {
      zip_discard(check);
    } else {
      zip_source_free(buffer);
    }
    zip_error_fini(&error);
    return std::unexpected(std::move(e));
  }
  zip_discard(check);  // frees the buffer with it
  zip_error_fini(&error);
  // A refusal is no error here, it only selects Stored. At a ratio of 100, 1,000,000 bytes
  // deflated to 20,000 stay Deflated (2,000,000 allowed), while 1,000 compressed bytes allow just
  // 100,000 and give Stored.
  if (check_compression_ratio(entry, bytes.size(), st.comp_size, ratio)) {
    return EntryCompression::Deflated;
  }
  return EntryCompression::Stored;
}

// Returns the resolved path that was written. The archive is started only after all limits have
// been checked, so an oversized bundle fails before its temporary file is created.
std::expected<std::filesystem::path, BundleError> write_bundle(const BundleSpec& spec,
                                                               const std::filesystem::path& target,
                                                               const DocumentEncoder& encode,
                                                               std::vector<AssetSource> assets) {
  if (auto valid = spec.validate(); !valid) return std::unexpected(std::move(valid.error()));
  auto resolved = resolve_bundle_target(spec, target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto document = encode();
  if (!document) {
    return std::unexpected(
        BundleError::json("serializing the project document", std::move(document.error())));
  }
  // Checked before the document is parsed, so an oversized one is not parsed at all.
  if (auto fits = check_entry_size(kDocumentEntry, document->size(), spec.max_document_bytes);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  // Reads the encoder's output back in strict mode: its product must match the spec and its schema
  // version must be the current one.
  auto header = read_document_header(spec, *document, true);
  if (!header) return std::unexpected(std::move(header.error()));
  auto prepared = prepare_assets(spec, std::move(assets));
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // Sorting makes the order in the manifest and the archive the same, whatever order the caller
  // passed.
  std::stable_sort(
      prepared->begin(), prepared->end(),
      [](const PreparedAsset& a, const PreparedAsset& b) { return a.entry < b.entry; });
  // The manifest and the document count too: 98 assets make 100 entries.
  const std::uint64_t entries = prepared->size() + 2;
  if (entries > spec.max_entries) {
    return std::unexpected(BundleError{errors::TooManyEntries{entries, spec.max_entries}});
  }
  BundleManifest manifest;
  manifest.product = spec.product;
  manifest.documentSchemaVersion = header->schema_version;
  // Size and digest are taken from the same string that is later written as the entry.
  manifest.document = {std::string(kDocumentEntry), document->size(), sha256_hex(*document)};
  std::vector<std::uint64_t> sizes;
  for (const PreparedAsset& a : *prepared) {
    manifest.assets.push_back({a.entry, a.original_name, a.media_type, a.size_bytes, a.sha256});
    sizes.push_back(a.size_bytes);
  }
  auto manifest_text = encode_bundle_manifest(manifest);
  if (!manifest_text) {
    return std::unexpected(
        BundleError::json("serializing the bundle manifest", std::move(manifest_text.error())));
  }
  // The manifest's size is known only now, after all assets have been listed in it.
  if (auto fits = check_entry_size(kManifestEntry, manifest_text->size(), spec.max_manifest_bytes);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  if (auto total = check_bundle_size(spec, manifest_text->size(), document->size(), sizes);
      !total) {
    return std::unexpected(std::move(total.error()));
  }
  auto manifest_method =
      choose_entry_compression(kManifestEntry, *manifest_text, spec.max_compression_ratio);
  if (!manifest_method) return std::unexpected(std::move(manifest_method.error()));
  auto document_method =
      choose_entry_compression(kDocumentEntry, *document, spec.max_compression_ratio);
  if (!document_method) return std::unexpected(std::move(document_method.error()));
  if (auto written = write_bundle_archive(*resolved, spec.write_through_links, *manifest_text,
                                          *manifest_method, *document, *document_method, *prepared);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  return *resolved;
}

}  // namespace project::bundle
