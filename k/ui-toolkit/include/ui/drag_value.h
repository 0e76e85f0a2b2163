#pragma once
// A number edited by dragging sideways across it, or, after a click, by typing: the
// field becomes a text field holding the plain number, and Enter or leaving it takes
// the typed value (a comma counts as the decimal point; text that is no number keeps
// the old value). The value is kept inside the range and rounded to the decimals.
// A drag moves the value by the pointer's travel since the press, so slow drags over
// whole numbers still move; that start lives in the context's memory under the id.
//
//   DragValue(ui.make_id("pitch"), pitch).speed(0.25).range(21, 108).show(ui);
//
// The response reports dragging (dragged, drag_stopped), typing (has_focus while the
// text field holds the keyboard focus, gained_focus and lost_focus when it starts and
// ends) and changed when the value moved.
//
// [ui thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/id.h"
#include "ui/response.h"

namespace ui {

class Context;
class Ui;

class DragValue {
 public:
  DragValue(Id id, double& value) : id_(id), value_(&value) {}

  // Units per point of pointer travel; a value that is not finite and positive is ignored.
  DragValue& speed(double per_point);
  // Bounds, swapped when given the wrong way round; non-finite bounds are ignored.
  DragValue& range(double lo, double hi);
  // At most this many decimals (0..15): the value is rounded to them and shown without
  // trailing zeros.
  DragValue& max_decimals(int decimals);
  DragValue& suffix(std::string suffix);
  // The shown text instead of the number and suffix (typing still edits the number).
  DragValue& custom_text(std::function<std::string(double)> text);
  DragValue& min_width(float width);

  Response show(Ui& ui) const;

  // Ends typing in the field `id` without taking the typed text (the caller restores or
  // steps the value itself); nothing when it is not being typed into.
  static void drop_edit(Context& ctx, Id id);

  // The number as the field shows it: rounded, trailing zeros dropped, then the suffix.
  std::string text_of(double value) const;
  // The value held inside the range and rounded to the decimals.
  double clamp(double value) const;

 private:
  Id id_;
  double* value_;
  double speed_ = 1.0;
  double lo_ = -1e300, hi_ = 1e300;
  int decimals_ = 3;
  std::string suffix_;
  std::function<std::string(double)> custom_;
  float min_width_ = 0;
};

// Typed text as a number: every Unicode white-space character dropped (wherever it
// stands), the minus sign U+2212 read as "-" and a comma as the decimal point; none
// when the rest is not one finite decimal number.
std::optional<double> parse_typed_number(std::string_view text);

}  // namespace ui
