#pragma once
// The preset library: a folder of small bundles without assets, one file
// "<id>.<extension>" per preset, whose "project.json" is the product's preset
// entry document. A scan lists every readable entry by id and reports, rather
// than fails on, the files that look like entries but cannot be read.
// [worker: blocking I/O]

#include <algorithm>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_reader.h"
#include "project/bundle/bundle_spec.h"
#include "project/bundle/bundle_writer.h"

namespace project::bundle {

struct PresetLibrary {
  std::filesystem::path folder;
  BundleSpec spec;
};

// 1 to 96 ASCII letters, digits, "-" or "_": else InvalidDocument "invalid
// library entry ID".
std::expected<std::filesystem::path, BundleError> library_entry_path(const PresetLibrary& library,
                                                                     std::string_view id);

// Creates the folder and its parents when missing, then writes the bundle under
// the id's path, replacing an entry of the same id only once the new one is complete.
std::expected<std::filesystem::path, BundleError> write_library_entry(
    const PresetLibrary& library, std::string_view id, const DocumentEncoder& document);

// A file of the folder that looks like an entry: the library's extension exactly
// (case counts), a regular file, a stem that is a valid id.
struct LibraryCandidate {
  std::string id;
  std::filesystem::path path;
};
// In the order the system lists them; a missing folder has none.
std::expected<std::vector<LibraryCandidate>, BundleError> library_candidates(
    const PresetLibrary& library);

template <class Document>
struct LibraryEntry {
  std::string id;
  Document document;
};
template <class Document>
struct LibraryListing {
  std::vector<LibraryEntry<Document>> entries;  // by id, byte order
  std::vector<std::string> failures;            // "<path>: <message>", one per unreadable entry
};

// Reads every candidate as a bundle of the library's bundle settings and decodes its
// document with `decode` (a function of the verified bytes giving
// std::expected<Document, base::json::JsonError>).
template <class Document, class Decode>
std::expected<LibraryListing<Document>, BundleError> read_library(const PresetLibrary& library,
                                                                  Decode decode) {
  auto candidates = library_candidates(library);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  LibraryListing<Document> listing;
  for (LibraryCandidate& c : *candidates) {
    auto read = read_bundle(library.spec, c.path);
    if (!read) {
      listing.failures.push_back(c.path.string() + ": " + read.error().message());
      continue;
    }
    auto document = decode(std::string_view(read->document));
    if (!document) {
      listing.failures.push_back(
          c.path.string() + ": " +
          BundleError::json("deserializing the project document", std::move(document.error()))
              .message());
      continue;
    }
    listing.entries.push_back({std::move(c.id), std::move(*document)});
  }
  std::stable_sort(listing.entries.begin(), listing.entries.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });
  return listing;
}

}  // namespace project::bundle
