#pragma once
// Small contract helpers the editor's views share.
//
// [any thread] Pure functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisquel {

// The name cut to at most `max_chars` characters (Unicode scalar values): the middle of
// the stem gives way to "…" while an extension of up to 8 characters stays whole; with
// no room for the stem, only the extension's characters are kept. Invalid UTF-8 is read
// with replacement characters.
std::string shorten_file_name(std::string_view name, std::size_t max_chars);

}  // namespace brisquel
