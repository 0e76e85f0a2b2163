#pragma once
// What an editor without a score reads its time in: the host's tempo and meter as the
// engine last saw them in a block. The placeholder sheet, the grid, the readout and the
// score the first written hit makes all take them, so that a 100 BPM session shows
// 100 BPM before any capture.
//
// [any thread] Plain values.

#include <cstdint>
#include <string>

#include "onset/drum_score.h"
#include "zephyne/service/plugin_processor.h"

namespace zephyne::editor {

struct HostClock {
  float tempo = 120.0f;          // BPM
  onset::TimeSignature meter{};  // 4/4 when the host gives none
};

// The snapshot's host tempo (the engine's transport) and meter; while a score exists
// the snapshot's meter is the score's.
HostClock host_clock(const EngineSnapshot& snapshot) noexcept;

// An empty score of `bars` bars in the clock's tempo and meter (an invalid meter is 4/4,
// the tempo is clamped as for any blank score).
onset::DrumScore host_blank_score(std::string title, const HostClock& clock, std::uint32_t bars);

}  // namespace zephyne::editor
