/*
 * Hands each control's description to ostrel::describe as a lambda that builds the widget info,
 * and returns the answer that call gives. Controls the user can operate become button or slider
 * infos, while readouts become label, progress or picture infos. The lambdas capture by reference,
 * so they read the caller's label, patch and catalog directly and must run before the builder
 * returns. Nothing is kept between calls.
 */
#include "views/frame/descriptions.h"

#include <string>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "ostrel/accessibility/descriptions.h"

namespace nattle::views {

bool describe_labelled_button(const ui::Response& response, bool enabled, std::string_view label) {
  return ostrel::describe(response, [&] { return ostrel::button_info(enabled, label, false); });
}

// Unlike the plain buttons above, the chosen state is passed on, so the options of one choice can
// be told apart. The compare bar's segments go through here.
bool describe_option(const ui::Response& response, std::string_view label, bool selected) {
  return ostrel::describe(response,
                          [&] { return ostrel::button_info_with_state(true, label, selected); });
}

bool describe_list_item(const ui::Response& response, std::string_view label, bool clickable) {
  return ostrel::describe(response, [&] {
    return clickable ? ostrel::button_info(true, label, false) : label_info(label);
  });
}

bool describe_width_slider(const ui::Response& response, const ostrel::Catalog& catalog,
                           double value) {
  return ostrel::describe(response, [&] {
    return slider_info(true, components::localized_param_name(catalog, fx::mixbus::kWidth), value);
  });
}

bool describe_ceiling_handle(const ui::Response& response, const ostrel::Catalog& catalog,
                             double value) {
  return ostrel::describe(response,
                          [&] { return slider_info(true, catalog.text("param.ceiling"), value); });
}

// An id at or past kPatchParams answers false before the patch is read, so patch.param never gets
// an index outside the table; id == kPatchParams is the first one refused.
bool describe_patch_control(const ui::Response& response, std::string_view label,
                            const fx::mixbus::Patch& patch, unsigned id) {
  if (id >= fx::mixbus::kPatchParams) return false;
  return ostrel::describe(response, [&] { return slider_info(true, label, patch.param(id)); });
}

bool describe_value_slider(const ui::Response& response, bool enabled, std::string_view label,
                           double value, std::optional<std::string_view> value_text) {
  return ostrel::describe(response, [&] {
    ui::WidgetInfo info = slider_info(enabled, label, value);
    // The numeric value stays in the info beside the text. The text is copied into a string, so
    // the caller's view need not outlive the call.
    if (value_text) info.current_text_value = std::string(*value_text);
    return info;
  });
}

bool describe_progress(const ui::Response& response, std::string_view label) {
  return ostrel::describe(response,
                          [&] { return ostrel::progress_info(label, std::nullopt, std::nullopt); });
}

// The two times arrive already formatted; just the words around them come from the catalog.
bool describe_playback_position(const ui::Response& response, const ostrel::Catalog& catalog,
                                std::string_view elapsed, std::string_view total) {
  return ostrel::describe(response, [&] {
    return label_info(
        playback_position_label(catalog.text("access.playback_position"), elapsed, total));
  });
}

bool describe_picture(const ui::Response& response, std::string_view label) {
  return ostrel::describe(response, [&] { return picture_info(label); });
}

bool describe_stereo_by_frequency(const ui::Response& response, const ostrel::Catalog& catalog) {
  return ostrel::describe(response,
                          [&] { return picture_info(catalog.text("access.stereo_by_frequency")); });
}

}  // namespace nattle::views
