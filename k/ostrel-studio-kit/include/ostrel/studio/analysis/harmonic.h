#pragma once
// The colour stage's two waterfalls, painted afresh each frame from the caller's list of
// recent analysis snapshots (entry 0 in front, at most 32 drawn): the cycle waterfall
// (one and a half periods of the shaped signal per snapshot, the front one compared with
// a dashed reference) and the harmonic waterfall (one smooth bump per harmonic, heights
// from -90 dB at the baseline to +6 dB at full height). Neither keeps state.
//
// [ui thread]

#include <cstddef>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// One stored analysis snapshot as the displays read it; the lists are borrowed.
struct HarmonicSnapshot {
  std::span<const float> reference_cycle;     // one period of the reference signal
  std::span<const float> shaped_cycle;        // one period of the shaped signal
  std::span<const float> harmonic_levels_db;  // harmonic levels, dB
};

// The waterfalls' colours, premultiplied. The colour view sets mid = mix_colors(low,
// high, 0.55).
struct WaterfallPalette {
  ui::Color32 low;
  ui::Color32 mid;
  ui::Color32 high;
  ui::Color32 grid;
  ui::Color32 reference;  // the dashed reference curve (cycle waterfall only)

  // low → mid over t 0..0.5, mid → high over 0.5..1 (the kit's mix_colors, clamped).
  ui::Color32 gradient(float t) const;
};

// Nothing for no snapshots or an empty rectangle. An entry whose two cycles differ in
// length or hold fewer than 2 samples is skipped (and breaks the ribbon to the next);
// when the front entry is skipped only the grid shows.
void paint_cycle_waterfall(const WaterfallPalette& palette, const ui::Painter& painter,
                           ui::Rect rect, std::span<const HarmonicSnapshot> snapshots);

// The harmonic count N is entry 0's level count, at most 128; an entry with fewer levels
// is skipped, and the next row drawn joins the last row drawn. Harmonic `highlighted`
// is highlighted only when `highlight_on` is set.
void paint_harmonic_waterfall(const WaterfallPalette& palette, const ui::Painter& painter,
                              ui::Rect rect, std::span<const HarmonicSnapshot> snapshots,
                              bool highlight_on, std::size_t highlighted);

}  // namespace ostrel::studio
