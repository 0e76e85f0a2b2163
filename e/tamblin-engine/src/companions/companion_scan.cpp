/*
 * Finds which of the five companion plug-ins are installed and tells which one belongs to a stem
 * kind. find_companions scans the bundles in the plug-in folder first and turns to the system
 * roots when a companion is still missing. Scanned classes pass through match_companion, and the
 * index of the matching name serves as both enum value and result slot.
 */
#include <array>
#include <chrono>
#include <system_error>

#include "base/ascii.h"
#include "tamblin/companion_host.h"
#include "vst3host/bundle_scanner.h"

namespace tamblin {
namespace {

// The order is part of the contract: companion_name indexes by enum value and match_companion
// casts the index back. The names also form the bundle file names searched for.
constexpr std::array<std::string_view, kCompanionCount> kNames = {"Ludmark", "Zephyne", "Grumbolt",
                                                                  "Dovrel", "Brisquel"};
// By stem kind: vocals, drums, bass, guitar, keyboard, other.
constexpr std::array<std::uint8_t, 6> kStemCompanion = {0, 1, 2, 4, 3, 4};

constexpr std::chrono::seconds kProbeTimeout{8};

std::string_view trim(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Adds every class that matches a companion not found yet; true once all five are found.
bool add_matches(const vst3host::ScanResult& scan, DiscoveredCompanions& found) {
  for (const vst3host::PluginDescriptor& cls : scan.classes) {
    const auto product = match_companion(cls);
    if (!product) continue;
    auto& slot = found[static_cast<std::size_t>(*product)];
    // The first match keeps the slot, so a bundle from the plug-in folder outranks a system one of
    // the same product.
    if (!slot) slot = cls;
  }
  for (const auto& slot : found)
    if (!slot) return false;
  return true;
}

}  // namespace

std::string_view companion_name(CompanionProduct product) noexcept {
  return kNames[static_cast<std::size_t>(product)];
}

// Not reversible: guitar and other both map to index 4.
CompanionProduct companion_for_stem(StemKind stem) noexcept {
  return static_cast<CompanionProduct>(kStemCompanion[stem_index(stem)]);
}

// The product id is tried first, but an id that matches no name still falls through to the display
// name.
std::optional<CompanionProduct> match_companion(const vst3host::PluginDescriptor& cls) {
  if (cls.orvath_product_id) {
    for (std::size_t k = 0; k < kCompanionCount; ++k)
      if (base::ascii_iequals(*cls.orvath_product_id, kNames[k]))
        return static_cast<CompanionProduct>(k);
  }
  // The display name and the bundle name of every companion are the same word.
  const std::string_view name = trim(cls.name);
  for (std::size_t k = 0; k < kCompanionCount; ++k)
    if (base::ascii_iequals(name, kNames[k])) return static_cast<CompanionProduct>(k);
  return std::nullopt;
}

CompanionDiscovery CompanionDiscovery::for_program() {
  CompanionDiscovery d;
  d.probe.program = "/proc/self/exe";
  d.probe.timeout = kProbeTimeout;
  d.system_roots = vst3host::system_vst3_roots();
  return d;
}

DiscoveredCompanions find_companions(const CompanionDiscovery& discovery) {
  DiscoveredCompanions found{};
  std::vector<std::filesystem::path> beside;
  for (std::string_view name : kNames) {
    const std::string file = std::string(name) + ".vst3";
    // A configured folder replaces the program's own plug-in path; the two are not combined.
    auto bundle = discovery.plugins_folder ? std::optional(*discovery.plugins_folder / file)
                                           : vst3host::program_plugin_path(name);
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (bundle && std::filesystem::exists(*bundle, ec)) beside.push_back(std::move(*bundle));
  }
  if (!beside.empty() && add_matches(vst3host::scan_bundles(beside, discovery.probe), found))
    return found;
  // The result is ignored because a partial find is valid; empty slots mark companions that were
  // not found.
  add_matches(vst3host::scan_bundles(discovery.system_roots, discovery.probe), found);
  return found;
}

}  // namespace tamblin
