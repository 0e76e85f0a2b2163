// The notices document format.

#include <algorithm>
#include <array>
#include <string>

#include "ostrel/dialogs/notices.h"
#include "ostrel/primitives/text.h"
#include "ui/unicode.h"

namespace ostrel {
namespace {

std::string_view trim(std::string_view s) { return trim_white_space(s); }

constexpr std::array<std::string_view, 29> kLicenceWords{
    "mit",        "apache",  "bsd",    "isc",       "mpl",           "zlib",    "sil",
    "ofl",        "open font", "gpl",  "lgpl",      "agpl",          "bsl",     "boost",
    "cc0",        "cc-by",   "unlicense", "wtfpl",  "unicode",       "public domain", "0bsd",
    "artistic",   "epl",     "cddl",   "postgresql", "freetype",     "ftl",     "license",
    "licence"};

bool names_licence(std::string_view right) {
  std::string lower(right);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::any_of(kLicenceWords.begin(), kLicenceWords.end(),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

bool contains_lower(std::string_view text, std::string_view query) {
  return ui::to_lower(text).find(query) != std::string::npos;
}

}  // namespace

Notice parse_notice(std::string_view block) {
  block = trim(block);
  const std::size_t nl = block.find('\n');
  const std::string_view heading = trim(block.substr(0, nl));
  Notice n;
  n.name = heading;
  if (nl != std::string_view::npos) n.body = trim(block.substr(nl + 1));
  // Only the first kind of separator that occurs is tried.
  constexpr std::string_view kEmDash = " \xE2\x80\x94 ";
  constexpr std::string_view kHyphen = " - ";
  std::size_t at = heading.rfind(kEmDash);
  std::size_t width = kEmDash.size();
  if (at == std::string_view::npos) {
    at = heading.rfind(kHyphen);
    width = kHyphen.size();
  }
  if (at != std::string_view::npos) {
    const std::string_view left = trim(heading.substr(0, at));
    const std::string_view right = trim(heading.substr(at + width));
    if (!left.empty() && !right.empty() && right.size() <= 56 && names_licence(right)) {
      n.name = left;
      n.licence = right;
    }
  }
  return n;
}

std::vector<Notice> parse_notices(std::string_view document) {
  std::vector<Notice> out;
  std::size_t block_start = std::string_view::npos, block_end = 0, pos = 0;
  while (pos <= document.size()) {
    std::size_t nl = document.find('\n', pos);
    if (nl == std::string_view::npos) nl = document.size();
    const std::string_view line = document.substr(pos, nl - pos);
    if (trim(line).empty()) {
      if (block_start != std::string_view::npos)
        out.push_back(parse_notice(document.substr(block_start, block_end - block_start)));
      block_start = std::string_view::npos;
    } else {
      if (block_start == std::string_view::npos) block_start = pos;
      block_end = nl;
    }
    pos = nl + 1;
  }
  if (block_start != std::string_view::npos)
    out.push_back(parse_notice(document.substr(block_start, block_end - block_start)));
  return out;
}

std::string prepare_notice_query(std::string_view query) {
  return ui::to_lower(trim(query));
}

bool Notice::matches(std::string_view query) const {
  if (query.empty()) return true;
  return contains_lower(name, query) || (licence && contains_lower(*licence, query)) ||
         contains_lower(body, query);
}

}  // namespace ostrel
