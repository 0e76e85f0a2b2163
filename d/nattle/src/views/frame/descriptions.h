#pragma once
// What the editor's own controls tell the accessibility tree, beyond the dial and
// parameter-widget descriptions beside the dials. Each builder fills the control's node
// when the tree has one for it in this frame and answers whether it had; labels come
// in the editor's current language. [ui thread]

#include <optional>
#include <string_view>

#include "fx/mixbus/patch.h"
#include "ostrel/i18n/catalog.h"

namespace ui {
struct Response;
}

namespace nattle::views {

// A button with a caption (and its enabled flag).
bool describe_labelled_button(const ui::Response& response, bool enabled, std::string_view label);
// One option of a choice: a button, selected while it is the chosen one.
bool describe_option(const ui::Response& response, std::string_view label, bool selected);
// A row of a list: a button when it can be clicked, else a label.
bool describe_list_item(const ui::Response& response, std::string_view label, bool clickable);
// The stereo width handle: a slider named after the Width parameter.
bool describe_width_slider(const ui::Response& response, const ostrel::Catalog& catalog,
                           double value);
// The limiter's ceiling handle.
bool describe_ceiling_handle(const ui::Response& response, const ostrel::Catalog& catalog,
                             double value);
// A control bound to parameter `id` of `patch`: its plain value (a switch 0 or 1).
bool describe_patch_control(const ui::Response& response, std::string_view label,
                            const fx::mixbus::Patch& patch, unsigned id);
// A slider whose value is read out as `value_text` (when given) instead of the number.
bool describe_value_slider(const ui::Response& response, bool enabled, std::string_view label,
                           double value, std::optional<std::string_view> value_text);
// A progress display.
bool describe_progress(const ui::Response& response, std::string_view label);
// The playback position readout: "Playback position  00:03.2 / 12:34.0".
bool describe_playback_position(const ui::Response& response, const ostrel::Catalog& catalog,
                                std::string_view elapsed, std::string_view total);
// A picture of the meters or the fold, read out as `label`.
bool describe_picture(const ui::Response& response, std::string_view label);
// The stereo-by-frequency picture.
bool describe_stereo_by_frequency(const ui::Response& response, const ostrel::Catalog& catalog);

}  // namespace nattle::views
