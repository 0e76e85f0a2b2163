#pragma once
// The single-line text-edit core the kit's text and search fields build on: committed
// text with a cursor and a selection by grapheme, word jumps, clipboard, undo and redo,
// and an input-method composition (preedit) shown in place at the cursor until it is
// committed. Plus a plain single-line text field on top of it.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/input.h"
#include "ui/response.h"
#include "ui/text.h"

namespace ui {

class Ui;

// What applying a frame's events did.
struct TextEditResult {
  bool changed = false;                    // the committed text changed
  std::optional<std::string> copied_text;  // for the clipboard (copy or cut)
};

class TextEdit {
 public:
  explicit TextEdit(std::string text = {});

  const std::string& text() const { return text_; }
  // Replaces the text (invalid UTF-8 becomes U+FFFD); cursor at the end, history kept.
  void set_text(std::string text);
  // Byte offsets, always grapheme boundaries; the selection runs between anchor and
  // cursor (empty when they are equal).
  std::uint32_t cursor() const { return cursor_; }
  std::uint32_t anchor() const { return anchor_; }
  bool has_selection() const { return cursor_ != anchor_; }
  std::pair<std::uint32_t, std::uint32_t> selection() const;  // ordered
  std::string_view selected_text() const;

  // ---- the input method's composition ----
  const std::string& preedit() const { return preedit_; }
  // The text as shown: the preedit stands in for the selection at the cursor.
  std::string display_text() const;
  // Bytes of display_text() the preedit covers (empty range when none).
  std::pair<std::uint32_t, std::uint32_t> preedit_range() const;
  // Where the cursor stands in display_text() (after the preedit).
  std::uint32_t display_cursor() const;
  void set_preedit(std::string text);
  // The composition's final text replaces the preedit (and the selection).
  void commit(std::string_view text);

  // ---- editing ----
  void set_cursor(std::uint32_t byte, bool select);  // snapped to a grapheme boundary
  void move_left(bool by_word, bool select);
  void move_right(bool by_word, bool select);
  void move_home(bool select);
  void move_end(bool select);
  void select_all();
  // Selects the word (or the run of spaces or punctuation) holding byte.
  void select_word_at(std::uint32_t byte);
  // Replaces the selection; line breaks become spaces (one line only). Consecutive
  // typing merges into one undo step.
  void insert(std::string_view text);
  void backspace(bool by_word);
  void delete_forward(bool by_word);
  // Empties the text as one undo step (undo brings back the text and its selection);
  // the cursor goes to the start.
  void clear();
  bool undo();
  bool redo();
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }

  // Keys (arrows, Home, End, Backspace, Delete, Ctrl+A, Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z),
  // text, input-method and clipboard events, in order.
  TextEditResult apply(std::span<const Event> events);

 private:
  struct Snapshot {
    std::string text;
    std::uint32_t cursor = 0;
    std::uint32_t anchor = 0;
  };
  void push_undo(bool typing);
  void replace_selection(std::string_view text);

  std::string text_;
  std::uint32_t cursor_ = 0;
  std::uint32_t anchor_ = 0;
  std::string preedit_;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  bool last_was_typing_ = false;
};

// How a single-line field is placed and drawn.
struct TextEditOptions {
  std::optional<Id> id;               // absent: the region's next automatic id
  std::optional<Rect> rect;           // placed over it without moving the cursor; absent: allocated
  float width = 200.0f;               // when allocated
  bool frame = true;                  // its own background and outline
  std::optional<Vec2> margin;         // text inset from the edges; absent: the button padding
  std::string_view hint;              // shown while the text (and any composition) is empty
  std::optional<Color32> hint_color;  // absent: the weak text colour
  std::optional<FontId> font;         // absent: the proportional font at the default size
  std::optional<Color32> text_color;  // absent: the widgets' text colour
  // One bullet per grapheme; copy and cut do nothing, and the accessibility node gets
  // no text value, so the text never leaves the field.
  bool password = false;
};

struct TextEditOutput {
  Response response;           // changed when the text changed
  bool enter_pressed = false;  // Enter was pressed while the field had keyboard focus
};

// A single-line text field editing `text`. Its edit state lives in the context's
// memory under text_edit_state_id(widget id); the view scrolls sideways to keep the
// cursor in sight.
TextEditOutput text_edit(Ui& ui, std::string& text, const TextEditOptions& options);
Id text_edit_state_id(Id widget);
// A framed field of `width` points. Response.changed when the text changed.
Response text_edit_singleline(Ui& ui, std::string& text, float width = 200.0f);

}  // namespace ui
