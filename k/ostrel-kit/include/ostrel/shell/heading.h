#pragma once
// The heading that opens a section of a settings page or a panel: an optional small
// caption in capitals, the title (in the compact form optionally after an icon) with
// optional trailing content at the right end of its row, an optional description and
// an optional separator line. Built for one frame; it refers to the caller's texts.
//
//   SectionHeading("Audio").caption("Output").description(hint).separator(true).show(ui);
//
// [ui thread]

#include <functional>
#include <optional>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

class SectionHeading {
 public:
  explicit SectionHeading(std::string_view title) : title_(title) {}

  // Shown above the title in capitals (Unicode's full mapping: "straße" → "STRASSE").
  SectionHeading& caption(std::string_view caption) {
    caption_ = caption;
    return *this;
  }
  SectionHeading& description(std::string_view description) {
    description_ = description;
    return *this;
  }
  // Compact form only; Icon::None: no icon. Absent colour: the title's.
  SectionHeading& icon(Icon icon) {
    icon_ = icon;
    return *this;
  }
  SectionHeading& icon_color(ui::Color32 colour) {
    icon_color_ = colour;
    return *this;
  }
  // The panel form: 15.5-point title, caption in accent_text, 4 points between items
  // (the page form: 22-point title on a 22-point row, 28 with trailing content, 2
  // points between items).
  SectionHeading& compact(bool compact) {
    compact_ = compact;
    return *this;
  }
  // 6 points and a 1-point line in border across the available width after the rest.
  SectionHeading& separator(bool separator) {
    separator_ = separator;
    return *this;
  }

  // In a new vertical child of `ui`; the response covers it.
  ui::Response show(ui::Ui& ui) const;
  // The same with `trailing` adding content to a right-aligned area of the title row.
  ui::Response show_with(ui::Ui& ui, const std::function<void(ui::Ui&)>& trailing) const;

 private:
  ui::Response show_body(ui::Ui& ui, const std::function<void(ui::Ui&)>* trailing) const;

  std::optional<std::string_view> caption_;
  std::string_view title_;
  std::optional<std::string_view> description_;
  Icon icon_ = Icon::None;
  std::optional<ui::Color32> icon_color_;
  bool compact_ = false;
  bool separator_ = false;
};

}  // namespace ostrel
