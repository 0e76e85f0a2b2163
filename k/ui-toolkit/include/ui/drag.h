#pragma once
// The pointer drag held now, for widgets that cancel their own gesture (Escape, a state
// that no longer allows it).
//
// [ui thread]

#include <optional>

#include "ui/id.h"

namespace ui {

class Context;

// The widget being dragged now, if any.
std::optional<Id> dragged_id(const Context& ctx);
// Ends the drag held now without a drag stop; the button held stays down but neither
// starts a new drag nor clicks on the widget when it comes up.
void stop_dragging(Context& ctx);

}  // namespace ui
