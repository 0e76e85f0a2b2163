/*
 * Reads a project bundle, a ZIP archive of a manifest, a document and stored assets, and refuses
 * it at the first rule it breaks. read_bundle opens the file, inspects the ZIP directory, decodes
 * and checks the manifest, matches the two, and only then reads and verifies the document. Later
 * steps rely on what earlier ones established, so the order matters. Asset contents are not read
 * there: read_bundle_asset opens the file again and passes one asset to a sink. In both,
 * OpenBundle owns the libzip archive.
 */
#include "project/bundle/bundle_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "base/read_file.h"
#include "project/bundle/digest.h"
#include "project/bundle/entry_rules.h"

namespace project::bundle {

namespace {

// libzip's error codes as error codes, with libzip's own texts.
class ZipCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "libzip"; }
  std::string message(int code) const override {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text belongs to the zip_error_t, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
  }
};
// Error categories are compared by address, so every libzip code has to use this one object.
const ZipCategory& zip_category() {
  static const ZipCategory category;
  return category;
}

std::string zip_code_text(int code) {
  return zip_category().message(code);
}

BundleError zip_failure(std::string_view stage, std::string reason) {
  return {errors::Zip{std::string(stage), std::move(reason)}};
}

// One open entry of the archive as a stream; its errors are libzip's.
class EntryStream final : public AssetStream {
 public:
  // Takes over the entry and closes it at the end. It has to go before its archive does:
  // read_bundle_asset declares the stream after the bundle, so it is destroyed first.
  explicit EntryStream(zip_file_t* file) : file_(file) {}
  ~EntryStream() override { zip_fclose(file_); }
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;
  std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer) override {
    // 0 marks the end of the entry; a negative count is a failure, which in libzip includes a
    // wrong CRC.
    const zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
    if (n < 0) {
      return std::unexpected(
          std::error_code(zip_error_code_zip(zip_file_get_error(file_)), zip_category()));
    }
    return static_cast<std::size_t>(n);
  }
  // Always fails: an entry can only be read forward, once, so code given this stream must not
  // depend on seeking.
  std::expected<std::uint64_t, std::error_code> seek(std::int64_t, Whence) override {
    return std::unexpected(std::error_code(ZIP_ER_OPNOTSUPP, zip_category()));
  }

 private:
  zip_file_t* file_;
};

// The file type bits of a Unix mode without the one that marks a regular file. A regular 0100644
// gives 0, while a folder 0040755 gives 0040000 and a link 0120777 gives 0020000, so anything but
// 0 is a special file. A mode without type bits passes as well.
constexpr std::uint16_t kFileTypeBits = 0070000;
constexpr std::uint32_t kDosDirectory = 0x10;

}  // namespace

// The functions below get the libzip handle through this, as OpenBundle stores it as a void
// pointer.
struct ArchiveAccess {
  static zip_t* of(OpenBundle& b) { return static_cast<zip_t*>(b.archive_); }
};

// Takes ownership of the archive. The length is the size of the whole file, which inspect_archive
// uses as a bound for each entry.
OpenBundle::OpenBundle(void* archive, std::uint64_t length, std::filesystem::path path)
    : archive_(archive), length_(length), path_(std::move(path)) {}
OpenBundle::OpenBundle(OpenBundle&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      length_(other.length_),
      path_(std::move(other.path_)) {}
OpenBundle& OpenBundle::operator=(OpenBundle&& other) noexcept {
  // Without this test, moving a bundle onto itself would discard the archive it goes on holding.
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(static_cast<zip_t*>(archive_));
    archive_ = std::exchange(other.archive_, nullptr);
    length_ = other.length_;
    path_ = std::move(other.path_);
  }
  return *this;
}
OpenBundle::~OpenBundle() {
  // Closes the archive without writing anything back; null after a move.
  if (archive_ != nullptr) zip_discard(static_cast<zip_t*>(archive_));
}

