/*
 * Walks the plug-in folders of the system and turns what it finds into one sorted list of plug-in
 * classes. scan_bundles drives the work: collect_bundles gathers candidate paths root by root,
 * probe_bundle is asked about every distinct bundle, and failures end up as text lines beside the
 * classes. Bundles and loose modules are told apart by file type and extension, both read from the
 * path as the file system answers it. File system queries here take an error_code, so an
 * unreadable or missing path counts as "no" and does not end the scan.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

#include "base/json.h"
#include "base/program_path.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "bundle/path_text.h"
#include "vst3/abi/text.h"
#include "vst3host/bundle_scanner.h"

namespace vst3host {

namespace fs = std::filesystem;

std::string valid_text(std::string_view text) {
  return vst3::abi::cstring_to_utf8(text.data(), text.size());
}

std::string display_path(const fs::path& path) {
  return valid_text(path.native());
}

// Falls back to the path as given when it cannot be resolved, for example a dangling link, so
// scan_bundles still has a key to compare.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

namespace {

// The final component of a path; trailing separators are not a component.
std::string_view final_name(const fs::path& path) {
  // The answer is a view into the path's own storage, so the path must outlive it. "/a/Foo.vst3//"
  // gives "Foo.vst3"; a lone "/" keeps its one character in the loop and then gives an empty name.
  std::string_view s = path.native();
  while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
  const std::size_t slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// Where the extension's dot stands in a final name: none for a name without a dot,
// one whose only dot leads it, and "..".
std::size_t extension_dot(std::string_view name) {
  if (name == "..") return std::string_view::npos;
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension. This is what lets the root "~/.vst3" be
  // listed as a folder: were its extension "vst3", is_bundle_dir would take the whole root for a
  // single bundle.
  return dot == 0 ? std::string_view::npos : dot;
}

// The extension without its dot; it must be valid UTF-8 to match anything.
std::optional<std::string_view> extension_of(const fs::path& path) {
  const std::string_view name = final_name(path);
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  if (!base::is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // Folds just A to Z, independent of the C locale, so "VST3" matches "vst3" while bytes of
    // multi-byte characters compare exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool has_extension(const fs::path& path, std::string_view wanted) {
  const auto ext = extension_of(path);
  return ext && ascii_iequals(*ext, wanted);
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// The order matters: scan_bundles keeps the first class it sees for a uid, so a copy in the home
// folder wins over one in /usr/lib/vst3. A root is listed whether or not it exists;
// collect_bundles finds nothing in a missing one.
std::vector<fs::path> system_vst3_roots() {
  std::vector<fs::path> roots;
  if (const char* home = std::getenv("HOME")) roots.push_back(fs::path(home) / ".vst3");
  roots.emplace_back("/usr/lib/vst3");
  roots.emplace_back("/usr/local/lib/vst3");
  if (auto folder = base::running_executable_folder()) roots.push_back(*folder / "plugins");
  return roots;
}

std::optional<fs::path> program_plugin_path(std::string_view name) {
  auto folder = base::running_executable_folder();
  if (!folder) return std::nullopt;
  std::string file(name);
  // Appended as text, because replacing the extension would cut a name such as "Synth 1.2" down to
  // "Synth 1.vst3". The file is not checked for existence; an empty answer means just that the
  // executable's folder is unknown.
  file += ".vst3";
  return *folder / "plugins" / file;
}

bool is_bundle_dir(const fs::path& path) {
  return is_dir(path) && has_extension(path, "vst3");
}

bool is_module_file(const fs::path& path) {
  return is_plain_file(path) && (has_extension(path, "vst3") || has_extension(path, "so"));
}

// A plain file is its own module. For a folder, "Foo.vst3" is first expected to hold Foo.so in its
// architecture folder, and any other .so there is the second choice.
std::expected<fs::path, Vst3HostError> resolve_bundle_module(const fs::path& bundle_path) {
  if (is_plain_file(bundle_path)) return bundle_path;
  const fs::path arch = bundle_path / "Contents" / std::string(kArchitectureFolder);
  if (is_dir(bundle_path) && is_dir(arch)) {
    // The stem is the name without its last extension.
    const std::string_view name = final_name(bundle_path);
    // Without a dot the position is npos, and substr then keeps the whole name as the stem.
    const std::string_view stem = name.substr(0, extension_dot(name));
    if (!stem.empty() && base::is_valid_utf8(stem)) {
      fs::path candidate = arch / (std::string(stem) + ".so");
      if (is_plain_file(candidate)) return candidate;
    }
    std::error_code ec;
    // Directory order is unspecified, so with several .so files and none named after the bundle,
    // which one is taken can differ between systems. An error while listing ends the loop and
    // leads to BundleNotFound.
    for (fs::directory_iterator it(arch, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      if (is_plain_file(entry) && has_extension(entry, "so")) return entry;
    }
  }
  return std::unexpected(Vst3HostError{Vst3HostError::BundleNotFound{display_path(bundle_path)}});
}

std::optional<std::string> read_bundle_product(const fs::path& bundle_path) {
  // Bundles come from anywhere: the file may be a FIFO, a link to a device or a
  // sparse giant, and this runs in the program's own process.
  auto text = base::read_regular_file(bundle_path / std::string(kBundleMetadataPath),
                                      {.max_bytes = kMaxBundleMetadataBytes});
  if (!text) return std::nullopt;
  auto doc = base::json::parse(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  const base::json::Value* schema = doc->find("schema");
  const base::json::Value* product = doc->find("product");
  // The schema is checked before the product is used, so a "product" string from some other JSON
  // format is not mistaken for a bundle's name.
  if (schema == nullptr || !schema->is_string() || schema->as_string() != kBundleMetadataSchema)
    return std::nullopt;
  if (product == nullptr || !product->is_string()) return std::nullopt;
  // Copied into a string of its own, since the parsed document is destroyed on return.
  return std::string(product->as_string());
}

// Appends to the list and leaves earlier entries alone, so several roots can share it. The type
// checks follow symbolic links, and the level limit is what ends a walk through a folder that
// links back to its parent.
void collect_bundles(const fs::path& path, std::size_t level, std::vector<fs::path>& list) {
  // Bundles down to five levels below a root: folders are listed down to level 4.
  if (level > 4) return;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return;
  // Matters for a root that is itself a bundle or a module file: it becomes the one entry found
  // there.
  if (is_bundle_dir(path) || is_module_file(path)) {
    list.push_back(path);
    return;
  }
  if (!fs::is_directory(status)) return;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (is_bundle_dir(entry)) {
      list.push_back(entry);  // its inside is never searched
    } else if (is_dir(entry)) {
      // Loose module files count directly inside a root, at level 0; in deeper folders they are
      // passed over and just bundle folders are taken.
      collect_bundles(entry, level + 1, list);
    } else if (level == 0 && is_module_file(entry)) {
      list.push_back(entry);
    }
  }
}

// Sorts small (lowercase name, index) keys and then moves each descriptor once into its new place,
// so a name is lowercased once and not at every comparison. The stable sort leaves classes with
// equal names in scan order.
void sort_by_name(std::vector<PluginDescriptor>& classes) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(classes.size());
  for (std::size_t i = 0; i < classes.size(); ++i) {
    std::string lower;
    // The root locale keeps the order the same for every user; a Turkish locale, for instance,
    // would lowercase "I" to a dotless i.
    icu::UnicodeString::fromUTF8(classes[i].name)
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    keys.emplace_back(std::move(lower), i);
  }
  std::ranges::stable_sort(keys, [](const auto& a, const auto& b) {
    // Byte order of UTF-8 (std::string compares its chars as unsigned).
    return a.first < b.first;
  });
  std::vector<PluginDescriptor> sorted;
  sorted.reserve(classes.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(classes[index]));
  classes = std::move(sorted);
}

ScanResult scan_bundles(std::span<const fs::path> roots, const ProbeConfig& config) {
  std::vector<fs::path> bundles;
  for (const fs::path& root : roots) {
    // Marks where this root's entries begin, so that the sort below leaves those of earlier roots
    // in place.
    const std::size_t first = bundles.size();
    collect_bundles(root, 0, bundles);
    // Per root, by path component by component; roots keep their order.
    std::sort(bundles.begin() + static_cast<std::ptrdiff_t>(first), bundles.end());
  }

  ScanResult result;
  std::set<fs::path> seen_bundles;
  std::set<std::string> seen_uids;
  for (const fs::path& bundle : bundles) {
    // The canonical path is just the key: a bundle reachable through a link in a second root is
    // probed once, under the path met first.
    if (!seen_bundles.insert(canonical_or_same(bundle)).second) continue;
    auto classes = probe_bundle(config, bundle);
    if (!classes) {
      result.errors.push_back(display_path(bundle) + ": " + to_string(classes.error()));
      continue;
    }
    for (PluginDescriptor& d : *classes) {
      // The first class with a given uid wins, which makes the order of roots and bundles decide
      // between two installed copies.
      if (seen_uids.insert(d.uid).second) result.classes.push_back(std::move(d));
    }
  }
  sort_by_name(result.classes);
  return result;
}

}  // namespace vst3host
