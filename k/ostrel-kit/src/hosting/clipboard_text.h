#pragma once
// Clipboard text as the kit's editors accept it from other programs.

#include <expected>
#include <string>
#include <string_view>

#include "ostrel/hosting/native_child_window.h"

namespace ostrel {

// The pasted text of UTF-8 clipboard data: 65,537 bytes or more, or more than 32,768
// UTF-16 units, are ClipboardTooLarge; the text ends at the first NUL; data that is not
// valid UTF-8 is ClipboardUnavailable; every "\r\n" becomes "\n".
std::expected<std::string, ChildWindowError> clipboard_text_from_utf8(std::string_view data);

}  // namespace ostrel
