#pragma once
// What the timeline draws below its ruler and chord lane: the six stacked stem lanes
// (a waveform per stem and a name cell that solos it), the single mix lane shown when
// stems are not, and the empty canvas with the tape deck while no song is open. Times
// are milliseconds; the timeline hands the window and the playhead each frame.
//
// [ui thread]

#include <cstdint>
#include <span>

#include "base/language.h"
#include "ostrel/studio/waveform_preview/lane.h"
#include "state/editor/app_command.h"
#include "tamblin/practice_session.h"
#include "tamblin/waveform_point.h"
#include "ui/geometry.h"

namespace ostrel {
struct Theme;
}
namespace ui {
class Painter;
class Ui;
struct Response;
}  // namespace ui

namespace tamblin::views {

// The colours of the timeline, derived each frame from the canvas's theme.
struct LanePalette {
  ui::Color32 base;      // the canvas fill
  ui::Color32 faint;     // the chord band
  ui::Color32 link;      // current and hovered chords, their ticks and labels
  ui::Color32 label;     // ordinary chord labels
  ui::Color32 rule;      // ordinary chord ticks
  ui::Color32 playhead;  // the playhead line and triangle
  ui::Color32 halo;      // the wide line under the playhead
  ui::Color32 loop;      // an enabled loop
  ui::Color32 tag_text;  // the A and B letters
};
LanePalette lane_palette(const ostrel::Theme& theme);

// The name size of stem lanes of height `lane_height`: 0.55 of it within 9.5..12.5.
float stem_name_size(float lane_height);

// The six stem lanes over `lanes` (the 100-point name column lies left of it), window in
// ms, playhead as a fraction of the lanes' width. A click on a name cell of a stem with a
// waveform appends ToggleSolo. Nothing without per-stem overviews.
void paint_stem_lanes(ui::Ui& ui, const PracticeSession& session, base::Language language,
                      ui::Rect lanes, std::uint64_t window_start_ms, std::uint64_t window_end_ms,
                      float playhead, editor::CommandList& commands);

// The mix waveform at the overview level that suits the window.
void paint_mix_lane(const ui::Painter& painter, const PracticeSession& session, ui::Rect lanes,
                    std::uint64_t window_start_ms, std::uint64_t window_end_ms, float playhead,
                    const ostrel::Theme& theme);

// The played and unplayed colour sets of the mix lane.
struct MixColours {
  ostrel::studio::LaneColourSet played;
  ostrel::studio::LaneColourSet unplayed;
};
MixColours mix_lane_colours(const ostrel::Theme& theme);

// The mix waveform as one triangle mesh over `rect`: window_start..window_end are
// fractions of the points; 7 vertex rows per column when the rect is 52 points or
// taller, else 5. Nothing for no points, a rect that is not finite or not visible, or an
// invalid window.
void build_mix_waveform_mesh(const MixColours& colours, const ui::Painter& painter, ui::Rect rect,
                             std::span<const WaveformPoint> points, double window_start,
                             double window_end, float playhead);

// The empty canvas: the tape deck over `canvas.rect` and the call to open a song —
// "Release to open" while files are dragged over an interactive canvas.
void paint_empty_canvas(const ui::Painter& painter, const ui::Response& canvas,
                        const ostrel::Theme& theme, bool interactive, bool plugin,
                        base::Language language);

}  // namespace tamblin::views
