#pragma once
// The mix report: one measured stretch of audio (a whole analysed track, or the active
// part of the live history) condensed into what the mix assistant's sounds work
// from: mid/side band powers, loudness and peak figures and, when the style estimate
// succeeds, a suggested tonal correction.

#include <array>
#include <cstdint>
#include <optional>

#include "nattle/api/style_estimate.h"

namespace nattle {

enum class MixReportState : std::uint32_t {
  Plain = 0,      // a report without a style suggestion
  Suggested = 1,  // a report with a style suggestion
  Unusable = 2,   // the measurement is too quiet or its figures are out of range
};

struct MixReport {
  MixReportState state = MixReportState::Unusable;
  // When Suggested: dB for Bass, Body, Presence and Air (Euclidean norm at most 2.5),
  // then a width change in dB.
  std::array<float, 5> style{};
  std::uint32_t rate = 0;  // Hz
  BandProfile profile{};
  float loudness = 0.0f;      // LUFS
  float peak = 0.0f;          // dB (true peak)
  float typical_peak = 0.0f;  // dB, never above `peak`
};

// The assistant's tone suggestion for a frame: the frame's fingerprint, the style
// estimate with `weights` and the moves made from it; none when the fingerprint or
// the estimate is missing or the moves decline. [any thread]
std::optional<AssistMoves> suggest_tone(const SpectrumAnalysis& frame,
                                        const StyleWeights& weights) noexcept;

// The report of one measurement. Unusable unless the rate is 8000..384000 Hz, one of
// the frame's four tonal levels is above -75 dB, loudness is -60..30 LUFS, peak is
// -65..36 dB, the correlation is finite and the band profile has a fingerprint; the
// curve is not checked. A typical peak that is not finite or above the peak becomes
// the peak. Allocates nothing. [any thread]
MixReport build_mix_report(std::uint32_t rate, const SpectrumAnalysis& frame, float loudness,
                           float peak, float typical,
                           const StyleWeights& weights = hand_set_style_weights()) noexcept;

}  // namespace nattle
