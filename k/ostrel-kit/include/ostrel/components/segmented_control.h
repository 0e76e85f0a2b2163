#pragma once
// Picks one of a few options shown side by side in a rounded track; the selected option
// sits on a raised pill. Options may carry an icon and may be disabled. While a segment
// has keyboard focus, Left and Right step through the enabled segments (wrapping) and
// Home and End jump to the first and last; the selection follows the focus.
//
// [ui thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ostrel/primitives/icon.h"
#include "ui/id.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// Height and label size, points. Any byte above Large reads as Standard.
enum class SegmentedSize : std::uint8_t {
  Standard = 0,  // 24 and 12; 28 and 12.5 under a comfortable theme
  Small = 1,     // 24 and 12
  Medium = 2,    // 28 and 12.5
  Large = 3,     // 34 and 12.5
};

struct Segment {
  std::string label;
  Icon icon = Icon::None;
  bool enabled = true;
};

class SegmentedControl {
 public:
  // The control's id is the parent ui's id combined with id_source; segment k's is the
  // control id with ("seg", k).
  explicit SegmentedControl(std::string id_source);

  // The width to take (at most the available width); a finite w is stored as max(w, 0),
  // anything else is ignored. Absent: the natural width.
  SegmentedControl& width(float w);
  SegmentedControl& size(SegmentedSize size);
  // Whether a mouse click leaves keyboard focus (and its ring) on the segment.
  SegmentedControl& focus_on_click(bool focus);

  std::optional<float> width() const { return width_; }
  SegmentedSize size() const { return size_; }
  bool focus_on_click() const { return focus_on_click_; }
  const std::string& id_source() const { return id_source_; }

  // Shows the segments with `selected` as the caller's index (one past the segments, or
  // any index beyond them, selects none) and writes a new choice back. The response is
  // the union of the track's and the segments' and is marked changed when a click or
  // key changed the selection.
  ui::Response show(ui::Ui& ui, std::size_t& selected, std::span<const Segment> segments) const;

  // The id of segment `index` of the control `control_id`.
  static ui::Id segment_id(ui::Id control_id, std::size_t index);

 private:
  std::optional<float> width_;
  std::string id_source_;
  SegmentedSize size_ = SegmentedSize::Standard;
  bool focus_on_click_ = false;
};

}  // namespace ostrel
