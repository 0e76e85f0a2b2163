#pragma once
// The drum analysis pass: drum audio of any layout in, time-sorted classified
// hits, a tempo (or none) and the length out. Deterministic, no model, treats
// every input as an isolated drum stem. Polls no cancel token: the job checks
// around it. It reads the take at every grid phase on up to one thread a core, the
// caller's among them, and returns once all have ended. [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "onset/drum_score.h"
#include "onset/drum_tempo.h"
#include "pcm/audio_buffer.h"

namespace onset {

struct DrumAnalysis {
  std::vector<DrumScoreEvent> events;  // sorted by time, then piece
  bool tempo_found = false;
  float tempo_bpm = 0;            // meaningful only when tempo_found
  std::uint64_t duration_ms = 0;  // mono sample count / rate, truncated
};

enum class DrumAnalysisError : std::uint8_t {
  zero_sample_rate,
  shorter_than_one_frame,
  rate_conversion_failed,
};
// "sample rate must be greater than zero", "audio is shorter than one drum analysis
// frame", "audio could not be converted to the analysis rate"
std::string_view error_text(DrumAnalysisError error) noexcept;

// The rate every input is analysed at (Hz): the frame and hop lengths and the
// detector's and classifier's thresholds hold at this rate, so any other rate is
// converted to it first and the same performance gives the same hits at any rate.
inline constexpr std::uint32_t kDrumAnalysisRate = 44100;

// `sensitivity` nominally 0..1 (clamped; not finite -> 0.62). The input is not changed.
// The mono mix is converted to kDrumAnalysisRate; it must then hold one analysis frame.
std::expected<DrumAnalysis, DrumAnalysisError> analyze_drums(const pcm::AudioBuffer& audio,
                                                             float sensitivity);

// Where the 256-sample hop grid happens to fall against the strokes changes what a
// frame holds of each one: a take read a quarter hop later can write a stroke
// otherwise. The take is read at this many phases of the grid, evenly spread over a
// hop, and only what most readings agree on is written; a whole number of
// kGridPhaseStep samples of delay then reads the same phases in another order.
inline constexpr std::size_t kGridPhases = 16;
inline constexpr std::size_t kGridPhaseStep = 16;  // samples: 256 / kGridPhases
// The readings agreeing on a hit: more than half of kGridPhases.
inline constexpr std::size_t kGridPhaseVotes = 9;
// The hits of one stroke in different readings: each within this many ms of the
// next (sorted by time), all within kGridPhaseSpanMs of the first. A reading's onset
// time is found on the waveform, but a stroke in another's ring can be timed at either
// of two places a frame or two apart; two strokes of one drum lie further apart.
inline constexpr std::uint64_t kGridPhaseGapMs = 14;
inline constexpr std::uint64_t kGridPhaseSpanMs = 24;

// The hits of several readings of one take (each sorted by time, then piece) that at
// least `votes` of them write: one kick, snare, tom or cymbal (hi-hat, ride or crash)
// of each reading at one stroke is one vote for that drum there; the piece most of
// the votes name is written (a tie: the lowest piece), as the reading of the middle
// time among them writes it. A stroke whose votes split between two groups, too few on
// either side, is one stroke of them all where the split is a kick's beater's click and
// its band's swell after it, or a snare struck with a kick timed at its onset and at its
// own later peak. A cymbal off the kicks that the hat leads but the ride and the crash
// together outnumber is that long cymbal (an even split: the one the take's other such
// strokes are mostly agreed as). Sorted by time, then piece.
std::vector<DrumScoreEvent> agreed_hits(std::span<const std::vector<DrumScoreEvent>> readings,
                                        std::size_t votes);

// The foot keeps the hi-hat (a take with enough kicks closing it, no double kick), the
// hands a cymbal of their own: an open hat struck alone, no kick just beside it, whose
// nearest strokes of a cymbal struck alone on both sides (past the foot's strokes and
// kick + open hat strokes) are the ride or the crash is that cymbal's light swung stroke,
// written as the ride where either side is the ride, else the crash. Read on the agreed
// hits (`events`, sorted by time, then piece), before the rides over the foot's hat.
// Sorted by time, then piece.
void lone_open_hats_among_the_hands_cymbal(std::vector<DrumScoreEvent>& events);

// A drummer keeps time on one cymbal. Between strokes whose cymbal struck alone (no
// snare with it; a kick's pedal hat alone is the foot's, no such stroke) is the ride on
// both sides, the hands strike the ride on the beat, and a closed or open hat written
// with a kick alone there is the foot's chick heard over the ride: that stroke's hits
// (`events`, sorted by time, then piece) become the ride and the pedal hat, or the ride
// alone where the stroke lies a beat from the foot's strokes already written. Read on the
// agreed hits, where every stroke around is what most grid phases heard. Sorted by time,
// then piece.
void rides_over_the_foots_hat(std::vector<DrumScoreEvent>& events);

// The foot closes the hat two beats apart, leaving the beat between. An open hat written
// with a kick alone halfway between two of the foot's strokes (a kick with the pedal hat,
// or with a closed hat alone), one gap of the foot's own spacing apart, where the hands
// strike the ride or the crash alone before and after, is the hands' cymbal: a kit's one
// cymbal rings there as an open hat would. It becomes the cymbal the hands struck before
// it. Read on the agreed hits (`events`, sorted by time, then piece), after the rides over
// the foot's hat. Sorted by time, then piece.
void cymbals_between_the_foots_strokes(std::vector<DrumScoreEvent>& events);

// A take whose hands strike no hat or ride without the kick or a snare (a crash struck
// alone may be a one-cymbal kit's ride pattern), its hi-hat closing
// with the kick no faster than a beat apart, keeps the hat with the foot (the chick on
// 2 and 4 of a ride or jazz groove on a kit with no ride): a closed hat written with a
// snare struck alone there is the snare's own noise, not a hat the hands struck only
// with their snare. Those closed hats are dropped from the agreed hits (`events`,
// sorted by time, then piece).
void snares_noise_under_the_foots_hat(std::vector<DrumScoreEvent>& events);

// The peak every take is analysed at: the detector's and classifier's absolute
// floors hold at this level, so a take is brought to it whether it was recorded
// quietly or hot, and the same performance gives the same hits at any level.
inline constexpr float kDrumAnalysisPeak = 0.85f;
// A take whose peak is at most this is near-silent and stays as it is (raising it
// would only raise its noise).
inline constexpr float kLeastDrumLevel = 0.002f;

// The peak of the band-limited signal the samples describe, between the samples as
// well as at them (NaN samples read as silence). The samples' own peak moves with the
// rate they were taken at (a kit's clicks peak up to 9 % higher at 96 kHz than at
// 44.1 kHz, and again after conversion), and every absolute floor of the analysis
// with it; the signal's peak does not.
float true_peak(std::span<const float> mono);

// Brings a take (true peak above kLeastDrumLevel) to a true peak of
// kDrumAnalysisPeak, raised or lowered, limited to -1..1; a near-silent take stays
// as it is.
void normalize_drum_level(std::span<float> mono);
// The gain normalize_drum_level applies to a take of this mono mix:
// kDrumAnalysisPeak / true peak, or 1 when the take stays as it is.
float drum_level_gain(std::span<const float> mono);

}  // namespace onset
