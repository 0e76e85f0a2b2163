#pragma once
// The transport toolbar across the top of the drum workspace: playback buttons and the
// transport readout at the left, the editing switches and the source controls at the
// right. Every control only pushes an editor command. The width classes and the
// readout's texts are plain functions so that the tests read them without drawing.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "state/editor/editor_command.h"
#include "state/editor/host_clock.h"
#include "ui/ui.h"
#include "views/workspace/analysis_popover.h"
#include "zephyne/domain/session.h"

namespace zephyne::workspace {

// Points: below these widths the toolbar is narrow, or medium (narrow is also medium).
inline constexpr float kToolbarNarrowBelow = 820.0f;
inline constexpr float kToolbarMediumBelow = 1280.0f;
// Points of width the readout needs before it shows the playhead position.
inline constexpr float kReadoutPositionMinWidth = 980.0f;
inline constexpr float kToolbarMinWidth = 200.0f;
inline constexpr float kToolbarHeight = 28.0f;
inline constexpr float kGridSelectWidth = 62.0f;

struct ToolbarWidth {
  bool narrow = false;
  bool medium = false;
  float spacing = 6.0f;           // between the items of a group
  float readout_padding = 11.0f;  // before the readout's first text
  float readout_gap = 13.0f;      // between the readout's texts
};
// The width class of an available width; a width that is not finite is narrow.
ToolbarWidth toolbar_width(float width) noexcept;

struct ReadoutTexts {
  std::string bar;    // "BAR 03·2.5"; empty when narrow
  std::string tempo;  // "120 BPM · 4/4", the metre left out when medium
  std::string third;  // "AI 43%", the playhead "00:01.5", or empty
};
// The readout's texts for the session, width class and available width; `ai_fraction`
// is the progress a running job reports. Without a score the tempo and meter are the
// host's.
ReadoutTexts transport_readout_texts(const DrumSession& session, const ToolbarWidth& width,
                                     float available, std::optional<float> ai_fraction,
                                     const editor::HostClock& host = {});
// "mm:ss.t" of a time in ms.
std::string position_text(std::uint64_t ms);
// The drop-down entry of a quantization text: its place among the six grids, the
// second (1/8) for any other text.
std::size_t grid_choice_index(std::string_view quantization) noexcept;

// A capture in progress, as the stop button tells it.
struct CaptureState {
  bool capturing = false;
  bool midi = false;  // a MIDI capture counts notes, an audio one seconds
  double seconds = 0.0;
  std::uint64_t notes = 0;
};
// "Stop (12)" for a MIDI capture, "Stop 2.5s" for audio ("停止" in Chinese).
std::string capture_stop_text(const CaptureState& capture, bool chinese);

struct ToolbarInput {
  const DrumSession* session = nullptr;
  base::Language language = base::Language::English;
  bool job_running = false;
  bool can_undo = false;
  bool can_redo = false;
  bool follow = true;
  bool grid_shown = false;
  std::optional<float> ai_fraction;  // a running job's reported progress
  CaptureState capture;
  HostTrackInputs host;  // its compact flag is set by the strip from its width
  editor::HostClock host_clock;  // the readout's tempo and meter without a score
};

// The strip across the available width.
void toolbar_strip(ui::Ui& ui, const ToolbarInput& in, std::vector<editor::EditorCommand>& out);

}  // namespace zephyne::workspace
