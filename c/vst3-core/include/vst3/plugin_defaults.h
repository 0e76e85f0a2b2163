#pragma once
// Defaults the suite's plug-ins share: what an editor shows before it has an engine
// to read, and the level the preview synthesizer plays at. [any thread]

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vst3 {

// The status text of a default snapshot: the one an editor shows when its engine
// cannot be read (the processor lock was left poisoned).
inline constexpr std::string_view kDefaultSnapshotStatus = "VST3 Ready";

// The preview synthesizer's level, linear 0..1, until the host or the user moves
// "Synth Level"; also what a stored level that is not finite restores as. The host
// parameter's default is this float widened to double.
inline constexpr float kDefaultSynthLevel = 0.78f;

// A stored synth level as a state restores it: the default when not finite, else
// clamped to 0..1.
inline float restored_synth_level(float level) noexcept {
  return std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : kDefaultSynthLevel;
}

}  // namespace vst3
