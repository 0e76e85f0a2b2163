#pragma once
// What a German frame must not show: an English text of the plug-in's or the kit's
// catalog that German writes otherwise, which means a view looked a word up by its
// English text instead of its key.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nattle/components/copy.h"
#include "ostrel/i18n/catalog.h"

namespace nattle::views::testing {

inline std::vector<std::string_view> english_with_german_texts() {
  std::vector<std::string_view> out;
  const auto collect = [&](std::span<const ostrel::CatalogEntry> english,
                           const ostrel::Catalog& german) {
    for (const ostrel::CatalogEntry& e : english)
      if (german.text(e.key) != e.text) out.push_back(e.text);
  };
  collect(components::nattle_texts_english(), components::nattle_catalog(ostrel::Language::German));
  collect(ostrel::kit_words_english(), ostrel::kit_catalog(ostrel::Language::German));
  return out;
}

// The pieces of a painted text: its lines, and within a line the parts between runs of
// two or more spaces (views join a label and its value that way).
inline std::vector<std::string> text_pieces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text.compare(end, 2, "  ") != 0) ++end;
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end;
    while (start < text.size() && (text[start] == '\n' || text[start] == ' ')) ++start;
  }
  return out;
}

}  // namespace nattle::views::testing
