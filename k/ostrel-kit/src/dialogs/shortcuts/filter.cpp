// The shortcut table's filter and the splitting of key chords.

#include <string>

#include "ostrel/dialogs/notices.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/product_mark.h"
#include "ui/unicode.h"

namespace ostrel {
namespace {

void split_pieces(std::string_view text, bool trim, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view piece = text.substr(start, plus - start);
    if (trim) piece = trim_white_space(piece);
    if (!piece.empty()) out.emplace_back(piece);
    start = plus + 1;
  }
}

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

std::vector<std::string> split_chord_keys(std::string_view alternative) {
  const std::string_view alt = trim_white_space(alternative);
  std::vector<std::string> keys;
  if (alt.empty() || alt == "+") {
    keys.emplace_back(alt);
    return keys;
  }
  if (alt.size() >= 2 && alt.substr(alt.size() - 2) == "++") {
    split_pieces(alt.substr(0, alt.size() - 2), false, keys);
    keys.emplace_back("+");
    return keys;
  }
  split_pieces(alt, true, keys);
  if (keys.empty()) keys.emplace_back(alt);
  return keys;
}

FilteredShortcuts filter_shortcuts(const std::vector<ShortcutCategory>& categories,
                                   std::string_view query, std::optional<std::size_t> category) {
  const std::string q = prepare_notice_query(query);
  FilteredShortcuts out;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (category && *category != i) continue;
    const ShortcutCategory& c = categories[i];
    const bool all = q.empty() || contains(ui::to_lower(c.title), q);
    FilteredShortcutCategory shown{i, c.title, c.icon, {}};
    for (const ShortcutRow& row : c.rows) {
      std::string keys = platform_key_labels(row.keys);
      if (all || contains(ui::to_lower(row.label), q) || contains(ui::to_lower(row.keys), q) ||
          contains(ui::to_lower(keys), q))
        shown.rows.push_back({std::move(keys), row.label});
    }
    if (!shown.rows.empty()) out.categories.push_back(std::move(shown));
  }
  return out;
}

}  // namespace ostrel
