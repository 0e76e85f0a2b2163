#pragma once
// The two faces of Dod Ederez in the detail bar: the version compare bar while a
// comparison runs, the assist progress while the panel is open. Both only draw and
// push actions (and the compare bar flips its own changes toggle). [ui thread]

#include <cstdint>
#include <string>

#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"
#include "views/frame/view_table.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// Spacing of the compare bar's three buttons, in points.
float compare_bar_spacing(float width) noexcept;
// The segment's text size: 13 x (segment width - 10) / (text width at 13 points, at
// least 1), clamped to 11..13 points.
float segment_text_size(float segment_width, float text_width_at_13) noexcept;
// The segment shown selected: My version (3) while busy, else the selected edit.
std::uint8_t shown_segment(bool busy, std::uint8_t selected) noexcept;
// A click on the changes toggle: flips the flag; turning it off selects the spectrum
// display.
void flip_show_changes(bool& show_changes, std::uint8_t& display) noexcept;

void show_compare_bar(ui::Ui& ui, ui::Rect bar, ViewFrame& frame);

// The progress bar's message: what the user has to do, or "Analyzing" with the whole
// per cent in the language's percent format once audio arrives.
std::string assist_progress_text(const ostrel::Catalog& catalog, bool host_input, bool live_input,
                                 float progress);
// The card's label in the catalog's language for the panel state and progress.
std::string_view assist_card_label(const ostrel::Catalog& catalog, bool panel_open,
                                   bool host_or_live, float progress);

void show_assist_progress(ui::Ui& ui, ui::Rect bar, ViewFrame& frame);

// The card's height for the available width: 0.38 of it within 67..110 points.
float assist_card_height(float width) noexcept;
// The Dod Ederez card of the side surface: starts, follows and cancels the analysis
// (pushes ToggleMixAssist on a click).
void show_mix_assist_card(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
