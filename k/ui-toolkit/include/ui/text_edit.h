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

#include "ui/input.h"
#include "ui/response.h"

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

// A single-line text field of `width` points editing `text`; its edit state lives in
// the context's memory under the widget's id. Response.changed when the text changed.
Response text_edit_singleline(Ui& ui, std::string& text, float width = 200.0f);

}  // namespace ui
