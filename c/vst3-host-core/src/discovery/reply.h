#pragma once
// The one JSON document a probe child writes:
//   {"version":1,"result":{"Ok":[{"uid":…,"name":…,"vendor":…,"version":…,
//    "sub_categories":…,"orvath_product_id":… or null}, …]}}
// or {"version":1,"result":{"Err":"<text>"}}; compact, keys in this order.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/probe.h"

namespace vst3host {

inline constexpr std::string_view kReplyTooLargeText =
    "VST3 factory metadata exceeds the reply size limit";

// The reply text for an "Ok" value or an "Err" text: compact JSON of at most
// kMaxReplyBytes, replaced by the "Err" reply kReplyTooLargeText when longer. An
// "Err" text that is not UTF-8 is sent with U+FFFD in place of its invalid bytes; an
// "Ok" value that cannot be written gives nothing.
std::optional<std::string> encode_reply_ok(base::json::Value ok);
std::optional<std::string> encode_reply_err(std::string_view text);

// The "Ok" value of a probe: one FactoryClass record per descriptor, in order.
base::json::Value factory_classes_value(const std::vector<PluginDescriptor>& classes);

// The parent's reading of a probe reply: strict shape (no unknown, duplicate or
// missing key; "orvath_product_id" may be missing), version 1, at most
// kMaxReplyClasses classes, every uid parseable. Descriptors get the category
// "Audio Module Class" and the two paths.
std::expected<std::vector<PluginDescriptor>, Vst3ScanError> decode_probe_reply(
    std::string_view bytes, const std::filesystem::path& bundle_path,
    const std::filesystem::path& module_path);

}  // namespace vst3host
