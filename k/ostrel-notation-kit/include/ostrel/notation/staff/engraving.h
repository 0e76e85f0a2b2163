#pragma once
// The engraved grand staff of a view, laid out once and kept until its content, its
// size or its zoom changes. The staff space is the zoom's (8.5 points at zoom 1,
// clamped to 0.55..2.4), or, without a zoom, fitted between 8.5 and 9.775 so that the
// systems fill the height.
//
// [ui thread] The engraving is immutable and shared: a page view or an export may
// hold it past the frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/timeline.h"
#include "ui/ui.h"

namespace ostrel::notation {

struct StaffEngraving {
  std::vector<engrave::MeasureSpan> spans;
  std::vector<engrave::StaffSystem> systems;
  engrave::NotationPlacement placement;
  bool explicit_zoom = false;
  float zoom = 1;  // clamped; the fitted staff space / 8.5 without a zoom
  float available_width = 0, available_height = 0;
  float content_width = 0, content_height = 0;
  std::uint32_t ppq = 480;
  float staff_space = 8.5f;
  bool pointer_spans_present = false;
  std::uint8_t staff_count = 1;
  // What the layout was built from, for the next frame's comparison.
  std::optional<score::ScorePart> part;
  std::vector<engrave::StaffCaption> captions;
};

struct StaffEngravings {
  std::shared_ptr<const StaffEngraving> current;
  // The engraving a zoom change replaced, handed out once so that the view can keep
  // the same music under the pointer.
  std::shared_ptr<const StaffEngraving> previous;
};

// The engraving kept under the id "staff-engraving" of `ui`, rebuilt when the input,
// the part, the size or the zoom differ from the stored one. A width that is no number
// or negative counts as 0; the height counts only without a zoom.
StaffEngravings engrave_staff(ui::Ui& ui, const engrave::StaffInput& input,
                              const score::ScorePart* part, float available_width,
                              float available_height, bool zoom_set, float zoom);

}  // namespace ostrel::notation
