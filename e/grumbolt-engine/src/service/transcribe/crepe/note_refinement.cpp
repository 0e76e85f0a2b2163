/*
 * Corrects the Basic Pitch notes with the evidence of the CREPE frames. rescue_ghost_notes()
 * groups frames of steady pitch into candidates and adds those that no existing note explains and
 * that the activations support. vote_note_pitches() then lets the frames inside each note decide
 * its pitch. Both weight pitches by squared confidence, so a few sure frames can outweigh more
 * doubtful ones, and both write confidence and velocity together.
 */
#include "grumbolt/service/transcribe/crepe/note_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "grumbolt/service/transcribe/postprocess/evidence.h"

namespace grumbolt {

namespace {

using Weights = std::array<float, 128>;

// The pitch of the largest weight; equal weights go to the higher pitch.
std::uint8_t heaviest(const Weights& w) noexcept {
  // If all weights are zero the ties run up to 127, so a caller has to make sure that some weight
  // was added.
  std::size_t best = 0;
  for (std::size_t p = 1; p < w.size(); ++p)
    if (w[p] >= w[best]) best = p;
  return static_cast<std::uint8_t>(best);
}

std::uint8_t velocity_of(float amplitude) noexcept {
  // 0.25 gives 31.75 and so 32. The lower limit is 1 because MIDI reads a note-on with velocity 0
  // as a note-off.
  return static_cast<std::uint8_t>(
      std::clamp(base::saturating_round<int>(amplitude * 127.0f), 1, 127));
}

struct GhostCandidate {
  std::uint64_t start = 0, end = 0;
  float confidence = 0.0f;
  std::uint8_t pitch = 0;
};

// A run of frames being collected. last is the latest usable frame, and unusable counts the frames
// missed since then, so trailing gaps do not lengthen the candidate.
struct Segment {
  bool active = false;
  std::size_t first = 0, last = 0, count = 0, unusable = 0;
  float confidence_sum = 0.0f;
  Weights weights{};
};

std::vector<GhostCandidate> ghost_candidates(std::span<const CrepeFrame> frames,
                                             std::uint8_t lowest, std::uint8_t highest) {
  const auto medians = crepe_pitch_median(frames, lowest, highest);
  std::vector<GhostCandidate> out;
  Segment s;
  const auto close = [&] {
    const std::uint64_t start = frames[s.first].time;
    const std::uint64_t end = frames[s.last].time + 10;
    // The 10 ms of the last frame count as well: frames from 100 to 150 ms give 100 to 160 and are
    // just long enough, while 100 to 140 ms are dropped.
    if (end >= start + 60 && s.count > 0)
      out.push_back(
          {start, end, s.confidence_sum / static_cast<float>(s.count), heaviest(s.weights)});
    s = Segment{};
  };
  for (std::size_t j = 0; j < frames.size(); ++j) {
    if (medians[j].usable) {
      const std::uint8_t m = medians[j].median;
      if (s.active) {
        const std::uint8_t pitch = heaviest(s.weights);
        const bool weighted = *std::ranges::max_element(s.weights) > 0.0f;
        // A median two or more semitones from the run's leading pitch ends the run, and the same
        // frame then opens the next one. A step of one semitone stays inside.
        if (weighted && std::abs(int(pitch) - int(m)) >= 2) close();
      }
      if (!s.active) {
        s.active = true;
        s.first = j;
      }
      const float c = frames[j].confidence;
      s.confidence_sum += c;
      s.weights[m] += c * c;
      s.count += 1;
      s.last = j;
      s.unusable = 0;
    } else if (s.active && ++s.unusable == 3) {
      // One or two unusable frames in a row are bridged; the third ends the run.
      close();
    }
  }
  if (s.active) close();
  return out;
}

bool note_before(const DetectedNote& a, const DetectedNote& b) noexcept {
  return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
}

}  // namespace

std::vector<DetectedNote> rescue_ghost_notes(std::vector<DetectedNote> notes,
                                             const pitch::BasicPitchOutput& activations,
                                             std::span<const CrepeFrame> frames,
                                             std::uint8_t lowest, std::uint8_t highest) {
  for (const GhostCandidate& c : ghost_candidates(frames, lowest, highest)) {
    const bool near_onset = std::ranges::any_of(notes, [&](const DetectedNote& n) {
      // Subtracts the smaller time from the larger, since the unsigned difference would wrap the
      // other way round. Notes rescued earlier in this loop are compared too.
      const std::uint64_t d = n.start_ms > c.start ? n.start_ms - c.start : c.start - n.start_ms;
      return d <= 80;
    });
    if (near_onset) continue;
    const bool covered = std::ranges::any_of(notes, [&](const DetectedNote& n) {
      const int interval = std::abs(int(n.pitch) - int(c.pitch));
      // A note already sounding at the same pitch, a semitone away or an octave away explains the
      // candidate.
      return n.start_ms <= c.start && c.start < n.end_ms &&
             (interval == 0 || interval == 1 || interval == 12);
    });
    if (covered) continue;
    const float onset = activation_peak_near(activations, c.start, lowest, highest, true);
    const float energy = note_activation_peak_between(activations, c.start, c.end, c.pitch);
    if (!(onset >= 0.22f) || !(energy >= 0.25f)) continue;
    DetectedNote rescued;
    rescued.source = kGhostRescueSource;
    rescued.start_ms = c.start;
    rescued.end_ms = c.end;
    rescued.pitch = c.pitch;
    // Geometric mean of both sources: 0.81 and 0.25 give sqrt(0.2025) = 0.45, and from that a
    // velocity of 57.
    rescued.confidence = std::min(1.0f, std::sqrt(c.confidence * energy));
    rescued.velocity = velocity_of(rescued.confidence);
    notes.push_back(std::move(rescued));
  }
  std::ranges::stable_sort(notes, note_before);
  return notes;
}

std::vector<DetectedNote> vote_note_pitches(std::vector<DetectedNote> notes,
                                            std::span<const CrepeFrame> frames) {
  for (DetectedNote& n : notes) {
    Weights weights{};
    std::size_t k = 0;
    float sum = 0.0f;
    for (const CrepeFrame& f : frames) {
      if (f.time < n.start_ms || f.time > n.end_ms || !f.voiced || !(f.confidence >= 0.35f))
        continue;
      weights[std::clamp(base::saturating_round<int>(f.pitch), 0, 127)] +=
          f.confidence * f.confidence;
      ++k;
      sum += f.confidence;
    }
    // Fewer than two voiced frames are too little evidence, so the note keeps its pitch,
    // confidence, velocity and source.
    if (k < 2) continue;
    n.pitch = heaviest(weights);
    const float amplitude = std::isnan(n.confidence) ? 0.0f : std::clamp(n.confidence, 0.0f, 1.0f);
    // Combines the note's confidence with the frames' average: 0.5 and 0.72 give 0.6.
    n.confidence = std::sqrt(amplitude * sum / static_cast<float>(k));
    n.velocity = velocity_of(n.confidence);
    n.source = kPitchVoteSource;
  }
  return notes;
}

}  // namespace grumbolt
