#pragma once
// PluginDescriptor: one plug-in class found in a VST3 bundle, and the text form of
// class ids (32 hexadecimal digits of the 16 id bytes in memory order).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vst3host/host_error.h"

namespace vst3host {

// A class id (TUID) as its 16 bytes lie in memory.
using ClassUid = std::array<std::uint8_t, 16>;

struct PluginDescriptor {
  std::string uid;                               // format_class_uid of the class id
  std::string name;                              // class name
  std::string vendor;                            // class vendor, else the factory's
  std::string version;                           // empty when the factory reports none
  std::string category;                          // "Audio Module Class"
  std::string sub_categories;                    // "|"-separated, as reported; empty when none
  std::filesystem::path bundle_path;             // the ".vst3" bundle
  std::filesystem::path module_path;             // the module file loaded from it
  std::optional<std::string> orvath_product_id;  // from the bundle's metadata, if any

  friend bool operator==(const PluginDescriptor&, const PluginDescriptor&) = default;
};

// Parses a uid text: white space trimmed at both ends, then exactly 32 hexadecimal
// digits of either case, byte i from digits 2i and 2i+1. Anything else is InvalidUid
// carrying the text as passed in. [any thread]
std::expected<ClassUid, Vst3HostError> parse_class_uid(std::string_view text);

// The 32 lower-case digits of `uid`, no separators or braces. [any thread]
std::string format_class_uid(const ClassUid& uid);
// The same for 16 raw bytes (a record's cid field).
std::string format_class_uid(const unsigned char (&cid)[16]);

}  // namespace vst3host
