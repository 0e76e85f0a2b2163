#pragma once
// The time ruler under (or over) a waveform: a baseline, a tick at every multiple of a
// step chosen for about one tick per 75 points, and minute:second labels (with
// hundredths when the step is under a second, after the language's decimal separator).
// The stem player's timeline ruler is this ruler across its whole row.
//
// [ui thread]

#include <cstdint>
#include <string>

#include "base/language.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// The first of 50 ms, 100 ms, … 5 h that is at least span / max(width / 75, 1); beyond
// that table the quotient rounded up to whole hours (saturating).
std::uint64_t ruler_step_ms(std::uint64_t span_ms, float width);

// "m:ss" below one hour, "h:mm:ss" from one hour; with ".hh" (or ",hh") hundredths when
// the step is under a second.
std::string format_ruler_time(std::uint64_t time_ms, std::uint64_t step_ms,
                              base::Language language);

// Allocates the available width x 22 points and draws the ruler for start..end along
// left_x..right_x (normally the waveform preview's content rectangle); nothing when
// start >= end, left_x >= right_x or the row is not visible.
void show_waveform_ruler(ui::Ui& ui, float left_x, float right_x, std::uint64_t start_ms,
                         std::uint64_t end_ms);

}  // namespace ostrel::studio
