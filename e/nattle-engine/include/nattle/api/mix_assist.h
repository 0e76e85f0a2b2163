#pragma once
// The mix assistant's tailored sounds: from the mix report of the analysed track, a
// finished patch of one of three kinds with tone, dynamics and output settings.

#include <cstdint>

#include "fx/mixbus/patch.h"
#include "nattle/service/report/mix_report.h"

namespace nattle {

enum class MixAssistKind : std::uint8_t { Balanced = 0, Warm = 1, Punchy = 2 };

// The patch of `kind` for `report` at the live Input `input_db` (clamped to -24..24,
// 0 when not finite): the report's tone suggestion when it has one, the kind's tone,
// colour and dynamics settings, a threshold and an output gain fitted to the
// report's loudness and peaks, and the limiter on at -1 dB. Allocates nothing.
// [any thread]
fx::mixbus::Patch tailor_sound(const MixReport& report, MixAssistKind kind,
                               float input_db) noexcept;

}  // namespace nattle
