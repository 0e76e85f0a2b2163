// Every control in every variant, size and state, rendered through the software
// rasterizer with the kit's real fonts in the light and the dark theme, and written as
// "controls-gallery-light.png" and "controls-gallery-dark.png" in the test folder to look
// at. Each cell is its own small frame with the pointer resting on, or pressing, the
// control (or with the keyboard focus on it); the cells are then laid out on one sheet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/components/toggle.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/fonts.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

using ui::Color32;

enum class State { Rest, Hover, Pressed, Focused, Disabled, Caption };

struct Cell {
  float width;
  float height;
  State state;
  std::function<void(ui::Ui&, const Theme&)> build;
  bool flat = false;
  bool comfortable = false;
};

constexpr float kScale = 2.0f;  // pixels per point
constexpr float kMargin = 8.0f;

class Gallery {
 public:
  explicit Gallery(bool dark) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h_.ctx());
    h_.set_pixels_per_point(kScale);
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;  // every state shows at once
  }

  // Renders one cell; false when it came out blank (only the background).
  bool render(const Cell& cell, testing::FramePixels& sheet, float x, float y) {
    settings_.comfortable = cell.comfortable;
    state::write(h_.ctx(), key_fixed(keys::kControlStyle),
                 cell.flat ? ControlStyle::Flat : ControlStyle::Standard);
    const Theme theme = Theme::from_settings(h_.ctx(), settings_);
    theme.install(h_.ctx(), false);
    h_.set_screen_size({cell.width, cell.height});
    auto build = [&](ui::Ui& ui) {
      ui::Ui inner = ui.child({{kMargin, kMargin}, {cell.width - kMargin, cell.height - kMargin}},
                              ui::Layout::top_down());
      if (cell.state == State::Disabled) inner.disable();
      cell.build(inner, theme);
    };
    h_.pointer_gone();
    h_.ctx().clear_focus();
    step(build);
    const ui::Vec2 target{kMargin + 8.0f, kMargin + 10.0f};
    if (cell.state == State::Hover || cell.state == State::Pressed) h_.move_to(target);
    if (cell.state == State::Pressed) h_.press();
    if (cell.state == State::Focused) h_.key_press(ui::Key::tab);
    step(build);
    ui::FrameOutput out = step(build);
    // A fresh rasterizer needs every texture the context ever sent (the white texel of
    // the first frame, every glyph patch since).
    out.textures.set = textures_;
    const auto w = static_cast<std::uint32_t>(cell.width * kScale);
    const auto hgt = static_cast<std::uint32_t>(cell.height * kScale);
    const testing::FramePixels pixels = testing::render_frame_pixels(out, w, hgt, theme.background);
    if (cell.state == State::Pressed) h_.release();
    bool inked = false;
    const auto bg = pixels.at(0, 0);
    for (std::uint32_t row = 0; row < hgt; ++row) {
      for (std::uint32_t col = 0; col < w; ++col) {
        const auto p = pixels.at(col, row);
        inked |= p != bg;
        const std::uint32_t sx = static_cast<std::uint32_t>(x * kScale) + col;
        const std::uint32_t sy = static_cast<std::uint32_t>(y * kScale) + row;
        if (sx < sheet.width && sy < sheet.height)
          sheet.pixels[static_cast<std::size_t>(sy) * sheet.width + sx] = p;
      }
    }
    return inked;
  }

 private:
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build) {
    const ui::FrameOutput& out = h_.step(build);
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }

  ui::Harness h_{{200, 60}};
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
  ThemeSettings settings_;
};

const char* state_name(State s) {
  switch (s) {
    case State::Rest:
      return "rest";
    case State::Hover:
      return "hover";
    case State::Pressed:
      return "pressed";
    case State::Focused:
      return "focused";
    case State::Disabled:
      return "disabled";
    default:
      return "";
  }
}

Cell caption(std::string text, float width = 150.0f) {
  return {width, 40.0f, State::Caption, [text](ui::Ui& ui, const Theme& theme) {
            ui.painter().text({0, 12}, {ui::Align::min, ui::Align::center}, text,
                              ui::FontId{12.0f, std::string(kEmphasisFamily)}, theme.text_muted);
          }};
}

using Row = std::vector<Cell>;

