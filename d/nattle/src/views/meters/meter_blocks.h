#pragma once
// The lower two blocks of the meters panel, drawn by show_meters. [ui thread]

#include <string>
#include <string_view>

#include "meters.h"
#include "ui/text.h"

namespace nattle::views {

// One line of text laid out in a family at a size and colour.
ui::GalleyPtr meter_galley(ui::Ui& ui, std::string_view text, float size, std::string_view family,
                           ui::Color32 colour);
// A text of the plug-in catalog in the frame's language.
std::string meter_text(const FrameModel& model, std::string_view key);

// The Input and Output level meters on the brass faceplate.
void show_level_meters(ui::Ui& ui, ui::Rect plate, const FrameModel& model);
// The stereo block: phase display, correlation scale and the stage switch.
void show_stereo_block(ui::Ui& ui, ui::Rect block, const FrameModel& model, UiFlags& flags);

}  // namespace nattle::views
