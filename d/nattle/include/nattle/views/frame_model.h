#pragma once
// What the meters panel and the stage view read of the editor each frame: the latest
// meter frame, the loaded source's analysis, the last offline measurement, the input
// and playback flags and the current patch. The editor frame fills one per frame; the
// views only read it. [ui thread]

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fx/mixbus/patch.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/studio/analysis/loudness_graph.h"
#include "ostrel/studio/analysis/stereo_frame.h"

namespace nattle::views {

using ostrel::studio::LoudnessEntry;
using ostrel::studio::StereoFrame;

// Frames of each scope buffer of a meter frame.
inline constexpr std::size_t kScopeFrames = 640;
// The level every unmeasured reading rests at.
inline constexpr float kSilentDb = -120.0f;

// Levels in dB, loudness in LUFS, true peak in dBTP.
struct MeterFrame {
  float input_left = kSilentDb, input_right = kSilentDb;
  float output_left = kSilentDb, output_right = kSilentDb;
  float true_peak = kSilentDb;
  float momentary = kSilentDb, short_term = kSilentDb, integrated = kSilentDb;
  float correlation = 0.0f;  // -1..+1
  // Held peaks: input left, input right, output left, output right.
  std::array<float, 4> held_peak{kSilentDb, kSilentDb, kSilentDb, kSilentDb};
  float compressor_reduction = 0.0f;        // dB, 0 or more
  float limiter_reduction = 0.0f;           // dB, 0 or more
  std::array<float, 3> contour_activity{};  // 0..1 per Contour band
  std::uint64_t processed_samples = 0;
  std::uint32_t sample_rate = 0;
  bool has_signal = false;  // the engine's meters carry a signal
  // One entry every 10 ms, oldest first.
  std::vector<LoudnessEntry> history;
  // The input and output scope buffers.
  std::array<StereoFrame, kScopeFrames> scope_input{};
  std::array<StereoFrame, kScopeFrames> scope_output{};
};

// Seconds of trace point i: i x seconds_per_point + offset.
struct TraceTimeBase {
  float seconds_per_point = 0.0f;
  float offset = 0.0f;
};

struct SourceAnalysis {
  float integrated = kSilentDb;
  float true_peak = kSilentDb;
  float correlation = 0.0f;
  std::vector<LoudnessEntry> trace;
  TraceTimeBase time_base;
  std::vector<StereoFrame> scope;
};

struct MeasuredResult {
  float true_peak = kSilentDb;
  float integrated = kSilentDb;
  std::vector<LoudnessEntry> trace;
};

// The preview state while no Dod Ederez preview runs.
inline constexpr std::uint8_t kNoPreview = 2;

struct FrameModel {
  ostrel::Language language = ostrel::Language::English;
  MeterFrame meters;
  std::optional<SourceAnalysis> analysis;
  std::optional<MeasuredResult> measured;
  bool host_input = true;  // the plug-in works on the host's audio input
  bool live_input = false;
  bool playing = false;
  std::uint32_t busy = 0;  // non-zero while a background job runs
  std::uint8_t preview_state = kNoPreview;
  bool preview_side = false;  // in a preview: the suggestion is heard
  fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
  float position = 0.0f;  // playhead, 0..1 of the source
  float duration = 0.0f;  // seconds, 0 without a source
  std::uint32_t sample_rate = 48000;
};

}  // namespace nattle::views
