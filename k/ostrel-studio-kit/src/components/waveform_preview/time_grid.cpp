/*
 * Paints vertical time lines behind or over a waveform and forwards the preview's samples to the
 * lane painter. The grid takes its major interval from ruler_step_ms, so for the same range and
 * width its strong lines fall on the ruler's ticks.
 */
#include "ostrel/studio/waveform_preview/time_grid.h"

#include "ostrel/primitives/color.h"
#include "ostrel/studio/waveform_preview/ruler.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel::studio {

void WaveformPreview::paint_lane(const ui::Painter& painter, ui::Rect rect,
                                 const LaneColourSet& played, const LaneColourSet& unplayed) const {
  // A hidden playhead is passed as 0, which leaves all columns unplayed.
  paint_lane_columns(played, unplayed, window_start_, window_end_,
                     show_playhead_ ? playhead_ : 0.0f, painter, rect, samples_.size(), samples_,
                     rms_samples_);
}

// Steps from ruler_step_ms divide evenly here, 15000 into 5000 and 1000 into 500, so major lines
// are also minor ones.
std::uint64_t grid_minor_step_ms(std::uint64_t major_ms) {
  return major_ms % 3 == 0 ? major_ms / 3 : major_ms / 2;
}

void paint_time_grid(ui::Ui& ui, ui::Rect rect, std::uint64_t start_ms, std::uint64_t end_ms) {
  if (start_ms >= end_ms || !rect.is_finite() || !rect.is_positive() || !ui.is_visible() ||
      !ui.clip_rect().intersects(rect))
    return;
  const std::uint64_t span = end_ms - start_ms;
  const std::uint64_t major = ruler_step_ms(span, rect.width());
  const std::uint64_t minor = grid_minor_step_ms(major);
  // An absurdly wide rect would ask for more lines than any display has pixels.
  if (minor == 0 || span / minor > (1u << 20)) return;
  const Theme theme = Theme::for_ui(ui);
  const ui::Stroke strong{1.0f, scale_color(theme.text_muted, 0.15f)};
  const ui::Stroke faint{1.0f, scale_color(theme.text_muted, 0.065f)};
  const ui::Painter painter = ui.painter();
  // Rounded up, so t is never before start_ms and the unsigned subtraction below cannot wrap.
  const std::uint64_t first = (start_ms + minor - 1) / minor;
  for (std::uint64_t k = first; k <= end_ms / minor; ++k) {
    const std::uint64_t t = k * minor;
    const float x = rect.min.x + static_cast<float>(static_cast<double>(t - start_ms) /
                                                    static_cast<double>(span)) *
                                     rect.width();
    painter.line_segment({x, rect.min.y}, {x, rect.max.y}, t % major == 0 ? strong : faint);
  }
}

}  // namespace ostrel::studio
