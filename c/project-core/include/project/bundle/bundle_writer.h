#pragma once
// Saving a bundle: the document encoded and checked, every asset measured and
// hashed, every limit tested before a file is made; then the ZIP archive
// ("manifest.json", "project.json", the stored assets in byte order of their
// names) goes to ".output-XXXXXX.part" beside the target, is flushed and renamed
// over it. A failed save leaves the target as it was and no temporary.
// [worker: blocking I/O]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "project/bundle/asset_source.h"
#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_spec.h"

namespace project::bundle {

// Gives the document's pretty JSON text.
using DocumentEncoder = std::function<std::expected<std::string, base::json::JsonError>()>;

// Writes the bundle; the path written (the target with the settings' extension).
std::expected<std::filesystem::path, BundleError> write_bundle(const BundleSpec& spec,
                                                               const std::filesystem::path& target,
                                                               const DocumentEncoder& document,
                                                               std::vector<AssetSource> assets);

enum class EntryCompression : std::uint8_t { Stored, Deflated };

// Deflated unless the text would compress beyond `ratio`:1 (a text of at most
// `ratio` bytes is deflated without measuring).
std::expected<EntryCompression, BundleError> choose_entry_compression(std::string_view entry,
                                                                      std::string_view bytes,
                                                                      std::uint64_t ratio);

}  // namespace project::bundle
