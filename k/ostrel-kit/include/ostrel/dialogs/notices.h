#pragma once
// The product's open-source licence notices in a searchable sheet, with a button that
// copies the whole document. The document is plain text: blocks of non-blank lines
// separated by blank lines; a block's first line is its heading ("name — licence" or
// "name - licence", split at the last separator only when the right part names a
// licence), the rest its body.
//
// [ui thread] for show; the parser is pure.

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct Notice {
  std::string_view name;  // never empty
  std::string_view body;  // may be empty
  std::optional<std::string_view> licence;

  // `query` trimmed and lower-cased by the caller; empty matches every notice.
  bool matches(std::string_view query) const;
};

// Slices of `document`, in document order; an empty or blank document gives none.
std::vector<Notice> parse_notices(std::string_view document);
// One block (already trimmed): heading and body.
Notice parse_notice(std::string_view block);
// The query as Notice::matches takes it: trimmed, lower-cased by the full mapping.
std::string prepare_notice_query(std::string_view query);

struct NoticesDialog {
  ui::Id id;
  std::string_view text;
  std::optional<std::string_view> title;     // none: "Open-Source & Third-Party Notices"
  std::optional<std::string_view> subtitle;  // none: "Licenses and attributions included …"
  float width = std::numeric_limits<float>::quiet_NaN();

  // True in the frame the dialog closes; the query is forgotten then.
  bool show(ui::Context& ctx) const;
};

}  // namespace ostrel