std::expected<OpenBundle, BundleError> open_bundle(const std::filesystem::path& path) {
  // A FIFO or device named as a project would block the open or feed the ZIP
  // reader without end: only a regular file is opened, and the open never waits.
  auto opened = base::open_regular_file(path);
  if (!opened) {
    const base::ReadFileError& e = opened.error();
    if (e.kind == base::ReadFileError::Kind::NotRegular) {
      return std::unexpected(BundleError{
          errors::Io{"opening the project bundle", path,
                     std::make_error_code(std::errc::invalid_argument), "not a regular file"}});
    }
    return std::unexpected(BundleError::io("opening the project bundle", path,
                                           std::error_code(e.os_error, std::system_category())));
  }
  // Without ZIP_CHECKCONS: the size checks here name what is wrong.
  int error = 0;
  // On failure the descriptor stays with `opened`, so release() may only follow once this has
  // succeeded.
  zip_t* archive = zip_fdopen(opened->fd.get(), ZIP_RDONLY, &error);
  if (archive == nullptr)
    return std::unexpected(zip_failure("opening the project bundle", zip_code_text(error)));
  opened->fd.release();  // the archive owns it now
  return OpenBundle(archive, opened->size, path);
}

// One pass over the ZIP directory that decompresses nothing. It applies the spec's limits to what
// the directory claims and returns the entries by exact name; whether the claims hold is found out
// when an entry is read.
std::expected<EntryInventory, BundleError> inspect_archive(OpenBundle& bundle,
                                                           const BundleSpec& spec) {
  zip_t* archive = ArchiveAccess::of(bundle);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Comes before the loop, so the work below is bounded by max_entries.
  if (count < 0 || static_cast<std::uint64_t>(count) > spec.max_entries) {
    return std::unexpected(
        BundleError{errors::TooManyEntries{static_cast<std::uint64_t>(count), spec.max_entries}});
  }
  EntryInventory inventory;
  std::unordered_set<std::string> folded;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // ZIP_FL_ENC_RAW gives the name's bytes as stored, without conversion. The later lookups by
    // name use the same flag, so both sides compare the same bytes.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr ||
        zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
      return std::unexpected(
          zip_failure("reading a ZIP directory entry", zip_error_strerror(zip_get_error(archive))));
    }
    const std::string name = st.name;
    if (auto safe = check_entry_path(name, spec.max_entry_path_bytes); !safe) {
      return std::unexpected(std::move(safe.error()));
    }
    // An entry made on Unix carries its mode in the upper 16 bits: 0x81A40000 shifted by 16 is
    // 0100644, a regular file.
    const bool unix_special = opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kFileTypeBits) != 0;
    const bool dos_directory = opsys == ZIP_OPSYS_DOS && (attributes & kDosDirectory) != 0;
    // A closing slash is how ZIP names a folder. The attributes catch folders without one, as well
    // as links and devices.
    if (name.ends_with('/') || name.ends_with('\\') || unix_special || dos_directory) {
      return std::unexpected(BundleError{errors::NotRegularFile{name}});
    }
    // Names that differ only in case are refused as duplicates, although the inventory keeps the
    // exact spelling.
    if (!folded.insert(base::ascii_lower(name)).second) {
      return std::unexpected(BundleError{errors::DuplicateEntry{name}});
    }
    // Exact spelling decides: any name other than the two reserved ones gets the asset limit.
    const std::uint64_t limit = name == kManifestEntry   ? spec.max_manifest_bytes
                                : name == kDocumentEntry ? spec.max_document_bytes
                                                         : spec.max_asset_bytes;
    if (auto fits = check_entry_size(name, st.size, limit); !fits) {
      return std::unexpected(std::move(fits.error()));
    }
    // An entry cannot take up more bytes than the whole file holds. The error gives the file's
    // length as the actual size.
    if (st.comp_size > bundle.file_length()) {
      return std::unexpected(
          BundleError{errors::SizeMismatch{name, bundle.file_length(), st.comp_size}});
    }
    // A sum that wrapped round would come out small and slip past the total limit just below.
    if (__builtin_add_overflow(total, st.size, &total)) {
      return std::unexpected(BundleError{errors::SizeOverflow{}});
    }
    if (total > spec.max_total_bytes) {
      return std::unexpected(BundleError{errors::BundleTooLarge{total, spec.max_total_bytes}});
    }
    EntryCompression method = EntryCompression::Stored;
    if (st.comp_method == ZIP_CM_DEFLATE) {
      // Only the manifest and the document may be deflated, so these two are also the only ones
      // whose ratio needs checking.
      if (name != kManifestEntry && name != kDocumentEntry) {
        return std::unexpected(BundleError{errors::CompressedAsset{name}});
      }
      if (auto ratio =
              check_compression_ratio(name, st.size, st.comp_size, spec.max_compression_ratio);
          !ratio) {
        return std::unexpected(std::move(ratio.error()));
      }
      method = EntryCompression::Deflated;
    } else if (st.comp_method != ZIP_CM_STORE) {
      return std::unexpected(BundleError{errors::UnsupportedCompression{name}});
    }
    inventory.emplace(name, InventoryEntry{st.size, st.comp_size, method});
  }
  return inventory;
}