std::vector<Row> gallery_rows() {
  const State states[] = {State::Rest, State::Hover, State::Pressed, State::Focused,
                          State::Disabled};
  const Color32 amber = Color32::from_rgb(245, 178, 66);
  std::vector<Row> rows;

  Row header{caption("Button")};
  for (State s : states) header.push_back(caption(state_name(s)));
  rows.push_back(header);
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
         return Button::primary("Export every stem to its own file")
             .trailing_icon(Icon::ChevronDown)
             .shortcut({ui::Modifiers::command_only(), ui::Key::e})
             .fill_width(true)
             .size(s);
       }},
  };
  for (const Content& c : contents) {
    Row row{caption(c.name)};
    for (ButtonSize size :
         {ButtonSize::Standard, ButtonSize::Small, ButtonSize::Medium, ButtonSize::Large}) {
      row.push_back({150, 50, State::Rest,
                     [make = c.make, size](ui::Ui& ui, const Theme&) { make(size).show(ui); }});
    }
    Cell comfy{150, 50, State::Rest,
               [make = c.make](ui::Ui& ui, const Theme&) { make(ButtonSize::Standard).show(ui); }};
    comfy.comfortable = true;
    row.push_back(comfy);
    rows.push_back(row);
  }

  // Icon buttons.
  Row icon_header{caption("Icon button")};
  for (State s : states) icon_header.push_back(caption(state_name(s), 190));
  rows.push_back(icon_header);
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
         ui.horizontal([amber](ui::Ui& row) {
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
  for (bool on : {false, true}) {
    Row row{caption(on ? "On" : "Off")};
    for (State s : states) {
      row.push_back({150, 40, s, [on](ui::Ui& ui, const Theme&) {
                       bool value = on;
                       Toggle(value, "Follow").show(ui);
                     }});
    }
    rows.push_back(row);
  }
  Row toggle_sizes{caption("Toggle sizes")};
  for (ToggleSize size :
       {ToggleSize::Standard, ToggleSize::Small, ToggleSize::Medium, ToggleSize::Large}) {
    toggle_sizes.push_back({150, 50, State::Rest, [size](ui::Ui& ui, const Theme&) {
                              bool value = true;
                              Toggle(value, "Snap").size(size).show(ui);
                            }});
  }
  rows.push_back(toggle_sizes);

  Row seg_header{caption("Segmented", 150)};
  for (State s : states) seg_header.push_back(caption(state_name(s), 220));
  rows.push_back(seg_header);
  for (bool flat_look : {false, true}) {
    Row row{caption(flat_look ? "Flat style" : "Default")};
    for (State s : states) {
      Cell c{220, 40, s, [](ui::Ui& ui, const Theme&) {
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
                           SegmentedControl("speed").size(size).width(200).show(ui, selected,
                                                                                segments);
                         }});
  }
  rows.push_back(seg_sizes);

  // Surfaces.
  rows.push_back({caption("Surfaces"), caption("shadow 1"), caption("surface"), caption("scrim"),
                  caption("gradient"), caption("glass panel", 220)});
  Row surfaces{caption("")};
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        const ui::Rect r = ui.max_rect().shrink(10);
                        if (auto s = surface_shadow(r, 12, theme.dark, 1.0f)) ui.painter().add(*s);
                        ui.painter().rect_filled(r, ui::CornerRadius::same(12), theme.raised);
                        paint_surface(ui.painter(), r, 12, theme, 1.0f);
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        const ui::Rect r = ui.max_rect().shrink(4);
                        paint_shadow(ui.painter(), r, 10, elevation_shadow(theme.dark, 2));
                        ui.painter().rect_filled(r, ui::CornerRadius::same(10), theme.raised);
                        paint_surface(ui.painter(), r, 10, theme, 1.0f);
                        paint_inset_highlight(ui.painter(), r, ui::CornerRadius::same(10),
                                              Color32::from_rgba_unmultiplied(255, 255, 255, 60));
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        Button::primary("Behind").show(ui);
                        paint_scrim(ui.painter(), ui.max_rect(), 8, theme.dark, 1.0f);
                      }});
  surfaces.push_back({150, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        paint_vertical_gradient(ui.painter(), ui.max_rect(),
                                                ui::CornerRadius{14, 14, 4, 4}, theme.accent,
                                                theme.surface);
                      }});
  surfaces.push_back({220, 90, State::Rest, [](ui::Ui& ui, const Theme& theme) {
                        Button::secondary("Underneath").show(ui);
                        paint_glass_panel(ui.painter(), ui.max_rect(), 12, theme.dark, theme.accent,
                                          "Drop audio here");
                      }});
  rows.push_back(surfaces);
  return rows;
}

void render_sheet(bool dark, const char* file) {
  Gallery gallery(dark);
  const auto rows = gallery_rows();
  float sheet_w = 0.0f, sheet_h = 0.0f;
  for (const Row& row : rows) {
    float w = 0.0f, h = 0.0f;
    for (const Cell& c : row) {
      w += c.width;
      h = std::max(h, c.height);
    }
    sheet_w = std::max(sheet_w, w);
    sheet_h += h;
  }
  testing::FramePixels sheet;
  sheet.width = static_cast<std::uint32_t>(sheet_w * kScale);
  sheet.height = static_cast<std::uint32_t>(sheet_h * kScale);
  ThemeSettings s;
  s.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  ui::Context probe;
  const Color32 bg = Theme::from_settings(probe, s).background;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height,
                      {bg.r, bg.g, bg.b, bg.a});
  float y = 0.0f;
  for (const Row& row : rows) {
    float x = 0.0f, h = 0.0f;
    for (const Cell& c : row) {
      const bool inked = gallery.render(c, sheet, x, y);
      if (c.state != State::Caption) {
        EXPECT_TRUE(inked) << file << " at " << x << ", " << y;
      }
      x += c.width;
      h = std::max(h, c.height);
    }
    y += h;
  }
  EXPECT_TRUE(testing::write_frame_png(sheet, file));
}

TEST(ControlsGallery, EveryVariantSizeAndStateRendersInBothThemes) {
  render_sheet(false, "controls-gallery-light.png");
  render_sheet(true, "controls-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel
