#pragma once
// The kit's drop-down choice: a trigger showing the chosen option (or a prompt) and,
// when activated by a click, Enter or Space, a toolkit popup anchored to it, below or
// above as the room allows, listing the options: an optional search field that filters
// them, a keyboard cursor (arrows wrap, Enter picks), separators, and rows with icon,
// label, description and the check mark of the chosen one. The popup runs under the
// select's Theme as a scoped override.
//
// Built anew every frame. Memory: the toolkit's open-popup record under the popup id
// (the control id with "popup"), the trigger's hover and chevron transitions under the
// popup id with "hover" and "unfold", and the list's OptionCursor under the popup id
// with "option-cursor".
//
// [ui thread]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/components/button.h"
#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/response.h"
#include "ui/style.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

struct Theme;

struct SelectOption {
  std::optional<std::string> description;  // a second, smaller line in the popup
  std::string label;
  Icon icon = Icon::None;  // None: the trigger shows the select's default icon
  bool enabled = true;
  std::uint8_t separator_before = 0;  // 1: a separator above it (unless it is first)
};

// The list's keyboard cursor.
struct OptionCursor {
  bool active = false;
  std::size_t index = 0;  // an option index
  bool scroll_request = false;
};

class Select {
 public:
  // The control id is the enclosing ui's id combined with `id_source`.
  explicit Select(std::string_view id_source);

  // A finite width is stored as at least 72; a non-finite one leaves the width unchanged
  // (180 by default).
  Select& min_width(float width);
  // The popup's width (default: the larger of the control width and 220); non-finite is
  // ignored.
  Select& popup_width(float width);
  Select& placeholder(std::string text);
  // The caller's search text: the popup gets a search field; opening clears it.
  Select& query(std::string& text);
  Select& search_placeholder(std::string text);
  Select& clear_label(std::string text);
  Select& empty_text(std::string text);
  // Below 28 or not a number is taken as 28 (default 340).
  Select& max_popup_height(float height);
  // Opening from the keyboard hands the keyboard to the popup.
  Select& keyboard(bool on);
  // 0 the secondary look, 1 the ghost look with an underline.
  Select& trigger_style(std::uint8_t style);
  Select& size(ButtonSize size);
  Select& default_icon(Icon icon);

  float width() const { return width_; }
  float popup_max_height() const { return max_popup_height_; }

  // Marked changed when the popup changed the selection in this frame. A selection at or
  // beyond the option count shows the placeholder.
  ui::Response show(ui::Ui& ui, std::optional<std::size_t>& selection,
                    std::span<const SelectOption> options) const;
  // The option min(index, count - 1) is shown as chosen (nothing for an empty slice);
  // `index` is written only when the user picks another option.
  ui::Response show_index(ui::Ui& ui, std::size_t& index,
                          std::span<const SelectOption> options) const;

 private:
  std::string id_source_;
  float width_ = 180.0f;
  std::optional<float> popup_width_;
  std::optional<std::string> placeholder_;
  std::string* query_ = nullptr;
  std::optional<std::string> search_placeholder_;
  std::optional<std::string> clear_label_;
  std::optional<std::string> empty_text_;
  float max_popup_height_ = 340.0f;
  bool keyboard_ = false;
  std::uint8_t trigger_style_ = 0;
  ButtonSize size_ = ButtonSize::Standard;
  Icon default_icon_ = Icon::None;
};

// The popup's size limits for a trigger at `trigger` on `screen`: the height of the
// larger room above or below (in 1/32 points) less 60 with a search field or 18
// without, at least 28, at most `max_height`; the width capped at max(screen width - 24,
// 140).
struct SelectPopupLimits {
  float max_height;
  float width;
};
SelectPopupLimits select_popup_limits(ui::Rect screen, ui::Rect trigger, float popup_width,
                                      float max_height, bool with_query);

// What the closed control shows.
struct SelectTrigger {
  ui::Rect rect;
  ui::Id popup_id;
  float radius = 4.0f;
  float font_size = 12.0f;
  std::uint8_t style = 0;
  bool open = false;
  bool hovered = false;
  bool focused = false;
  bool chosen = false;  // an option is chosen (the label is not the placeholder)
  Icon icon = Icon::None;
  std::string_view label;
};
void paint_select_trigger(ui::Ui& ui, const Theme& theme, const SelectTrigger& trigger);

// Shows the select's popup anchored to the trigger when `popup_id` is open, in the
// select's frame style, running `add` under `theme` as a scoped override; true when it
// was shown.
bool show_select_popup(ui::Ui& ui, const ui::Response& trigger, ui::Id popup_id, const Theme& theme,
                       float width, const std::function<void(ui::Ui&)>& add);

// One step of the list's keyboard cursor over the enabled options among `visible`:
// Enter activates (the cursor's option, else the first), ArrowDown and ArrowUp move with
// wrap-around (from no cursor: the first, or the last). Keys held with Ctrl or Command
// are left alone; a used key is consumed.
struct CursorStep {
  bool moved = false;
  bool activate = false;
};
CursorStep step_option_cursor(ui::Context& ctx, std::span<const std::size_t> visible,
                              std::span<const SelectOption> options, OptionCursor& cursor);

// One option row of the popup list; true when it changed the selection. A click on an
// enabled row picks it and closes the popup.
bool show_option_row(ui::Ui& ui, ui::Id list_id, std::size_t row, const SelectOption& option,
                     std::optional<std::size_t>& selection, const Theme& theme,
                     const OptionCursor& cursor);

// The id of an option row of the list.
ui::Id option_row_id(ui::Id list_id, std::size_t row);

}  // namespace ostrel
