// The status and value controls (badges, tag chips, progress bars, key caps, colour
// swatches, faders, slider handles, slider rows, section headings) in their states,
// rendered through the software rasterizer with the kit's real fonts in the light and
// the dark theme, and written as "indicators-gallery-light.png" and
// "indicators-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/color_swatch.h"
#include "ostrel/components/key_caps.h"
#include "ostrel/components/progress_bar.h"
#include "ostrel/primitives/fader.h"
#include "ostrel/primitives/slider_row.h"
#include "ostrel/shell/heading.h"
#include "support/gallery.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

using ui::Color32;
using State = testing::GalleryState;
using Cell = testing::GalleryCell;
using Row = testing::GalleryRow;
using testing::caption;
using testing::state_name;

// Headers and rows both walk this array, which keeps each caption above the cells of its state.
const State kStates[] = {State::Rest, State::Hover, State::Pressed, State::Focused,
                         State::Disabled};

// The width must match the one given to the state_row calls below it, or the captions drift away
// from their columns.
Row state_header(const char* name, float width) {
  Row row{caption(name)};
  for (State s : kStates) row.push_back(caption(state_name(s), width));
  return row;
}

// One cell per state, each showing `build`.
Row state_row(const char* name, float width, float height,
              const std::function<void(ui::Ui&, const Theme&)>& build) {
  // The state travels in the cell and build is not told about it, so one function serves all five
  // cells and a control has to pick up its state from the Ui or its response.
  Row row{caption(name)};
  for (State s : kStates) row.push_back({width, height, s, build});
  return row;
}

