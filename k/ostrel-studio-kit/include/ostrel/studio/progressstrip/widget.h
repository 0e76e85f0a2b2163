#pragma once
// The progress strip of a long job: a one-line band (31 points: a 28-point text row and
// a 3-point bar) with the job's title at the left, the elapsed time and the percentage
// at the right, an optional cancel button at the right edge and the kit's progress bar
// along the bottom. Built by the caller every frame; keeps no state.
//
//   if (ProgressStrip(ui.make_id("job"), "Transcribing").fraction(done)
//           .elapsed(seconds).cancel_label("Cancel").show(ui)) stop_job();
//
// [ui thread]

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

class ProgressStrip {
 public:
  ProgressStrip(ui::Id id, std::string label) : id_(id), label_(std::move(label)) {}

  // Zero or a finite positive number of seconds shows the elapsed time; anything else
  // leaves the strip without it.
  ProgressStrip& elapsed(float seconds);
  // Progress 0..1; 1 or more reads as complete, not a number as an empty bar.
  ProgressStrip& fraction(float fraction) {
    fraction_ = fraction;
    return *this;
  }
  // No percentage; the bar sweeps.
  ProgressStrip& indeterminate(bool on) {
    indeterminate_ = on;
    return *this;
  }
  // A cancel button with this caption (an icon-only one when the strip is narrow).
  ProgressStrip& cancel_label(std::string label) {
    cancel_label_ = std::move(label);
    return *this;
  }

  bool show_elapsed() const { return show_elapsed_; }
  float elapsed_seconds() const { return elapsed_seconds_; }

  // Draws across the available width; true when the cancel button was clicked.
  bool show(ui::Ui& ui) const;

 private:
  ui::Id id_;
  std::string label_;
  std::optional<std::string> cancel_label_;
  float fraction_ = 0.0f;
  float elapsed_seconds_ = 0.0f;
  bool show_elapsed_ = false;
  bool indeterminate_ = false;
};

// The text on one line in monospace 11.5 points, ending at `right` and centred on
// `centre_y`; its width.
float paint_text_right(const ui::Painter& painter, std::string_view text, float right,
                       float centre_y, ui::Color32 colour);

// "mm:ss" of the whole seconds (minutes beyond 99 take more digits).
std::string format_elapsed(float seconds);

}  // namespace ostrel::studio
