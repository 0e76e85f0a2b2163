#pragma once
// The kit's report of a failure, in a sheet: a danger-toned header with title and
// summary, an optional hint card, the technical details as numbered lines in a
// "Technical Details" section, and a footer with "Copy Diagnostics", optional "Reveal
// Logs" and retry buttons and "Close". Immediate-mode: the product calls show every
// frame while it has an error to report and stops after `Closed`.
//
// [ui thread]

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct DialogTexts;

enum class ErrorDialogEvent : std::uint8_t {
  Nothing = 0,
  Closed = 1,             // "Close", Escape or a click outside the sheet
  Retry = 2,
  RevealLogs = 3,
  DiagnosticsCopied = 4,  // the trace reached a clipboard
};

struct ErrorDialog {
  ui::Id id;
  std::optional<std::string_view> title;        // none: "Something went wrong"
  std::string_view summary;
  std::optional<std::string_view> hint;         // blank: no hint card
  std::optional<std::string_view> details;      // blank: no Technical Details
  std::optional<std::string_view> retry_label;  // none: "Retry"
  std::string_view product;
  std::string_view version;
  float width = std::numeric_limits<float>::quiet_NaN();  // finite: at least 240; else 520
  bool details_open = false;
  bool retry = false;
  bool reveal_logs = false;

  ErrorDialogEvent show(ui::Context& ctx) const;
};

// Product, build, platform and summary lines, then "\nDetails:\n" and the details
// unchanged when they hold anything but white space; no final line feed otherwise.
std::string compose_error_trace(std::string_view product, std::string_view version,
                                const DialogTexts& texts, std::string_view summary,
                                std::optional<std::string_view> details);

// The zero-padded numbers of the details' lines ("\n" only splits; a trailing line feed
// gives a last empty line), at least two digits, and the gutter width they take.
struct NumberedLines {
  std::size_t count = 0;
  std::size_t digits = 2;
  float gutter = 24.0f;
};
NumberedLines numbered_lines(std::string_view details);

// The sheet width of a kit dialog: a finite request raised to at least 240, else 520.
inline float kit_dialog_width(float requested) {
  return std::isfinite(requested) ? (requested < 240.0f ? 240.0f : requested) : 520.0f;
}

}  // namespace ostrel
