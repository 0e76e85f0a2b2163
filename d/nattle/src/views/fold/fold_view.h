#pragma once
// The Image section's display: the Stereo / Mono listen choice over the right part, and
// either the stereo field (phase scope with its width handle, 48-band stereo map with a
// hover readout) or, while monitoring in Mono, the mono fold-down (three level lanes
// with the overall loss, the 48-band stereo and mono levels).
//
// [ui thread]

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/scope/scope_service.h"
#include "nattle/views/stereo_readings.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/studio/analysis/band_lanes.h"
#include "ostrel/studio/analysis/level_pair_plot.h"
#include "ostrel/studio/analysis/stereo_frame.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

using StereoBands = std::array<StereoBandInput, kStereoBands>;
using ostrel::studio::BandFrame;  // left, right and mono fold levels (linear)

// The loaded file's analysis: its band powers, fold lanes and scope points.
struct FileImageAnalysis {
  StereoBands bands{};
  std::vector<BandFrame> lanes;
  std::vector<ostrel::studio::StereoFrame> scope;
};

// What the display reads of the editor's frame.
struct ImageViewModel {
  const fx::mixbus::Patch& patch;
  ostrel::Language language = ostrel::Language::English;
  bool match_level = false;
  fx::mixbus::ListenMode listen = fx::mixbus::ListenMode::Normal;
  bool host_input = true;
  bool live_input = false;
  bool has_signal = false;                    // the engine's meters carry a signal
  const StereoBands* output_bands = nullptr;  // live; none reads as silence
  const LevelQueue* history = nullptr;        // live fold lanes, oldest first
  std::span<const TracePoint> scope_ring;     // live output points, newest first
  const FileImageAnalysis* file = nullptr;    // the loaded file's analysis, if any
};

// The file is shown when it was analysed, no input is live and the engine is silent.
bool image_offline(const ImageViewModel& model) noexcept;
// The listen choice's selection: 0 Stereo, 1 Mono, 2 none (Sides, Difference, Bypass).
std::size_t listen_selection(fx::mixbus::ListenMode listen, bool bypass) noexcept;
// The listen choice's width over a right part `room` points wide: 100..192.
float listen_choice_width(float room) noexcept;

// What a mix loses when summed to mono, per band and overall.
struct MonoFold {
  bool valid = false;  // some energy to judge by
  float loss_db = 0.0f;
  std::array<ostrel::studio::LevelPair, kStereoBands> bands{};  // stereo, mono (dB)
};
MonoFold mono_fold_analysis(const StereoBands& bands) noexcept;
// The loss readout: "—", "Cancelled out" or the loss in dB (above -0.05 dB as 0.0);
// `warn` for a loss below -6 dB or cancelled out.
struct LossText {
  std::string text;
  bool warn = false;
};
LossText loss_text(ostrel::Language language, const MonoFold& fold);
// The live lanes: the newest 250 history entries, oldest first, silent where the
// history is shorter.
std::vector<BandFrame> live_fold_lanes(const LevelQueue* history);

// The hover readouts of band i: stereo field (frequency and level, side energy, mono
// change) and mono fold-down (frequency and loss, stereo level, mono level).
std::string field_band_readout(ostrel::Language language, std::size_t band,
                               const StereoBandReading& reading);
std::string fold_band_readout(ostrel::Language language, std::size_t band,
                              ostrel::studio::LevelPair levels);

void draw_fold_view(ui::Ui& ui, ui::Rect area, const ImageViewModel& model,
                    std::vector<EditorAction>& actions);

// The mono fold-down display left and right of the divider x_d. [ui thread]
void draw_mono_fold(ui::Ui& ui, ui::Rect area, float divider, const ImageViewModel& model);

}  // namespace nattle::views