// The cell functions run after this function has returned, so they must capture locals by value; a
// reference to an array or loop variable here would dangle. Theme colours are read from the theme
// passed in at paint time, which lets the same rows serve both themes.
std::vector<Row> gallery_rows() {
  std::vector<Row> rows;

  // Badges and chips.
  rows.push_back({caption("Badge"), caption("Neutral", 110), caption("Accent", 110),
                  caption("Success", 110), caption("Warning", 110), caption("Danger", 110),
                  caption("tone 7", 110)});
  // The empty caption fills the name column, so the badges line up under the tone captions of the
  // row above.
  Row badges{caption("")};
  // Tones, words and the captions above are matched by position. The last value, 7, is none of the
  // named tones listed here and shows how a badge treats such a value.
  const BadgeTone tones[] = {BadgeTone::Neutral, BadgeTone::Accent, BadgeTone::Success,
                             BadgeTone::Warning, BadgeTone::Danger, static_cast<BadgeTone>(7)};
  const char* words[] = {"Draft", "New", "Ready", "3 left", "Failed", "Other"};
  // The count is written out, so a new tone needs a new word, a new caption and a higher limit.
  // The lambda copies its tone and its word pointer, which points to a string literal and stays
  // valid.
  for (int i = 0; i < 6; ++i)
    badges.push_back(
        {110, 40, State::Rest, [tone = tones[i], word = words[i]](ui::Ui& ui, const Theme&) {
           Badge(word, tone).show(ui);
         }});
  rows.push_back(badges);
  // The extremes of badge text: empty, a single character and two lines, the last in a cell 56
  // points high instead of 40.
  rows.push_back({caption("Badge sizes"),
                  {110, 40, State::Rest, [](ui::Ui& ui, const Theme&) { Badge("").show(ui); }},
                  {110, 40, State::Rest,
                   [](ui::Ui& ui, const Theme&) { Badge("7", BadgeTone::Accent).show(ui); }},
                  {110, 56, State::Rest, [](ui::Ui& ui, const Theme&) {
                     Badge("Two\nlines", BadgeTone::Warning).show(ui);
                   }}});
  Row chips{caption("Tag chip")};
  struct Chip {
    Icon icon;
    const char* text;
    BadgeTone tone;
    bool pulse;
    // Passed in as a fixed number instead of being taken from a clock, so the pulsing chips look
    // the same on every run. The chips that do not pulse pass 0.
    float phase;
  } chip_kinds[] = {
      {Icon::None, "A", BadgeTone::Neutral, false, 0},
      {Icon::None, "v2.4.1", BadgeTone::Accent, false, 0},
      {Icon::Tag, "Release", BadgeTone::Neutral, false, 0},
      {Icon::None, "Live", BadgeTone::Success, true, 0.0f},
      {Icon::None, "Live", BadgeTone::Success, true, 0.5f},
      {Icon::Sparkles, "Beta", BadgeTone::Warning, true, 0.25f},
      {Icon::None, "Offline", BadgeTone::Danger, true, 0.5f},
  };
  // Copies the whole Chip into the lambda, because chip_kinds is gone by the time the cell is
  // painted.
  for (const Chip& c : chip_kinds)
    chips.push_back({110, 40, State::Rest, [c](ui::Ui& ui, const Theme& theme) {
                       tag_chip(ui, theme, c.icon, c.text, c.tone, c.pulse, c.phase);
                     }});
  rows.push_back(chips);

  // Progress bars.
  rows.push_back({caption("Progress bar"), caption("determinate", 220), caption("busy", 220),
                  caption("tones and heights", 220), caption("narrow", 110)});
  rows.push_back(
      {caption(""),
       {220, 100, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          // The bars carry different id strings, in this cell and across the row, so that they are
          // told apart even where their labels are missing.
          ProgressBar("a", 0.0f).label("Waiting").show(ui);
          ui.add_space(6);
          ProgressBar("b", 0.42f).label("Exporting stems").show(ui);
        }},
       {220, 100, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          ProgressBar("c", 0.3f).label("Separating").busy(true).show(ui);  // middle
          ui.add_space(6);
          ProgressBar("d", 0.3f).label("Analysing chords").value_text("model 2 of 3").show(ui);
        }},
       {220, 100, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          // No label here, and a height of 3 against 14 on the next bar, to compare a thin and a
          // thick track.
          ProgressBar("e", 1.0f).tone(BadgeTone::Success).height(3).show(ui);
          ui.add_space(6);
          // 0.996 is 99.6 percent: rounding to the nearest whole number would read 100, cutting
          // off would read 99, so the picture shows which one an almost full bar gets.
          ProgressBar("f", 0.996f).tone(BadgeTone::Danger).height(14).label("Disk").show(ui);
          ui.add_space(6);
          ProgressBar("g", 0.6f).tone(BadgeTone::Neutral).show_percent(false).show(ui);
        }},
       {110, 100, State::Rest, [](ui::Ui& ui, const Theme&) {
          // In half the width of the other cells, the label and the percentage compete for the
          // same line.
          ProgressBar("h", 0.5f).label("Exporting every stem").show(ui);
          ui.add_space(6);
          ProgressBar("i", 0.5f).label("Too narrow").show(ui);
        }}});
  Cell sweep{220, 50, State::Rest, [](ui::Ui& ui, const Theme&) {
               ProgressBar("s", 0.0f).label("Busy, at its start").busy(true).show(ui);
             }};
  // Only this cell sets motion. The busy bar "c" leaves it at its default and shows the sweep in
  // the middle, while this one shows it at its start.
  sweep.motion = true;
  // The same busy bar in a disabled cell, with motion left at its default.
  Cell disabled_busy{220, 50, State::Disabled, [](ui::Ui& ui, const Theme&) {
                       ProgressBar("t", 0.0f).label("Busy, disabled").busy(true).show(ui);
                     }};
  rows.push_back({caption("Busy sweep"), sweep, disabled_busy});

  // Key caps.
  rows.push_back(
      {caption("Key caps"),
       {110, 40, State::Rest, [](ui::Ui& ui, const Theme&) { KeyCaps::show(ui, "K"); }},
       {150, 40, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          // Several keys go in as an array of views, one cap for each entry, while the single cap
          // before it passes a plain string.
          const std::string_view keys[] = {"Ctrl", "K"};
          KeyCaps::show(ui, keys);
        }},
       {190, 40, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          const std::string_view keys[] = {"Ctrl", "Shift", "P"};
          KeyCaps::show(ui, keys);
        }},
       {220, 40, State::Rest, [](ui::Ui& ui, const Theme& theme) {
          // A search field's hint: one cap inside a field.
          const ui::Rect field{ui.cursor(), ui.cursor() + ui::Vec2{200, 24}};
          // Painted straight at the cursor without allocating space. The order matters: the
          // field's background goes first, or it would cover the text and the cap.
          ui.painter().rect(field, ui::CornerRadius::same(5), theme.raised, {1, theme.border});
          ui.painter().text({field.min.x + 8, field.center().y},
                            {ui::Align::min, ui::Align::center}, "Search",
                            ui::FontId{12, "proportional"}, theme.text_muted);
          // The position passed is 3 points in from the field's right edge and halfway down its
          // height.
          paint_key_cap_at(ui.painter(), theme, field.max.x - 3, field.center().y, "Ctrl+F");
        }}});

  // Colour swatches.
  const auto accents = [](ui::Ui& ui, const Theme& theme) {
    // The same four swatches are built in all five state cells. Each colour is derived from the
    // cell's own theme, so the light and the dark picture can differ.
    ui.horizontal([&](ui::Ui& row) {
      const Accent all[] = {Accent::Blue, Accent::Teal, Accent::Amber, Accent::Graphite};
      // Used both as label and as id salt, so the names must stay distinct and in the order of the
      // accents above. Index 1, Teal, is the selected one.
      const char* names[] = {"Blue", "Teal", "Amber", "Graphite"};
      for (int i = 0; i < 4; ++i)
        ColorSwatch(theme.with_accent(all[i]).accent)
            .label(names[i])
            .id_salt(names[i])
            .interactive(true)
            .selected(i == 1)
            .show(row);
    });
  };
  rows.push_back(state_header("Colour swatch", 150));
  rows.push_back(state_row("Accent row", 150, 40, accents));
  rows.push_back({caption("Passive sizes"),
                  {150, 52, State::Rest,
                   [](ui::Ui& ui, const Theme&) {
                     ui.horizontal([](ui::Ui& row) {
                       // One very small, one medium and one large size; 50 points still fit into
                       // the cell height of 52.
                       for (float size : {4.0f, 16.0f, 50.0f})
                         ColorSwatch(Color32::from_rgb(220, 60, 90)).size(size).show(row);
                     });
                   }},
                  {150, 52, State::Hover, [](ui::Ui& ui, const Theme&) {
                     // This swatch never asks to be interactive, so the hover state shows what the
                     // pointer does to a passive one, here while it is selected.
                     ColorSwatch(Color32::from_rgb(60, 180, 120)).size(24).selected(true).show(ui);
                   }}});

  // Faders and handles: the caller's response drives their looks.
  const FaderColours green_red{Color32::from_rgb(52, 199, 120), Color32::from_rgb(239, 83, 80)};
  rows.push_back(state_header("Fader", 220));
  for (float width : {180.0f, 200.0f}) {
    // The caption follows from the width: 180 is below 190 and gives "180 points", 200 gives the
    // other.
    rows.push_back(state_row(
        width < 190 ? "180 points" : "200 points", 220, 50, [=](ui::Ui& ui, const Theme&) {
          // The response has to come first, since paint_fader takes both its rectangle and its
          // hover, press and focus looks from it.
          const ui::Response r = ui.allocate_response({width, 34}, ui::Sense::click_and_drag());
          paint_fader(ui, r.rect, green_red, 0.65f, r);
        }));
  }
  rows.push_back(state_row("Slider handle", 220, 50, [](ui::Ui& ui, const Theme& theme) {
    const ui::Response r = ui.allocate_response({200, 30}, ui::Sense::click_and_drag());
    const float y = r.rect.center().y;
    // The track is drawn before the handles so that they lie on top of it.
    ui.painter().line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {2, theme.border});
    // The outer two handles are asked for 40 points beyond the ends of the rectangle, the middle
    // one at its centre. The rectangle is 200 wide in a 220 cell, so a handle drawn at the
    // requested place would fall outside the cell.
    paint_slider_handle(ui.painter(), theme, r.rect, y, r.rect.min.x - 40, r);
    paint_slider_handle(ui.painter(), theme, r.rect, y, r.rect.center().x, r);
    paint_slider_handle(ui.painter(), theme, r.rect, y, r.rect.max.x + 40, r);
  }));

  // Slider rows.
  struct RowLook {
    const char* name;
    SliderLook look;
    const char* text;
    // The width of the control itself. The cell stays 220 wide for all looks, so "Narrow" leaves
    // 170 points empty.
    float width;
  } looks[] = {
      {"Speed", {0.5f, Color32::from_rgb(250, 170, 40), 0.62f, false}, "1.25×", 200},
      {"Pitch", {0.5f, Color32::from_rgb(90, 160, 250), 0.3f, true}, "−2 st", 200},
      {"Pitch at 0", {0.5f, Color32::from_rgb(90, 160, 250), 0.0f, true}, "−12 st", 200},
      {"Narrow", {std::nullopt, Color32::from_rgb(250, 170, 40), 0.5f, false}, "50%", 50},
  };
  rows.push_back(state_header("Slider row", 220));
  for (const RowLook& l : looks) {
    // Takes a copy of the look, since the array ends with this function. Every look is painted in
    // all five states, which makes 4 x 5 = 20 cells.
    rows.push_back(state_row(l.name, 220, 40, [l](ui::Ui& ui, const Theme&) {
      const ui::Response r = ui.allocate_response({l.width, 24}, ui::Sense::click_and_drag());
      paint_slider_row(ui, r.rect, r, l.look, l.text);
    }));
  }

  // Section headings.
  rows.push_back({caption("Section heading"), caption("page form", 330),
                  caption("with trailing content", 330), caption("compact", 330)});
  rows.push_back(
      {caption(""),
       {330, 110, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          // The caption mixes in ß, which takes two bytes in UTF-8, so any handling byte by byte
          // would show up as a broken letter.
          SectionHeading("Audio output")
              .caption("Straße & playback")
              .description("Where the mix goes and how large its buffers are.")
              .separator(true)
              .show(ui);
          // A plain label after the heading makes the space below its separator visible.
          ui::label(ui, "Next row");
        }},
       {330, 110, State::Rest,
        [](ui::Ui& ui, const Theme&) {
          // The trailing button is drawn by a callback into the Ui that show_with hands over;
          // drawing it into the outer ui would put it below the heading instead of beside it.
          SectionHeading("Shortcuts")
              .description("Keys that work in every view.")
              .show_with(ui, [](ui::Ui& area) { Button::secondary("Reset all").show(area); });
        }},
       {330, 110, State::Rest, [](ui::Ui& ui, const Theme&) {
          // Two compact headings stacked in one cell, the first with a caption and a badge, the
          // second with a separator, so their spacing can be compared.
          SectionHeading("Stems")
              .compact(true)
              .caption("Mixer")
              .icon(Icon::Layers)
              .show_with(ui, [](ui::Ui& area) { Badge("6", BadgeTone::Accent).show(area); });
          SectionHeading("Effects")
              .compact(true)
              .icon(Icon::SlidersVertical)
              .separator(true)
              .show(ui);
        }}});
  return rows;
}

TEST(IndicatorsGallery, EveryControlRendersInBothThemes) {
  // The rows are built anew for each theme, so nothing a cell holds carries over from the light
  // run to the dark one. The file names must differ, or the second picture would replace the
  // first.
  testing::render_gallery(false, gallery_rows(), "indicators-gallery-light.png");
  testing::render_gallery(true, gallery_rows(), "indicators-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel
