#pragma once
// The tempo of a drum take, read from its detected hits (and, for a take with too few
// hits for that, from its audio). Plain functions of their inputs. [worker]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "onset/drum_score.h"

namespace onset {

// The tempo the drum pass gives its take (BPM): the metrical reading of the hits, or,
// when the hits are too few or too irregular for one, the fusion of the audio's
// estimate (`mono` at `rate`) with the hits' histogram; none when neither gives one.
std::optional<float> drum_pass_tempo(std::span<const float> mono, std::uint32_t rate,
                                     std::span<const DrumScoreEvent> events);

// The metrical reading (BPM): the fastest regular pulse of the hits (the subdivision a
// drummer plays: eighths, triplets or sixteenths) and, of the beats two, three or four
// such steps long, the one the kicks and snares play as a beat: their pattern recurs a
// bar (four beats) or two later, they fall on whole beats from each other, the strong
// snares come every second beat, and a beat near 110 BPM is likelier than one far off.
// None with fewer than 8 separate onsets or no regular pulse among them.
std::optional<float> metrical_tempo(std::span<const DrumScoreEvent> events);

// Tempo from the hits: inter-onset intervals of the kicks and snares (all hits when
// there are fewer than 4 of those) scored against beats of 65 to 185 BPM; nothing
// with fewer than 4 distinct times.
struct HistogramTempo {
  float bpm = 120;
  bool confident = false;
  double score = 0.0;  // the best tempo's weighted score; confident from 2.2
};
std::optional<HistogramTempo> tempo_histogram(std::span<const DrumScoreEvent> events);
// The weighted score the histogram gives a beat of `bpm` from these events (0 for a
// tempo that is not positive and finite, or with fewer than 2 voting times).
double tempo_vote(std::span<const DrumScoreEvent> events, float bpm);

// The tempo from the audio's estimate (bpm and confidence, if any) and the histogram's
// (if it ran); none when neither gives one. When the two disagree outright, a
// confident audio estimate wins only if the events' kicks and snares vote for its
// beat at least as much as for the histogram's.
std::optional<float> fuse_tempo(std::optional<std::pair<float, float>> onset_estimate,
                                std::optional<HistogramTempo> histogram,
                                std::span<const DrumScoreEvent> events);

}  // namespace onset
