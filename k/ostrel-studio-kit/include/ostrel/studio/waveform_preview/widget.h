#pragma once
// The waveform preview: a mono signal (or a window of it) in a rounded panel, as a
// logarithmic envelope with a dBFS scale or as a row of thin peak bars, with a selection
// region and a playhead; presses and drags on it ask for a seek. Built by the caller
// every frame; the sample slices are borrowed.
//
//   const auto out = WaveformPreview(ui.make_id("preview"), peaks).title("Take 3")
//                        .height(96).playhead(position).show(ui);
//   if (out.seeked) seek(out.seek_fraction);
//   show_waveform_ruler(ui, out.content_rect.min.x, out.content_rect.max.x, 0, length_ms);
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ostrel/studio/waveform_preview/lane.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// Inclusive: a bar centred on the selection's end belongs to it; Exclusive: it does not.
enum class SelectionKind : std::uint8_t { Inclusive = 0, Exclusive = 1, None = 2 };
enum class PreviewStyle : std::uint8_t { Envelope = 0, AccentEnvelope = 1, Bars = 2 };

struct WaveformPreviewResponse {
  bool seeked = false;
  float seek_fraction = 0.0f;  // 0..1 of the visible window
  ui::Response response;
  ui::Rect content_rect = ui::Rect::nothing();  // the drawing area after the insets
};

class WaveformPreview {
 public:
  WaveformPreview(ui::Id id, std::span<const float> samples) : id_(id), samples_(samples) {}

  // A finite height is clamped to 28..220 points.
  WaveformPreview& height(float points);
  // A finite fraction shows the playhead there, clamped to 0..1.
  WaveformPreview& playhead(float fraction);
  // Both finite: the selection from the smaller to the larger (each clamped to 0..1),
  // inclusive.
  WaveformPreview& selection(float a, float b);
  WaveformPreview& selection_kind(SelectionKind kind) {
    selection_kind_ = kind;
    return *this;
  }
  // Accepted only when 0 <= start < end and end is finite.
  WaveformPreview& window(double start, double end);
  // Used for the RMS body only when it has as many values as the samples.
  WaveformPreview& rms_samples(std::span<const float> rms) {
    rms_samples_ = rms;
    return *this;
  }
  WaveformPreview& title(std::string title) {
    title_ = std::move(title);
    return *this;
  }
  // Extra horizontal insets of the drawing area; negative reads as 0.
  WaveformPreview& insets(float left, float right) {
    left_inset_ = left;
    right_inset_ = right;
    return *this;
  }
  WaveformPreview& interactive(bool on) {
    interactive_ = on;
    return *this;
  }
  // Square corners and no outline.
  WaveformPreview& flat(bool on) {
    flat_ = on;
    return *this;
  }
  WaveformPreview& style(PreviewStyle style) {
    style_ = style;
    return *this;
  }

  bool show_playhead() const { return show_playhead_; }
  float playhead() const { return playhead_; }
  float selection_start() const { return selection_start_; }
  float selection_end() const { return selection_end_; }
  SelectionKind selection_kind() const { return selection_kind_; }
  double window_start() const { return window_start_; }
  double window_end() const { return window_end_; }
  float height() const { return height_; }
  std::span<const float> samples() const { return samples_; }

  // The record as one stem lane: paint_lane_columns over `rect` with the samples as
  // peaks, the RMS slice, the window and the playhead (0 when none is shown), first
  // palette before the playhead. Paints at most one mesh.
  void paint_lane(const ui::Painter& painter, ui::Rect rect, const LaneColourSet& played,
                  const LaneColourSet& unplayed) const;

  WaveformPreviewResponse show(ui::Ui& ui) const;

  // Keyboard seeking of an interactive preview after show (the seek keys of the studio
  // kit): the new position in milliseconds when a key was handled this frame.
  static std::optional<std::uint64_t> keyboard_seek(const WaveformPreviewResponse& shown,
                                                    ui::Ui& ui, std::uint64_t position_ms,
                                                    std::uint64_t end_ms);

 private:
  ui::Id id_;
  std::span<const float> samples_;
  std::span<const float> rms_samples_;
  std::string title_;
  bool show_playhead_ = false;
  float playhead_ = 0.0f;
  double window_start_ = 0.0;
  double window_end_ = 1.0;
  float left_inset_ = 0.0f;
  float right_inset_ = 0.0f;
  float selection_start_ = 0.0f;
  float selection_end_ = 0.0f;
  SelectionKind selection_kind_ = SelectionKind::None;
  float height_ = 64.0f;
  bool interactive_ = true;
  bool flat_ = false;
  PreviewStyle style_ = PreviewStyle::Envelope;
};

}  // namespace ostrel::studio