// Reads one entry whole into memory. The size the directory claims is checked against the limit
// first, and the bytes that arrive must then match that size exactly.
std::expected<std::string, BundleError> read_bundle_entry(OpenBundle& bundle, std::string_view name,
                                                          std::uint64_t limit) {
  zip_t* archive = ArchiveAccess::of(bundle);
  const std::string exact(name);
  const zip_int64_t index = zip_name_locate(archive, exact.c_str(), ZIP_FL_ENC_RAW);
  zip_stat_t st;
  zip_stat_init(&st);
  // A name that is not found and a directory record that cannot be read are both reported as a
  // missing entry.
  if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    return std::unexpected(BundleError{errors::MissingEntry{exact}});
  }
  if (auto fits = check_entry_size(exact, st.size, limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  auto read_error = [&](int code) {
    return BundleError::io("reading a project bundle entry", bundle.path(),
                           std::error_code(code, zip_category()));
  };
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    return std::unexpected(read_error(zip_error_code_zip(zip_get_error(archive))));
  }
  EntryStream stream(file);
  std::string bytes;
  // Reserves one piece at most, so a large claimed size takes memory only as the bytes really
  // arrive.
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, kCopyPieceBytes)));
  std::vector<std::byte> piece(kCopyPieceBytes);
  // One byte beyond the directory's size shows an entry longer than it claims.
  const std::uint64_t most = st.size + 1;
  // With a claimed size of 5, up to 6 bytes are asked for. An honest entry gives 5 and then 0,
  // which ends the loop; a longer one gives a sixth byte, and the check below reports 6 against 5.
  while (bytes.size() < most) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), most - bytes.size()));
    auto got = stream.read(std::span(piece.data(), want));
    if (!got) return std::unexpected(read_error(got.error().value()));
    if (*got == 0) break;
    bytes.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
  // Catches both directions, as an entry that ends early leaves fewer bytes than claimed.
  if (bytes.size() != st.size) {
    return std::unexpected(BundleError{errors::SizeMismatch{exact, bytes.size(), st.size}});
  }
  return bytes;
}

