#pragma once
// Material on the note grid that is not the edited vocal: the guide tracks' segments as
// soft bars behind the notes, and the notes of up to three further voices as coloured
// bars with a centre line and their pitch name over the notes.
//
// [ui thread]

#include <cstdint>
#include <span>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ostrel::pitch {

// The colours of voices 0, 1 and 2 (a higher voice number takes voice 2's).
ui::Color32 voice_colour(std::uint8_t voice);

// Hidden tracks are skipped; a segment under 5 points is drawn 5 wide.
void paint_guide_tracks(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                        std::span<const GuideTrack> guides);
// A note under 8 points is drawn 8 wide; from 34 points it carries its pitch name.
void paint_voice_notes(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                       std::span<const VoiceNote> voices);

}  // namespace ostrel::pitch
