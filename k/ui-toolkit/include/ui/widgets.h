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
Response button(Ui& ui, std::string_view text);
// A button that shows a selected state.
Response selectable_button(Ui& ui, bool selected, std::string_view text);
// A horizontal rule.
Response separator(Ui& ui);

// The look of a widget in its current state.
const WidgetVisuals& widget_visuals(const Ui& ui, const Response& r);

}  // namespace ui
