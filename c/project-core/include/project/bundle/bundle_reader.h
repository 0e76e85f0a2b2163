#pragma once
// Opening a bundle, trusting nothing in the file: the ZIP central directory is
// checked against the bundle settings (`BundleSpec`) before anything is inflated, the two JSON
// entries are read with hard bounds, the manifest is checked and reconciled with the archive (every
// entry declared exactly once, nothing else present), the document's size and digest verified, and
// an asset copied out only while it is hashed and compared with its declaration. Nothing here
// writes to the file. [worker: blocking I/O]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_spec.h"
#include "project/bundle/bundle_writer.h"
#include "project/bundle/document_header.h"
#include "project/bundle/integrity.h"
#include "project/bundle/manifest.h"

namespace project::bundle {

// The open file and its archive; closed when dropped.
class OpenBundle {
 public:
  OpenBundle(OpenBundle&&) noexcept;
  OpenBundle& operator=(OpenBundle&&) noexcept;
  ~OpenBundle();

  std::uint64_t file_length() const noexcept { return length_; }
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  friend std::expected<OpenBundle, BundleError> open_bundle(const std::filesystem::path& path);
  friend struct ArchiveAccess;
  OpenBundle(void* archive, std::uint64_t length, std::filesystem::path path);
  void* archive_;  // zip_t
  std::uint64_t length_;
  std::filesystem::path path_;
};

struct InventoryEntry {
  std::uint64_t size = 0;  // uncompressed
  std::uint64_t compressed_size = 0;
  EntryCompression method = EntryCompression::Stored;
};
// By exact name, in byte order.
using EntryInventory = std::map<std::string, InventoryEntry, std::less<>>;

std::expected<OpenBundle, BundleError> open_bundle(const std::filesystem::path& path);
// The central directory against the bundle settings' limits; nothing is inflated.
std::expected<EntryInventory, BundleError> inspect_archive(OpenBundle& bundle,
                                                           const BundleSpec& spec);
// One whole entry of at most `limit` bytes.
std::expected<std::string, BundleError> read_bundle_entry(OpenBundle& bundle, std::string_view name,
                                                          std::uint64_t limit);
std::expected<void, BundleError> check_manifest(const BundleSpec& spec,
                                                const BundleManifest& manifest);
std::expected<void, BundleError> reconcile_entries(const EntryInventory& inventory,
                                                   const BundleManifest& manifest);
std::expected<void, BundleError> verify_entry_digest(std::string_view name, std::string_view bytes,
                                                     std::string_view declared);

// A bundle read up to its verified document, whose record the caller decodes
// (a failure there is Json "deserializing the project document").
struct ReadBundle {
  BundleManifest manifest;
  std::string document;  // the verified bytes of "project.json"
  DocumentHeader header;
};
std::expected<ReadBundle, BundleError> read_bundle(const BundleSpec& spec,
                                                   const std::filesystem::path& path);

// One declared asset into `sink`, the bundle opened, inspected and reconciled
// again with the kept manifest first.
std::expected<void, BundleError> read_bundle_asset(const BundleSpec& spec,
                                                   const std::filesystem::path& path,
                                                   const BundleManifest& manifest,
                                                   std::string_view entry, const EntrySink& sink);

}  // namespace project::bundle
