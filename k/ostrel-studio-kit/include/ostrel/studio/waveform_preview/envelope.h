#pragma once
// The logarithmic envelope of the waveform preview: reference lines at 0, -24 and
// -48 dBFS (with labels when the preview is large enough), then per bucket of samples a
// peak band and, when RMS values are given for every sample, an RMS band inside it;
// -72 dBFS lies on the centre line and 0 dBFS at the full half height.
//
// [ui thread]

#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

// `outer` is the preview's allocated rectangle (it decides the labels), `content` the
// drawing area; the window is start..end of the samples as fractions. `accent` draws in
// the accent colours. Non-finite samples are skipped; the bands are two meshes.
void paint_envelope(const ui::Painter& painter, ui::Rect outer, ui::Rect content,
                    std::span<const float> samples, std::span<const float> rms_samples,
                    double window_start, double window_end, bool accent, const Theme& theme);

}  // namespace ostrel::studio
