#pragma once
// The toolbar's analysis pop-up (onset sensitivity and quantize strength sliders) and
// the host-track actions (Transcribe Track or Retranscribe, and Capture). Both read
// the snapshot's values and push editor commands only.
//
// [ui thread]

#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "state/editor/editor_command.h"
#include "ui/ui.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne::workspace {

inline constexpr float kAnalysisPopoverWidth = 232.0f;

// A slider's range and the value a double click returns to.
struct SliderRange {
  float lo = 0.0f;
  float hi = 1.0f;
  float reset = 0.5f;
};
inline constexpr SliderRange kSensitivityRange{0.1f, 1.0f, 0.55f};
inline constexpr SliderRange kStrengthRange{0.0f, 1.0f, 0.75f};
// Shift-drags move this share of the range per slider width.
inline constexpr float kFineDragShare = 0.15f;

// The value at a point `fraction` (0..1, clamped; not a number: 0) across the track.
float slider_value_at(const SliderRange& range, float fraction) noexcept;

// The body of the pop-up: the two sliders; a change pushes SetSensitivity or
// SetQuantizeStrength.
void analysis_popover(ui::Ui& ui, const AnalysisOptions& options, base::Language language,
                      std::vector<editor::EditorCommand>& out);

struct HostTrackInputs {
  bool job_running = false;
  bool host_file = false;     // the engine remembers a handed-over stem for this track
  bool retranscribe = false;  // the track can be read again (a score exists)
  bool compact = false;       // the toolbar is narrow: Transcribe is an icon button
  bool chinese = false;
};

struct HostTrackTexts {
  std::string transcribe;        // "Transcribe Track" or "Retranscribe"
  std::string transcribe_hover;  // why it is there, or why it is not usable
  std::string capture;
  std::string capture_hover;
};
HostTrackTexts host_track_texts(const HostTrackInputs& in);

// Transcribe (TranscribeHostTrack) and Capture (StartCapture); all disabled while a
// job runs, Transcribe also without a host file.
void host_track_actions(ui::Ui& ui, const HostTrackInputs& in,
                        std::vector<editor::EditorCommand>& out);

}  // namespace zephyne::workspace
