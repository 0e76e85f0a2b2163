#pragma once
// Onset event detection: peaks in the kick, snare and cymbal onset functions of
// the frames, merged into candidates, classified, timed on the waveform, cleared
// of re-triggers and turned into drum hits. Everything lives for one call. [worker]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "onset/drum_score.h"
#include "onset/hit_classification.h"
#include "onset/percussion_spectrum.h"

namespace onset {

struct OnsetPeak {
  std::size_t frame = 0;
  float value = 0;     // the onset function at the peak
  float strength = 0;  // 0.28..0.98
  friend bool operator==(const OnsetPeak&, const OnsetPeak&) = default;
};

// The least global threshold of an onset function's peaks (the kick and snare
// bands'; the cymbal band's is lower).
inline constexpr float kLeastOnsetThreshold = 0.014f;

// Local maxima of `values` above an adaptive threshold, at least `gap_ms` apart
// (a larger peak inside the gap replaces the previous one); ascending frames. The
// global threshold is `floor` of the largest value, at least `least`. The local
// threshold reads the median and mean of the frames around a maximum, leaving out
// those `outside` marks false (empty: none left out); the maximum's own frame counts.
// Where `attack` is given (one flag a frame: the band rises there as a stroke does),
// a larger peak without an attack never replaces one with it: it is a swell of that
// stroke's own decay. There the gap is read from where a peak was first found, not
// from the larger one that replaced it, and a maximum with an attack past that gap
// is a new peak. Where `beater` is given too (the beater's rise a frame), a larger
// peak more than four frames after the one kept replaces it only where its beater is
// alike (at least 0.6 of the one kept): else it is that stroke's ring swelling again.
// A maximum that `swell` marks (one flag a frame: known to be no stroke) is passed
// over: it neither starts a peak nor hides one in its gap. Where `level` is given too
// (the band's loudest level over each frame's onset window), a maximum past the gap
// of where the peak kept was first found, inside a gap only by the larger maximum
// that replaced it there, replaces that peak only where it is at least as loud or,
// where `beater` is given, clicks at least as much as it. Where `head` is given too
// (how many times the head's band rises over the frames before each frame's onset
// window) with `head_level` (the head band's loudest level over each frame's onset
// window), a peak kept whose head does not rise (a beat of the ring before) yields to
// any later maximum inside its gap that is louder than it in `level` and whose head
// band sounds well over the beat's, whatever their flux or click.
std::vector<OnsetPeak> pick_onset_peaks(std::span<const float> values, std::uint32_t sample_rate,
                                        double gap_ms, float sensitivity, float margin, float floor,
                                        float least = kLeastOnsetThreshold,
                                        std::span<const bool> outside = {},
                                        std::span<const bool> attack = {},
                                        std::span<const float> beater = {},
                                        std::span<const bool> swell = {},
                                        std::span<const float> level = {},
                                        std::span<const float> head = {},
                                        std::span<const float> head_level = {});

// The strongest peak within 2 frames of `frame` (the later one of equal values).
std::optional<OnsetPeak> strongest_peak_near(std::span<const OnsetPeak> peaks, std::size_t frame);

// The onset in ms: the first sample of the frames from `frame` through `through` (the
// last frame of a band peak merged into the candidate; `frame` alone where that lies
// before it) reaching 18 % of their peak, counted from sample `lead_in` (the silence
// put before the audio; earlier samples give 0). A candidate opened by a beat of the
// ring before (a kick's ring swelling in its band a few hops before a stick lands)
// holds the stroke only in its later frames: read in its first frame alone, whose
// samples are all ring, the onset fell on that frame's first sample.
std::uint64_t refine_onset_time(std::span<const float> samples, std::size_t frame,
                                std::uint32_t sample_rate, std::size_t lead_in = 0,
                                std::size_t through = 0);

// The candidate frames of the three peak lists: merged, sorted, without
// duplicates, each more than 3 frames after the one kept before it.
std::vector<std::size_t> onset_candidates(std::span<const OnsetPeak> kick,
                                          std::span<const OnsetPeak> snare,
                                          std::span<const OnsetPeak> cymbal);

// One onset candidate: its frame, its refined time (ms from the audio's start) and
// what the band peaks near it say.
struct OnsetCandidate {
  std::size_t frame = 0;
  std::uint64_t time_ms = 0;
  HitContext context;
};
// The candidates of one pass in ascending order, before classification; the
// arguments as for detect_drum_hits.
std::vector<OnsetCandidate> detect_onset_candidates(std::span<const float> samples,
                                                    std::span<const PercussionFrame> frames,
                                                    std::uint32_t sample_rate, float sensitivity,
                                                    std::size_t lead_in = 0);

// The id of a detected hit of `piece` at `time_ms`: its time and General MIDI key.
std::string detected_hit_id(std::uint64_t time_ms, DrumPiece piece);

// The drum hits of one pass, sorted by time and then piece; `sensitivity` in 0..1.
// `samples` may begin with `lead_in` samples of silence put before the audio (the
// frames are of the same samples); the hits' times count from the audio's start.
std::vector<DrumScoreEvent> detect_drum_hits(std::span<const float> samples,
                                             std::span<const PercussionFrame> frames,
                                             std::uint32_t sample_rate, float sensitivity,
                                             std::size_t lead_in = 0);

// Ascending order of a few values (insertion sort up to 20, a stable sort above);
// NaN values never break it.
void sort_values(std::span<float> values);

}  // namespace onset
