#pragma once
// The end of the transport bar outside host input: the time readout, the seek lane over
// the source with its passage markers, and the two buttons that loop the quiet or the
// loud passage. Pushes SeekTo and LoopPassage. [ui thread]

#include <optional>
#include <string>
#include <string_view>

#include "nattle/service/tracks/passages.h"
#include "ostrel/i18n/catalog.h"
#include "views/frame/view_table.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// "mm:ss.t": minutes (at least two digits), seconds, tenths (cut, not rounded), with
// the language's decimal separator; a negative or non-finite time reads 0.
std::string format_clock(double seconds, ostrel::Language language);
// Whether the readout draws the text in segment digits: only digits, ':', ',' and '.',
// and at least one character.
bool segment_clock_text(std::string_view text);
// The segment cell of `text` in a box this wide: (width - 6) / its readout weight (at
// least 1), at most 6.6 points.
float segment_cell_width(std::string_view text, float box_width);
// One decimal and " LUFS"; a value that rounds to zero has no minus sign.
std::string loudness_text(float lufs, ostrel::Language language);
// The loop is this passage exactly (start, end and loudness).
bool passage_selected(const std::optional<Passage>& loop, const Passage& passage);
// The lane's tooltip at a fraction: the time there, then each passage that holds it
// (start <= fraction < end), quiet first, with its label and loudness; `catalog` is
// the plug-in's.
std::string lane_hover_text(const ostrel::Catalog& catalog, float fraction, double duration,
                            const std::optional<Passage>& quiet,
                            const std::optional<Passage>& loud);
// The room the passage buttons take: per passage found, the button and the item
// spacing; 0 without an analysis.
float passage_buttons_width(ui::Ui& ui, const ViewModel& model, bool compact);
// Readout, lane (`lane_width` points, at least 88), an 8-point gap, passage buttons.
void show_transport_lane(ui::Ui& ui, ViewFrame& frame, float lane_width, bool compact);

}  // namespace nattle::views
