// Every control in every variant, size and state, rendered through the software
// rasterizer with the kit's real fonts in the light and the dark theme, and written as
// "controls-gallery-light.png" and "controls-gallery-dark.png" in the picture folder to look
// at.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/components/toggle.h"
#include "ostrel/primitives/surface.h"
#include "support/gallery.h"

namespace ostrel {
namespace {

using ui::Color32;

using State = testing::GalleryState;
using Cell = testing::GalleryCell;
using Row = testing::GalleryRow;
using testing::caption;
using testing::state_name;

// Builds the whole sheet as rows of cells, each row led by a caption. A cell holds its width,
// height, state and a drawing callback. The callbacks run after this function has returned, so
// they capture by value what they need from its local tables; a reference would dangle. The theme
// comes in as a callback argument, which lets the same rows serve both themes.
std::vector<Row> gallery_rows() {
  const State states[] = {State::Rest, State::Hover, State::Pressed, State::Focused,
                          State::Disabled};
  const Color32 amber = Color32::from_rgb(245, 178, 66);
  std::vector<Row> rows;

  // The header and the button rows walk the same states array, which keeps each column under its
  // own title. Reordering the array moves both together.
  Row header{caption("Button")};
  for (State s : states) header.push_back(caption(state_name(s)));
  rows.push_back(header);
  // The table holds functions that make a button, not finished buttons, so each draw builds a new
  // one and no cell shares an object with another.
  struct Variant {
    const char* name;
    std::function<Button()> make;
  } variants[] = {
      {"Primary", [] { return Button::primary("Export").leading_icon(Icon::Download); }},
      {"Secondary", [] { return Button::secondary("Export").leading_icon(Icon::Download); }},
      {"Ghost", [] { return Button::ghost("Export").leading_icon(Icon::Download); }},
      {"DangerSubtle", [] { return Button::danger_subtle("Delete").leading_icon(Icon::Trash); }},
      {"Danger", [] { return Button::ghost("Delete").variant(ControlVariant::Danger); }},
      {"Selected", [] { return Button::secondary("Loop").selected(true).dot(DotTone::Accent); }},
      {"Tinted",
       [amber] { return Button::secondary("Speed").tint(amber).leading_icon(Icon::Gauge); }},
      {"Tinted selected",
       [amber] { return Button::secondary("Speed").tint(amber).selected(true); }},
  };
  for (const Variant& v : variants) {
    Row row{caption(v.name)};
    for (State s : states)
      row.push_back({150, 40, s, [make = v.make](ui::Ui& ui, const Theme&) { make().show(ui); }});
    rows.push_back(row);
  }
  // Two buttons share each cell to show them side by side in the flat look. The callback knows
  // nothing of that look: it is switched on by the cell's flag, set after the cell is built.
  Row flat{caption("Flat style")};
  for (State s : states) {
    Cell c{150, 40, s, [](ui::Ui& ui, const Theme&) {
             ui.horizontal([](ui::Ui& row) {
               Button::primary("Save").show(row);
               Button::secondary("Cancel").show(row);
             });
           }};
    c.flat = true;
    flat.push_back(c);
  }
  rows.push_back(flat);

  // Sizes and content.
  rows.push_back({caption("Button sizes"), caption("Standard"), caption("Small"), caption("Medium"),
                  caption("Large"), caption("comfortable")});
  // In these rows the columns stand for sizes instead of states, so the maker takes the size as an
  // argument and the cells stay at rest.
  struct Content {
    const char* name;
    std::function<Button(ButtonSize)> make;
  } contents[] = {
      {"Label", [](ButtonSize s) { return Button::secondary("Open file").size(s); }},
      {"Icon only",
       [](ButtonSize s) { return Button::ghost("").leading_icon(Icon::Settings).size(s); }},
      {"Both icons",
       [](ButtonSize s) {
         return Button::secondary("Stems")
             .leading_icon(Icon::Layers)
             .trailing_icon(Icon::ChevronDown)
             .size(s);
       }},
      {"Dot and hint",
       [](ButtonSize s) {
         return Button::secondary("Save")
             .dot(DotTone::Success)
             .shortcut({ui::Modifiers::command_only(), ui::Key::s})
             .size(s);
       }},
      {"Fill, cut label",
       [](ButtonSize s) {
         // The label is too long for the cell, and filling the width leaves it to compete with the
         // icon and the shortcut hint for the space, which forces the cut.
         return Button::primary("Export every stem to its own file")
             .trailing_icon(Icon::ChevronDown)
             .shortcut({ui::Modifiers::command_only(), ui::Key::e})
             .fill_width(true)
             .size(s);
       }},
  };
  for (const Content& c : contents) {
    Row row{caption(c.name)};
    // The order of the sizes must follow the captions of the "Button sizes" header, which are
    // written out by hand.
    for (ButtonSize size :
         {ButtonSize::Standard, ButtonSize::Small, ButtonSize::Medium, ButtonSize::Large}) {
      row.push_back({150, 50, State::Rest,
                     [make = c.make, size](ui::Ui& ui, const Theme&) { make(size).show(ui); }});
    }
    // The fifth column repeats the Standard size with the comfortable flag set on the cell, so any
    // difference from the first column comes from that flag.
    Cell comfy{150, 50, State::Rest,
               [make = c.make](ui::Ui& ui, const Theme&) { make(ButtonSize::Standard).show(ui); }};
    comfy.comfortable = true;
    row.push_back(comfy);
    rows.push_back(row);
  }

  // Icon buttons.
  Row icon_header{caption("Icon button")};
  // The captions are given the width of the cells below, 190, so that titles and columns line up.
  for (State s : states) icon_header.push_back(caption(state_name(s), 190));
  rows.push_back(icon_header);
  // These entries draw a whole group of buttons into the cell, unlike the makers above, which
  // return one button for the caller to show.
  struct IconKind {
    const char* name;
    std::function<void(ui::Ui&)> show;
  } icon_kinds[] = {
      {"Sizes, Ghost",
       [](ui::Ui& ui) {
         ui.horizontal([](ui::Ui& row) {
           for (IconButtonSize size :
                {IconButtonSize::Standard, IconButtonSize::Small, IconButtonSize::Medium,
                 IconButtonSize::Toolbar, IconButtonSize::Large})
             IconButton(Icon::Settings, "Settings").size(size).show(row);
         });
       }},
      {"Secondary, dot",
       [](ui::Ui& ui) {
         ui.horizontal([](ui::Ui& row) {
           IconButton(Icon::Bell, "Alerts")
               .variant(ControlVariant::Secondary)
               .dot(DotTone::Danger)
               .show(row);
           IconButton(Icon::Headphones, "Monitor").selected(true).show(row);
           IconButton(Icon::Play, "Play")
               .variant(ControlVariant::Primary)
               .size(IconButtonSize::Medium)
               .show(row);
         });
       }},
      {"Tinted caps",
       [amber](ui::Ui& ui) {
         // The inner callback has a scope of its own, so amber has to be captured a second time to
         // reach the buttons.
         ui.horizontal([amber](ui::Ui& row) {
           // Tinted buttons appear unselected and selected, each in its own colour, so the
           // selected look can be compared across tints.
           IconButton(Icon::Play, "Play").tint(amber).size(IconButtonSize::Large).show(row);
           IconButton(Icon::Repeat, "Loop")
               .tint(Color32::from_rgb(80, 200, 140))
               .selected(true)
               .size(IconButtonSize::Large)
               .show(row);
           IconButton(Icon::Mic, "Record")
               .tint(Color32::from_rgb(230, 70, 60))
               .selected(true)
               .size(IconButtonSize::Toolbar)
               .show(row);
         });
       }},
  };
  for (const IconKind& kind : icon_kinds) {
    Row row{caption(kind.name)};
    for (State s : states)
      row.push_back({190, 50, s, [show = kind.show](ui::Ui& ui, const Theme&) { show(ui); }});
    rows.push_back(row);
  }

  // Toggles and segmented controls.
  Row toggle_header{caption("Toggle")};
  for (State s : states) toggle_header.push_back(caption(state_name(s)));
  rows.push_back(toggle_header);
  // Off and on each get a row across all states, so the knob and track can be compared in both
  // positions.
  for (bool on : {false, true}) {
    Row row{caption(on ? "On" : "Off")};
    for (State s : states) {
      row.push_back({150, 40, s, [on](ui::Ui& ui, const Theme&) {
                       // The value is set again on each draw, so whatever the toggle does to it in
                       // one frame is gone in the next, and a pressed cell keeps the position its
                       // row is named after.
                       bool value = on;
                       Toggle(value, "Follow").show(ui);
                     }});
    }
    rows.push_back(row);
  }
  Row toggle_sizes{caption("Toggle sizes")};
  // Sizes are shown at rest and switched on only; the two rows above cover the states.
  for (ToggleSize size :
       {ToggleSize::Standard, ToggleSize::Small, ToggleSize::Medium, ToggleSize::Large}) {
    toggle_sizes.push_back({150, 50, State::Rest, [size](ui::Ui& ui, const Theme&) {
                              bool value = true;
                              Toggle(value, "Snap").size(size).show(ui);
                            }});
  }
  rows.push_back(toggle_sizes);

  // The first caption is 150 wide and the state captions are 220, matching the wider cells that
  // four segments need.
  Row seg_header{caption("Segmented", 150)};
  for (State s : states) seg_header.push_back(caption(state_name(s), 220));
  rows.push_back(seg_header);
  // Both looks use the same callback and differ only in the cell's flag, so the two rows can be
  // compared directly.
  for (bool flat_look : {false, true}) {
    Row row{caption(flat_look ? "Flat style" : "Default")};
    for (State s : states) {
      Cell c{220, 40, s, [](ui::Ui& ui, const Theme&) {
               // Index 1 selects "Stems". Like the segments, it is a local of the callback and
               // starts afresh on each draw, so the selection in the picture cannot drift between
               // frames.
               std::size_t selected = 1;
               const Segment segments[] = {{"Mix", Icon::SlidersVertical},
                                           {"Stems", Icon::Layers},
                                           {"Off", Icon::None, false},
                                           {"Chords"}};
               SegmentedControl("view").show(ui, selected, segments);
             }};
      c.flat = flat_look;
      row.push_back(c);
    }
    rows.push_back(row);
  }
  Row seg_sizes{caption("Segmented sizes")};
  for (SegmentedSize size : {SegmentedSize::Standard, SegmentedSize::Small, SegmentedSize::Medium,
                             SegmentedSize::Large}) {
    seg_sizes.push_back({220, 50, State::Rest, [size](ui::Ui& ui, const Theme&) {
                           std::size_t selected = 0;
                           const Segment segments[] = {{".5×"}, {"1×"}, {"1.25×"}};
                           // The fixed width of 200 stays inside the 220 cell and is the same for
                           // all sizes, which leaves the other effects of the size to be compared.
                           SegmentedControl("speed").size(size).width(200).show(ui, selected,
                                                                                segments);
                         }});
  }
  rows.push_back(seg_sizes);

  // Surfaces.
  rows.push_back({caption("Surfaces"), caption("shadow 1"), caption("surface"), caption("scrim"),
                  caption("gradient"), caption("glass panel", 220)});
  // The cells follow the order of the captions just above, and the last one is 220 wide to match
  // its title.
  Row surfaces{caption("")};
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        // The panel is drawn smaller than the cell so that its shadow has room to
                        // show around it.
                        const ui::Rect r = ui.max_rect().shrink(10);
                        // Later shapes cover earlier ones, so the shadow goes first, then the
                        // fill, then the surface finish. surface_shadow may give no shadow, in
                        // which case none is added.
                        if (auto s = surface_shadow(r, 12, theme.dark, 1.0f)) ui.painter().add(*s);
                        ui.painter().rect_filled(r, ui::CornerRadius::same(12), theme.raised);
                        paint_surface(ui.painter(), r, 12, theme, 1.0f);
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        const ui::Rect r = ui.max_rect().shrink(4);
                        paint_shadow(ui.painter(), r, 10, elevation_shadow(theme.dark, 2));
                        ui.painter().rect_filled(r, ui::CornerRadius::same(10), theme.raised);
                        paint_surface(ui.painter(), r, 10, theme, 1.0f);
                        // The highlight comes last; painted before the fill it would be hidden. It
                        // takes the same radius of 10 as the fill, so that both follow the same
                        // corners.
                        paint_inset_highlight(ui.painter(), r, ui::CornerRadius::same(10),
                                              Color32::from_rgba_unmultiplied(255, 255, 255, 60));
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        // The button is drawn before the scrim so that there is something
                        // underneath to show how far it dims.
                        Button::primary("Behind").show(ui);
                        paint_scrim(ui.painter(), ui.max_rect(), 8, theme.dark, 1.0f);
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        // The top corners have a radius of 14 and the bottom ones 4, so the
                        // picture shows whether the gradient follows each corner separately.
                        paint_vertical_gradient(ui.painter(), ui.max_rect(),
                                                ui::CornerRadius{14, 14, 4, 4}, theme.accent,
                                                theme.surface);
                      }});
  surfaces.push_back({220, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        // As with the scrim, the button comes first, to show what remains visible
                        // of content behind the glass.
                        Button::secondary("Underneath").show(ui);
                        paint_glass_panel(ui.painter(), ui.max_rect(), 12, theme.dark, theme.accent,
                                          "Drop audio here");
                      }});
  rows.push_back(surfaces);
  return rows;
}

// The rows are built anew for each theme and the flag picks dark or light, so both pictures hold
// the same cells in the same places and can be compared side by side.
TEST(ControlsGallery, EveryVariantSizeAndStateRendersInBothThemes) {
  testing::render_gallery(false, gallery_rows(), "controls-gallery-light.png");
  testing::render_gallery(true, gallery_rows(), "controls-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel
