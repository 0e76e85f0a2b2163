#pragma once
// The kit's progress bar: a label row (label at the left, percentage or a given text at
// the right) over a bar whose fill glides to each new value, or, while the job is busy
// (indeterminate), a glowing segment sweeping from end to end every 1.9 s. Built anew
// every frame; its memory lies under the bar id (the parent ui's id combined with
// id_source): the last target ("last-target"), the fill transition ("fill") and the
// sweep's start ("busy" with "ostrel-cycle").
//
//   ProgressBar("export", job.fraction).label("Exporting").show(ui);
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/components/badge.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

class ProgressBar {
 public:
  // The value as `value` below.
  ProgressBar(std::string id_source, float value);

  // Kept within 0..1; not a number reads as 0.
  ProgressBar& value(float value);
  // Indeterminate: the sweep instead of the fill, no percentage.
  ProgressBar& busy(bool busy);
  ProgressBar& show_percent(bool show);
  ProgressBar& label(std::string label);
  // Shown at the right instead of the percentage.
  ProgressBar& value_text(std::string text);
  // Bar height in points, clamped to 3..14; a height that is not finite is ignored.
  ProgressBar& height(float height);
  // Neutral text_muted, Accent accent, Success, Warning, Danger their tokens; any other
  // byte accent.
  ProgressBar& tone(BadgeTone tone);

  float value() const { return value_; }
  bool busy() const { return busy_; }
  bool show_percent() const { return show_percent_; }
  const std::optional<std::string>& label() const { return label_; }
  const std::optional<std::string>& value_text() const { return value_text_; }
  float height() const { return height_; }
  BadgeTone tone() const { return tone_; }
  const std::string& id_source() const { return id_source_; }

  // Label row (when there is a label or a right-hand text), 5 points, then the bar
  // across the available width; the bar reports itself as a progress indicator under
  // the bar id. The response covers both.
  ui::Response show(ui::Ui& ui) const;

 private:
  std::string id_source_;
  float value_ = 0.0f;
  bool busy_ = false;
  bool show_percent_ = true;
  std::optional<std::string> label_;
  std::optional<std::string> value_text_;
  float height_ = 6.0f;
  BadgeTone tone_ = BadgeTone::Accent;
};

// The colour of the bar's tone.
ui::Color32 progress_tone_color(const Theme& theme, BadgeTone tone);

// Paints the bar of `progress` into `rect` (track, then fill or sweep) with its state
// under `id`; nothing for an empty rectangle.
void paint_progress_bar(const ProgressBar& progress, ui::Ui& ui, ui::Rect rect, ui::Id id,
                        const Theme& theme, ui::Color32 bar_colour);

// The whole percentage a screen reader hears: none while busy, 100 only at 1 or more,
// else the rounded percentage limited to 0..99.
std::optional<std::uint32_t> progress_accessible_value(const ProgressBar& progress);

}  // namespace ostrel
