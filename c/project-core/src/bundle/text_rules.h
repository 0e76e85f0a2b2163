#pragma once
// Character rules shared by entry names, original names, media types and audio names.

#include <string_view>

namespace project::bundle {

// A character U+0000..U+001F or U+007F..U+009F, or text that is not UTF-8 (which
// no manifest, being JSON, can name).
bool has_control_or_bad_utf8(std::string_view text);

}  // namespace project::bundle
