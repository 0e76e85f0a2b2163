#pragma once
// Two small sheets the products ask with: the prompt for one line of text (a name),
// validated as it is typed (the caller's error, a length limit with a live counter,
// non-empty unless allowed), and the confirmation of an action, with presets for
// Delete, Replace, Reset and Clear and an optional typed confirmation: the user types
// a token (the item's name) before confirming is allowed. An invalid submit shakes the
// sheet and keeps the dialog open. Each show returns this frame's decision; the
// product acts on Confirmed or Cancelled and stops showing the dialog, whose memory
// is forgotten in that call.
//
// [ui thread]

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct DialogTexts;

enum class ConfirmDecision : std::uint8_t { None = 0, Confirmed = 1, Cancelled = 2 };

// How the prompt's field is decorated, two words handed to the text field: in `flags`
// bit 0 masks the text (a secret) and bit 1 sets it in the monospace family; `size`
// is the field's size byte (TextFieldSize, any other value the default).
struct FieldOptions {
  std::uint32_t flags = 0;
  std::uint32_t size = 0;
};

struct PromptDialog {
  std::optional<std::size_t> max_chars;  // limit in Unicode characters; shows a counter
  ui::Id id;
  std::string_view title;  // also the field's hint without a field label
  FieldOptions field_options;
  std::optional<std::string_view> subtitle;
  std::optional<std::string_view> field_label;            // above the field; also its hint
  std::optional<std::string_view> confirm_label;          // none: "Confirm"
  std::optional<std::string_view> cancel_label;           // none: "Cancel"
  std::optional<std::string_view> error;                  // the caller's; non-empty is invalid
  float width = std::numeric_limits<float>::quiet_NaN();  // finite: at least 240; else 520
  bool allow_empty = false;
  Icon icon = Icon::Tag;  // the header badge

  // Edits the caller's `text` in place.
  ConfirmDecision show(ui::Context& ctx, std::string& text) const;
};

// 0..4: a custom confirmation in that kit tone (neutral, accent, success, warning,
// danger); 5..8 the presets. Any other byte reads as a neutral custom one.
enum class ConfirmKind : std::uint8_t {
  Neutral = 0,
  Accent = 1,
  Success = 2,
  Warning = 3,
  Danger = 4,
  Delete = 5,
  Replace = 6,
  Reset = 7,
  Clear = 8,
};

// Warning and danger tones and the four presets (kind > 2).
constexpr bool is_destructive(ConfirmKind kind) {
  return static_cast<std::uint8_t>(kind) > 2;
}

struct ConfirmDialog {
  std::optional<std::string_view> title;          // none: the preset's
  std::optional<std::string_view> detail;         // a line with the detail icon in the tone colour
  std::optional<std::string_view> confirm_label;  // none: the preset's verb
  std::optional<std::string_view> cancel_label;   // none: "Cancel"
  std::optional<std::string_view> token;          // when present, it must be typed exactly
  std::string_view message;
  ui::Id id;
  ConfirmKind kind = ConfirmKind::Neutral;
  bool destructive = false;  // Enter never confirms; callers set it from is_destructive

  ConfirmDecision show(ui::Context& ctx) const;
};

// The typed text against the token, character by character (Unicode scalar values,
// exact case, no trimming): the common prefix, both lengths, whether the typed text
// leaves the token (a differing character or one too many) and whether it is the token.
struct TokenMatch {
  std::size_t matched = 0;
  std::size_t typed = 0;
  std::size_t token = 0;
  bool mismatch = false;
  bool exact = false;
  bool operator==(const TokenMatch&) const = default;
};
TokenMatch match_token(std::string_view token, std::string_view typed);

// The counter's state against the limit m: Over above it, Near from 80 % of it (m > 0),
// else Normal.
enum class LengthState : std::uint8_t { Normal = 0, Near = 1, Over = 2 };

// What the prompt makes of its text this frame: the message under the field (empty:
// none; the caller's error first, then the length limit, then "Please enter a name."
// once the field is touched), whether the text may be confirmed (touched or not), its
// length in Unicode characters and the counter's state (Normal without a limit).
struct PromptValidation {
  std::string message;
  bool valid = false;
  std::size_t count = 0;
  LengthState length = LengthState::Normal;
};
PromptValidation validate_prompt(const PromptDialog& prompt, const DialogTexts& texts,
                                 std::string_view text, bool touched);

}  // namespace ostrel
