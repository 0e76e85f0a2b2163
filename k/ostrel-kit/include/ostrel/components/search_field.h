#pragma once
// The kit's search field for filtering lists: a magnifier, a placeholder, the shortcut
// that focuses it drawn as key caps while it is idle, a round clear button while it
// holds text, an animated focus border, Escape that first clears and then gives focus
// up (but leaves an input-method composition alone), and a clear that undo reverts.
//
// Built anew every frame. Memory: the editor's state under the field id with "input",
// the composition flag under the field id with "ime-composition", the focus transition
// under the field id with "focus".
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/id.h"
#include "ui/response.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

// Height and text size, points. Any byte above Large reads as Standard.
enum class SearchFieldSize : std::uint8_t {
  Standard = 0,  // 24 and 12; 28 and 13 under a comfortable theme
  Small = 1,     // 24 and 12
  Medium = 2,    // 28 and 13
  Large = 3,     // 34 and 13.5
};

struct SearchResponse {
  ui::Response response;  // the editor's; changed also when the field cleared the text
  bool cleared = false;   // the field itself emptied the text in this frame
};

class SearchField {
 public:
  // The field id is the enclosing ui's id combined with `id_source`.
  SearchField(std::string_view id_source, std::string& text);

  // The accessible name; also the placeholder when none is set.
  SearchField& label(std::string label);
  SearchField& placeholder(std::string placeholder);
  // Drawn as key caps at the right end while the field is idle and empty.
  SearchField& shortcut_hint(std::string hint);
  // Accessible name and tooltip of the clear button.
  SearchField& clear_label(std::string label);
  // Preferred width (default 280); a non-finite width is ignored.
  SearchField& width(float width);
  SearchField& size(SearchFieldSize size);
  // The field id taken as is instead of being combined with the ui's id.
  SearchField& id(ui::Id id);

  SearchResponse show(ui::Ui& ui) const;

 private:
  std::string id_source_;
  std::optional<ui::Id> id_;
  std::string* text_;
  std::string label_;
  std::optional<std::string> placeholder_;
  std::optional<std::string> shortcut_hint_;
  std::string clear_label_;
  std::optional<float> width_;
  SearchFieldSize size_ = SearchFieldSize::Standard;
};

// The editor id of a search field: the field id with "input".
ui::Id search_input_id(ui::Id field_id);

// Empties `text` so that undo in the editor `input_id` brings it back: the current text
// and selection go onto the editor's undo history (a fresh editor state with the cursor
// at the end when there is none), the cursor goes to the start.
void clear_search_text(ui::Context& ctx, ui::Id input_id, std::string& text);

}  // namespace ostrel
