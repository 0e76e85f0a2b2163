/*
 * Checks pasted bytes in stages (byte count, cut at NUL, UTF-8, UTF-16 length) and then rewrites
 * the line ends.
 */
#include "hosting/clipboard_text.h"

#include "base/utf8.h"

namespace ostrel {

std::expected<std::string, ChildWindowError> clipboard_text_from_utf8(std::string_view data) {
  using Kind = ChildWindowError::Kind;
  // Tested before the cut below, so bytes behind a NUL count too.
  if (data.size() >= kClipboardMaxBytes)
    return std::unexpected(ChildWindowError::of(Kind::ClipboardTooLarge));
  if (const auto nul = data.find('\0'); nul != std::string_view::npos) data = data.substr(0, nul);
  const auto code_points = base::decode_utf8(data);
  if (!code_points) return std::unexpected(ChildWindowError::of(Kind::ClipboardUnavailable));
  std::size_t units = 0;
  // Code points above 0xFFFF need a surrogate pair: "a" and U+1F600 make 1 + 2 = 3 units.
  for (char32_t cp : *code_points) units += cp > 0xFFFF ? 2 : 1;
  if (units > kClipboardMaxUnits)
    return std::unexpected(ChildWindowError::of(Kind::ClipboardTooLarge));
  std::string text;
  text.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A '\r' without a following '\n' stays.
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    text.push_back(data[i]);
  }
  return text;
}

}  // namespace ostrel
