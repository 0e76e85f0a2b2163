#pragma once
// The waveform lane: a one-line overview of a whole clip, one column per physical
// pixel (at most 8,192), each showing the peak and RMS of the blocks under it mirrored
// about a centre line; columns before the playhead in the played colours, the rest in
// the unplayed ones. Regions are drawn as brackets under the waveform. An interactive
// lane seeks on a primary click and while dragged.
//
//   const LaneOutcome out = WaveformLane(ui.make_id("lane"), peaks).rms(rms)
//                               .playhead(position).regions(loops).show(ui, width, 34);
//   if (out.seek_requested) seek(out.seek_fraction);
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// Four colours of one column set: quiet (peak edge of steady columns), edge (rim of the
// body), centre (body colour on the axis), loud (peak edge of peaky or transient
// columns).
struct LaneColourSet {
  ui::Color32 quiet;
  ui::Color32 edge;
  ui::Color32 centre;
  ui::Color32 loud;
  bool operator==(const LaneColourSet&) const = default;
};

// (base at 0.5, base, base, base).
LaneColourSet lane_colour_set(ui::Color32 base);

struct LaneRegion {
  float start = 0.0f;  // fractions of the clip
  float end = 0.0f;
  ui::Color32 colour;
  bool highlighted = false;
};

struct LaneOutcome {
  bool seek_requested = false;
  float seek_fraction = 1.0f;  // 0..1; 1 when no seek was requested
  ui::Response response;
  ui::Rect inner = ui::Rect::nothing();  // where the waveform was drawn
};

class WaveformLane {
 public:
  WaveformLane(ui::Id id, std::span<const float> peaks) : id_(id), peaks_(peaks) {}
  WaveformLane& label(std::string label) {
    label_ = std::move(label);
    return *this;
  }
  // May be shorter than the peaks: blocks beyond it use their peak as RMS.
  WaveformLane& rms(std::span<const float> rms) {
    rms_ = rms;
    return *this;
  }
  WaveformLane& regions(std::span<const LaneRegion> regions) {
    regions_ = regions;
    return *this;
  }
  WaveformLane& playhead(float fraction) {
    playhead_ = fraction;
    return *this;
  }
  WaveformLane& colours(LaneColourSet played, LaneColourSet unplayed) {
    colours_ = std::pair{played, unplayed};
    return *this;
  }
  WaveformLane& interactive(bool on) {
    interactive_ = on;
    return *this;
  }

  // Allocates exactly width x height (each at least 1 point), paints and reports a seek.
  LaneOutcome show(ui::Ui& ui, float width, float height) const;

 private:
  ui::Id id_;
  std::span<const float> peaks_;
  std::span<const float> rms_;
  std::span<const LaneRegion> regions_;
  std::string label_;
  float playhead_ = 0.0f;
  std::optional<std::pair<LaneColourSet, LaneColourSet>> colours_;
  bool interactive_ = true;
};

// The clip's columns over `rect` as one triangle mesh: window start..end (fractions of
// the n blocks) spread over the rect's physical pixel columns, at most 8,192. Per
// column: the largest finite |peak| (at most 1) and the RMS of its blocks (rms[i] where
// given, else |peak[i]|; limited to the peak). Columns below 1e-4 leave a gap; a column
// after a gap or a rise counts as a transient. Tall rects (52 points or more) get a rim
// row on each side (14 vertices per column, else 10). n is limited to the peaks' length.
// Draws nothing for an empty or non-finite rect, one outside the painter's clip, a
// negative window start or a window length that is not a positive finite number.
void paint_lane_columns(const LaneColourSet& played, const LaneColourSet& unplayed,
                        double window_start, double window_end, float playhead,
                        const ui::Painter& painter, ui::Rect rect, std::size_t n,
                        std::span<const float> peaks, std::span<const float> rms);

// Blocks with separate extents above and below the centre line (a stereo mix's minimum
// and maximum per block): the upper half follows the largest maximum, the lower half
// the most negative minimum; the RMS is rms[i] where given, else the larger magnitude
// of the block's minimum and maximum. n = the shorter of minima and maxima.
struct LaneExtents {
  std::span<const float> minima;
  std::span<const float> maxima;
  std::span<const float> rms;
};
void paint_lane_columns(const LaneColourSet& played, const LaneColourSet& unplayed,
                        double window_start, double window_end, float playhead,
                        const ui::Painter& painter, ui::Rect rect, const LaneExtents& extents);

}  // namespace ostrel::studio
