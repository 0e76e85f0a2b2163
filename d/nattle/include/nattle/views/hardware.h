#pragma once
// The rack-look painters of the editor: knob scales, the fader, the bat toggle, lamp
// windows, LEDs, levers, the section and bypass switches, panel screws and the focus
// mark. They only paint; the widgets that call them own the interaction.
//
// [ui thread]

#include <cstdint>

#include "ui/geometry.h"

namespace ui {
class Painter;
struct Response;
}  // namespace ui

namespace nattle::views {

// A control's colours and look, owned by the calling widget.
struct ControlSkin {
  ui::Color32 scale;   // printed scale
  ui::Color32 accent;  // lit state
  ui::Color32 line;    // lines on caps
  std::uint8_t style = 0;
};

// The tick count of a knob scale: 21 for styles 3 and 6, else 9 below 34 px, else 11.
int knob_tick_count(float knob_size, std::uint8_t style) noexcept;
// The accent of a switch, mixed 36 % toward #453D36 when disabled.
ui::Color32 switch_accent(const ControlSkin& skin, bool enabled) noexcept;
// The vertical position of a fader cap's centre for `value` 0..1.
float fader_cap_y(ui::Rect rect, float travel, float value) noexcept;

void paint_screw(const ui::Painter& painter, ui::Vec2 centre, float angle);
void paint_knob_scale(const ui::Painter& painter, ui::Rect rect, float knob_size, float value,
                      std::uint8_t style, const ControlSkin& skin, bool arc_on);
void paint_fader(const ui::Painter& painter, ui::Rect rect, float travel, float value, bool compact,
                 const ControlSkin& skin);
void paint_bat_toggle(const ui::Painter& painter, ui::Vec2 centre, bool on, bool compact);
void paint_lamp_window(const ui::Painter& painter, ui::Rect rect, ui::Color32 colour, bool lit);
void paint_led(const ui::Painter& painter, ui::Vec2 centre, float radius, ui::Color32 colour,
               bool lit);
void paint_lever(const ui::Painter& painter, ui::Rect rect, bool on, bool pressed);
// The look of `skin.style` 0..10; compact below 60 px of height.
void paint_switch(const ui::Painter& painter, ui::Rect rect, const ControlSkin& skin, bool on,
                  bool enabled, bool pressed);
void paint_focus_mark(const ui::Painter& painter, ui::Rect rect, const ui::Response& response,
                      ui::Color32 colour);

}  // namespace nattle::views
