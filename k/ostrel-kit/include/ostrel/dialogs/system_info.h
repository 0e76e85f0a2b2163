#pragma once
// The facts of a product's about and diagnostics views: the copyable plain text, the
// label/value rows of the system-information card with its path row, and the about
// header above them (mark, name, version chip, description, note, copy button).
//
// [ui thread]

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/components/mark_tile.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;
struct DialogTexts;

// The operating system and processor of this build, "Linux · x86_64" here.
std::string_view platform_text();

struct SystemInfo {
  std::string product;
  std::string version;
  std::optional<std::string> build_label;
  std::optional<std::string> description;
  std::optional<std::string> note;
  std::string id_salt;
  std::vector<std::pair<std::string, std::string>> extra_rows;
  // Shown after the extra rows as a path row (its value is a folder path).
  std::optional<std::pair<std::string, std::string>> last_row;
};

// The build as the header shows and the copied text writes it: the build label, or the
// language's default build text without one.
std::string_view build_text(const SystemInfo& info, const DialogTexts& texts);

// Product line, build, platform, the extra rows and the last row, one per line, with no
// trailing white space.
std::string system_info_text(const SystemInfo& info, const DialogTexts& texts);

// A path as shown: "/home/<user>" or "/Users/<user>" followed by more becomes "~" and
// the rest from its "/" on; anything else unchanged. Actions get the full path.
std::string display_path(std::string_view path);

void system_info_row(ui::Ui& ui, const Theme& theme, ui::Id id, std::string_view label,
                     std::string_view value, bool monospace);
void system_info_separator(ui::Ui& ui, const Theme& theme);

struct PathRowStyle {
  std::string action;  // the row's button label
  ui::Color32 label_color;
  ui::Color32 path_color;
};
// One row of a folder path in display form with its action button; true when the
// button was used. The column's tooltip is the full path.
bool system_info_path_row(ui::Ui& ui, const Theme& theme, const PathRowStyle& style,
                          std::string_view label, std::string_view path);

// The framed rows; draws nothing and answers false without extra rows or last row.
bool system_info_card(ui::Ui& ui, const Theme& theme, const SystemInfo& info,
                      const PathRowStyle& path_style);

// The copy button of the kit's views: a small ghost button with the copy icon that puts
// `text` on the clipboard; while the confirmation runs ("Copied" with a check mark for
// 1.8 s) it is drawn selected with a fading ring. The confirmation is shown only when
// copied text reaches a clipboard. True when clicked in this pass.
bool copy_button(ui::Ui& ui, const Theme& theme, ui::Id id, std::string_view text,
                 std::string_view label, std::string_view copied_label);

// The upper half of an about view; true when its copy button was used in this pass.
bool about_header(ui::Ui& ui, const Theme& theme, const SystemInfo& info, const DialogTexts& texts,
                  const MarkSpec& mark, MarkTone mark_tone);

// The leading space that centres the version row (chip, 8 points, text), never below
// 0, in whole 1/32 points.
float version_row_lead(float available, float chip_text_width, float text_width);

}  // namespace ostrel