// Holds the manifest against the spec alone, without looking at the archive; reconcile_entries
// does that next. The format version comes first, so a bundle of another format is reported as
// such and not by some field that differs.
std::expected<void, BundleError> check_manifest(const BundleSpec& spec,
                                                const BundleManifest& manifest) {
  if (manifest.bundleVersion != kBundleVersion) {
    return std::unexpected(
        BundleError{errors::UnsupportedBundleVersion{manifest.bundleVersion, kBundleVersion}});
  }
  if (manifest.product != spec.product) {
    return std::unexpected(BundleError{errors::ProductMismatch{manifest.product, spec.product}});
  }
  // Both ends are allowed: with a minimum of 2 and a current version of 4, versions 2, 3 and 4
  // pass.
  if (manifest.documentSchemaVersion < spec.min_schema_version ||
      manifest.documentSchemaVersion > spec.schema_version) {
    return std::unexpected(BundleError{errors::UnsupportedSchema{
        manifest.documentSchemaVersion, spec.min_schema_version, spec.schema_version}});
  }
  // The document's place is fixed, so a manifest that points elsewhere is treated as lacking it.
  if (manifest.document.entry != kDocumentEntry) {
    return std::unexpected(BundleError{errors::MissingEntry{std::string(kDocumentEntry)}});
  }
  if (auto r =
          check_entry_size(kDocumentEntry, manifest.document.sizeBytes, spec.max_document_bytes);
      !r) {
    return r;
  }
  if (auto r = check_digest_text(kDocumentEntry, manifest.document.sha256); !r) return r;
  // The manifest and the document count too: a max_entries of 10 leaves room for 8 assets.
  const std::uint64_t entries = manifest.assets.size() + 2;
  if (entries > spec.max_entries) {
    return std::unexpected(BundleError{errors::TooManyEntries{entries, spec.max_entries}});
  }
  std::unordered_set<std::string> folded;
  for (const AssetManifest& a : manifest.assets) {
    if (auto r = check_entry_path(a.entry, spec.max_entry_path_bytes); !r) return r;
    // An asset under a reserved name would claim the manifest's or the document's own entry.
    if (is_reserved_entry(a.entry)) {
      return std::unexpected(BundleError{errors::ReservedEntry{a.entry}});
    }
    if (!folded.insert(base::ascii_lower(a.entry)).second) {
      return std::unexpected(BundleError{errors::DuplicateEntry{a.entry}});
    }
    if (auto r = check_original_name(a.originalName, spec.max_original_name_bytes); !r) return r;
    if (auto r = check_media_type(a.entry, a.mediaType); !r) return r;
    if (auto r = check_entry_size(a.entry, a.sizeBytes, spec.max_asset_bytes); !r) return r;
    if (auto r = check_digest_text(a.entry, a.sha256); !r) return r;
  }
  return {};
}

// Matches manifest and ZIP directory both ways: what is declared must exist with the declared
// size, and what exists must be declared.
std::expected<void, BundleError> reconcile_entries(const EntryInventory& inventory,
                                                   const BundleManifest& manifest) {
  std::set<std::string, std::less<>> referenced{std::string(kManifestEntry),
                                                std::string(kDocumentEntry)};
  for (const AssetManifest& a : manifest.assets) {
    referenced.insert(a.entry);
    // Looked up by exact spelling, so an entry that differs only in case counts as missing.
    const auto found = inventory.find(a.entry);
    if (found == inventory.end())
      return std::unexpected(BundleError{errors::MissingEntry{a.entry}});
    if (found->second.size != a.sizeBytes) {
      return std::unexpected(
          BundleError{errors::SizeMismatch{a.entry, found->second.size, a.sizeBytes}});
    }
    // A stored entry has two equal sizes; if they differ, the directory contradicts itself and the
    // asset is refused.
    if (found->second.method != EntryCompression::Stored ||
        found->second.compressed_size != found->second.size) {
      return std::unexpected(BundleError{errors::CompressedAsset{a.entry}});
    }
  }
  const auto document = inventory.find(kDocumentEntry);
  // An absent document counts as 0 bytes. If the manifest declares 120, the error is a mismatch of
  // 0 against 120; if it declares 0, the loop below reports the entry as missing.
  const std::uint64_t held = document != inventory.end() ? document->second.size : 0;
  if (held != manifest.document.sizeBytes) {
    return std::unexpected(BundleError{
        errors::SizeMismatch{std::string(kDocumentEntry), held, manifest.document.sizeBytes}});
  }
  // The assets were found above, so this matters for the manifest and the document.
  for (const std::string& name : referenced) {
    if (!inventory.contains(name)) return std::unexpected(BundleError{errors::MissingEntry{name}});
  }
  for (const auto& [name, entry] : inventory) {
    if (!referenced.contains(name)) {
      return std::unexpected(BundleError{errors::UnreferencedEntry{name}});
    }
  }
  return {};
}

std::expected<void, BundleError> verify_entry_digest(std::string_view name, std::string_view bytes,
                                                     std::string_view declared) {
  // A malformed digest is reported as invalid, not as a failed verification.
  if (auto r = check_digest_text(name, declared); !r) return r;
  if (!digest_text_matches(sha256_hex(bytes), declared)) {
    return std::unexpected(BundleError{errors::DigestMismatch{std::string(name)}});
  }
  return {};
}

