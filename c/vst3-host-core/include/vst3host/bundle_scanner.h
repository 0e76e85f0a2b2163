#pragma once
// Where VST3 plug-ins are looked for, what counts as a bundle, which module file a
// bundle holds, the bundle's product id, and the scan that lists every bundle found
// through probe children (never loading a module into this process).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vst3host/host_error.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/probe.h"

namespace vst3host {

// The only architecture folder looked in, and the module file extension in it.
inline constexpr std::string_view kArchitectureFolder = "x86_64-linux";
inline constexpr std::string_view kBundleMetadataPath = "Contents/Resources/build.json";
inline constexpr std::string_view kBundleMetadataSchema = "orvath.vst3-bundle.v1";
// The largest bundle metadata file read; a larger one reads as none.
inline constexpr std::uint64_t kMaxBundleMetadataBytes = 1u << 20;

// The search roots in order, each present when its base is known: $HOME/.vst3 (HOME
// set, its value used as is), /usr/lib/vst3, /usr/local/lib/vst3, and "plugins"
// beside the running executable. [any thread]
std::vector<std::filesystem::path> system_vst3_roots();

// <folder of the running executable>/plugins/<name>.vst3, whether or not it exists;
// nothing when the executable's folder is unknown. [any thread]
std::optional<std::filesystem::path> program_plugin_path(std::string_view name);

// A directory whose extension is "vst3" (ASCII case-insensitive). [any thread]
bool is_bundle_dir(const std::filesystem::path& path);
// A file whose extension is "vst3" or "so" (ASCII case-insensitive). [any thread]
bool is_module_file(const std::filesystem::path& path);

// A file is its own module; a directory's module is Contents/x86_64-linux/<stem>.so,
// else the first "*.so" file listed there. Otherwise BundleNotFound. [any thread]
std::expected<std::filesystem::path, Vst3HostError> resolve_bundle_module(
    const std::filesystem::path& bundle_path);

// The "product" of a valid Contents/Resources/build.json; nothing on any fault,
// also for a file that is not regular (a FIFO, a device) or larger than
// kMaxBundleMetadataBytes, refused before it is read. [any thread]
std::optional<std::string> read_bundle_product(const std::filesystem::path& bundle_path);

// Appends the bundles under `path` walked at `level` (a root is level 0): bundle
// directories down to five levels below the root, module files directly in it. Every
// failure is silent. [any thread]
void collect_bundles(const std::filesystem::path& path, std::size_t level,
                     std::vector<std::filesystem::path>& list);

struct ScanResult {
  std::vector<PluginDescriptor> classes;  // sorted by lower-case name, stable
  std::vector<std::string> errors;        // "<bundle as found>: <probe error>", scan order
};

// Walks the roots, probes each bundle once (by canonical path) through a child,
// keeps the first class of each uid and sorts the classes by name. Blocks while the
// children run, one after another. [any thread, blocking]
ScanResult scan_bundles(std::span<const std::filesystem::path> roots, const ProbeConfig& config);

// Stable sort by the Unicode lower-case form of the names, compared byte by byte on
// their UTF-8 text. [any thread]
void sort_by_name(std::vector<PluginDescriptor>& classes);

}  // namespace vst3host
