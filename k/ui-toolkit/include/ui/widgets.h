#pragma once
// The toolkit's basic widgets. Text is laid out through the context's text layouter.
//
// [ui thread]

#include <string_view>

#include "ui/ui.h"

namespace ui {

// Text, not interactive (hover only).
Response label(Ui& ui, std::string_view text);
// A push button with a text; clicked by the pointer, or Space or Enter while focused.
// Inside a menu it describes itself as a menu item.
Response button(Ui& ui, std::string_view text);
// A button that shows a selected state.
Response selectable_button(Ui& ui, bool selected, std::string_view text);
// The row of a menu that opens a submenu: the label at the left, a flexible gap and the
// marker "⏵" at the right edge, as wide as the available width (at least label, gap and
// marker). Drawn with the look of its state like a button.
Response submenu_button(Ui& ui, std::string_view text);
// The same with the label `label_inset` points from the left edge (a menu whose other
// rows keep an icon column), the marker still the button padding from the right.
Response submenu_button(Ui& ui, std::string_view text, float label_inset);
// A check box with its label: a click (or Space or Enter while focused) flips `checked`
// and marks the response changed. While `mixed` (the box stands for values that differ)
// it shows a dash instead of the check mark.
Response checkbox(Ui& ui, bool& checked, std::string_view text, bool mixed = false);
// A horizontal rule.
Response separator(Ui& ui);

// The look of a widget in its current state.
const WidgetVisuals& widget_visuals(const Ui& ui, const Response& r);

}  // namespace ui
