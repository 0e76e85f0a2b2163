#pragma once
// Two small layout helpers the workspace views share: a kit button that can be
// disabled, and a column of fixed width for popup rows.
//
// [ui thread]

#include <functional>

#include "ostrel/components/button.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// The button drawn faded and answering nothing while disabled.
ui::Response button_enabled(ui::Ui& ui, bool enabled, const ostrel::Button& button);

// Runs `add` in a top-down column `width` points wide at the cursor and claims what it
// used: menu rows otherwise stretch over a popup's whole room.
void fixed_width_column(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add);

}  // namespace ludmark::editor