std::expected<ReadBundle, BundleError> read_bundle(const BundleSpec& spec,
                                                   const std::filesystem::path& path) {
  // The limits used by every later step come from the spec, so it is validated before the file is
  // opened.
  if (auto valid = spec.validate(); !valid) return std::unexpected(std::move(valid.error()));
  auto bundle = open_bundle(path);
  if (!bundle) return std::unexpected(std::move(bundle.error()));
  auto inventory = inspect_archive(*bundle, spec);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  auto manifest_bytes = read_bundle_entry(*bundle, kManifestEntry, spec.max_manifest_bytes);
  if (!manifest_bytes) return std::unexpected(std::move(manifest_bytes.error()));
  auto manifest = decode_bundle_manifest(*manifest_bytes);
  if (!manifest) {
    return std::unexpected(
        BundleError::json("deserializing the bundle manifest", std::move(manifest.error())));
  }
  if (auto r = check_manifest(spec, *manifest); !r) return std::unexpected(std::move(r.error()));
  if (auto r = reconcile_entries(*inventory, *manifest); !r) {
    return std::unexpected(std::move(r.error()));
  }
  auto document = read_bundle_entry(*bundle, kDocumentEntry, spec.max_document_bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  if (document->size() != manifest->document.sizeBytes) {
    return std::unexpected(BundleError{errors::SizeMismatch{
        std::string(kDocumentEntry), document->size(), manifest->document.sizeBytes}});
  }
  // The document is parsed only once its bytes match the manifest's digest.
  if (auto r = verify_entry_digest(kDocumentEntry, *document, manifest->document.sha256); !r) {
    return std::unexpected(std::move(r.error()));
  }
  auto header = read_document_header(spec, *document, false);
  if (!header) return std::unexpected(std::move(header.error()));
  // check_manifest tested only the version the manifest states. Since the document must state the
  // same one, its version is within the supported range too.
  if (header->schema_version != manifest->documentSchemaVersion) {
    return std::unexpected(BundleError{errors::InvalidDocument{
        "schema version " + std::to_string(header->schema_version) +
        " does not match manifest version " + std::to_string(manifest->documentSchemaVersion)}});
  }
  return ReadBundle{std::move(*manifest), std::move(*document), std::move(*header)};
}

// Works from a manifest read earlier, which decides what is declared; the one now in the file is
// not decoded again.
std::expected<void, BundleError> read_bundle_asset(const BundleSpec& spec,
                                                   const std::filesystem::path& path,
                                                   const BundleManifest& manifest,
                                                   std::string_view entry, const EntrySink& sink) {
  // Points into the caller's manifest, at the first asset whose entry matches exactly. An
  // undeclared name is refused before the file is opened.
  const AssetManifest* declared = nullptr;
  for (const AssetManifest& a : manifest.assets) {
    if (a.entry == entry) declared = &a;
    if (declared != nullptr) break;
  }
  if (declared == nullptr) {
    return std::unexpected(BundleError{errors::UndeclaredAsset{std::string(entry)}});
  }
  // The file may have been replaced since it was read: look at it afresh.
  auto bundle = open_bundle(path);
  if (!bundle) return std::unexpected(std::move(bundle.error()));
  auto inventory = inspect_archive(*bundle, spec);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  // Holds the fresh directory against the earlier manifest: a replaced file with other entries or
  // sizes is refused before anything reaches the sink.
  if (auto r = reconcile_entries(*inventory, manifest); !r) return r;
  zip_t* archive = ArchiveAccess::of(*bundle);
  const zip_int64_t index = zip_name_locate(archive, declared->entry.c_str(), ZIP_FL_ENC_RAW);
  // A failed lookup skips the open, so both failures end in the one report below with libzip's own
  // reason.
  zip_file_t* file =
      index < 0 ? nullptr : zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    return std::unexpected(
        zip_failure("opening a declared asset", zip_error_strerror(zip_get_error(archive))));
  }
  EntryStream stream(file);
  return read_declared_asset(stream, sink, *declared);
}

}  // namespace project::bundle
