#include "tonality/chord_analysis.h"

#include <algorithm>
#include <cmath>

#include "spectrum/total_order.h"
#include "tonality/chord_sequence.h"
#include "tonality/frame_scoring.h"

namespace tonality {

namespace {

constexpr std::array<int, 12> kMajorDegree = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};
constexpr std::array<int, 12> kMinorDegree = {1, 0, 2, 3, 0, 4, 0, 5, 6, 0, 7, 0};

std::string_view degree_suffix(ChordType type) {
  switch (type) {
    case ChordType::Minor:
    case ChordType::Minor7:
    case ChordType::MinorMajor7:
    case ChordType::MinorSix:
    case ChordType::Minor9:
      return "m";
    case ChordType::Diminished:
    case ChordType::Diminished7:
      return "dim";
    case ChordType::HalfDiminished:
      return "m7b5";
    case ChordType::Dominant7Sus4:
      return "7sus4";
    case ChordType::Dominant7:
      return "7";
    case ChordType::Major7:
      return "maj7";
    default:
      return "";
  }
}

PitchClass event_bass(const FrameAnalysis& frame, const ChordCandidate& c) {
  if (c.chord_type == ChordType::NoChord) return harmony::kNoPitchClass;
  std::size_t best = 0;
  for (std::size_t p = 1; p < 12; ++p) {
    if (frame.bass[p] >= frame.bass[best]) best = p;
  }
  const float value = frame.bass[best];
  const float at_root = c.root < 12 ? frame.bass[c.root] : 0.0f;
  if (value > 0.65f && value > 2.0f * at_root) return static_cast<PitchClass>(best);
  return c.root;
}

std::vector<ChordCandidate> event_alternatives(const std::vector<ChordCandidate>& list,
                                               std::uint64_t max_alternatives) {
  std::vector<ChordCandidate> out;
  for (const ChordCandidate& c : list) {
    if (c.root >= 12) break;
    if (c.chord_type == ChordType::NoChord) continue;
    out.push_back(c);
  }
  sort_by_emission(out);
  const std::size_t keep = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(max_alternatives, 8)));
  if (out.size() > keep) out.resize(keep);
  return out;
}

void make_no_chord(ChordEvent& e) {
  e.root = 0;
  e.bass = harmony::kNoPitchClass;
  e.chord_type = ChordType::NoChord;
  e.confidence = 0.0f;
  e.alternatives.clear();
  e.degree.reset();
}

// The pitch class holding more than half of a profile, or 12 for none.
std::size_t majority_of(const PitchProfile& profile) {
  for (std::size_t p = 0; p < 12; ++p) {
    if (profile[p] > 0.5f) return p;
  }
  return 12;
}

// The dominant pitch class as the smoothing reads it: the largest value, the
// higher index on equal values.
std::size_t dominant_of(const PitchProfile& chroma) {
  std::size_t dominant = 0;
  for (std::size_t p = 1; p < 12; ++p) {
    if (!spectrum::total_order_less(chroma[p], chroma[dominant])) dominant = p;
  }
  return dominant;
}

}  // namespace

// A root held in the bass while the chord's upper tones die away sounds as one
// harmonic series (the tones of a major triad lie on its 4th to 6th harmonics,
// and once they fall below the single-note test's floor nothing is left over),
// so the single-note test takes the frame for a lone note although the chord
// still sounds. Only a side signal carrying the harmony clears that flag, so
// without this step a stereo song keeps the chord where the same song as mono or
// as two equal channels loses it. A note alone between silences, or a melody
// note with no chord over the same bass next to it, is not held.
// The share of a frame's bass evidence that keeps a held root held.
constexpr float kHeldBassShare = 0.3f;
// Chord frames in a row that a lone bass note before them may lead into.
constexpr std::size_t kLeadChordFrames = 2;

namespace {

// Per frame, the chord frame whose chord a held frame still sounds (the last one
// with upper tones before it, or the first after a lone bass leading into it);
// frames.size() for frames that hold nothing.
std::vector<std::size_t> held_chord_frames(std::span<const FrameAnalysis> frames, float min_rms) {
  const std::size_t none = frames.size();
  std::vector<std::size_t> source(frames.size(), none);
  std::size_t chord_bass = 12;     // the bass of the chord that sounds; 12 for none
  std::size_t chord_frame = none;  // the last frame of that chord with its upper tones
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameAnalysis& f = frames[i];
    if (f.rms < min_rms) {
      chord_bass = 12;
      continue;
    }
    const std::size_t bass = majority_of(f.bass);
    if (!f.single_note) {
      // A chord frame whose bass estimate wavers for a moment keeps the bass of
      // the chord while that still holds a good share of it.
      if (chord_bass == 12 || f.bass[chord_bass] < kHeldBassShare) chord_bass = bass;
      chord_frame = i;
      continue;
    }
    // Under a sustain pedal the bass estimate wavers between the root and a tone
    // still ringing from before; the root is held while it keeps a good share of
    // the bass and stays the strongest class. One wavering frame used to end the
    // hold for the rest of the chord.
    if (chord_bass < 12 && f.bass[chord_bass] >= kHeldBassShare &&
        dominant_of(f.chroma) == chord_bass) {
      source[i] = chord_frame;
    } else {
      chord_bass = 12;
    }
  }
  // The same from the other side: a bass note struck alone on the beat before
  // the chord's upper tones come in over it (an oom-pah accompaniment, a bass
  // leading an off-beat comp) is heard as the first beat of that chord.
  // One frame that is no single note is no chord yet: where one plucked note
  // gives way to the next, the window holds both for a frame.
  std::size_t next_bass = 12;     // the bass of the chord that follows; 12 for none
  std::size_t next_frame = none;  // the first frame of that chord
  std::size_t chord_frames = 0;   // chord frames from here on, up to a lone or quiet one
  for (std::size_t i = frames.size(); i-- > 0;) {
    const FrameAnalysis& f = frames[i];
    if (f.rms < min_rms) {
      next_bass = 12;
      chord_frames = 0;
      continue;
    }
    if (!f.single_note) {
      ++chord_frames;
      next_bass = chord_frames >= kLeadChordFrames ? majority_of(f.bass) : 12;
      next_frame = i;
      continue;
    }
    chord_frames = 0;
    if (source[i] != none) continue;
    if (next_bass < 12 && f.bass[next_bass] >= kHeldBassShare &&
        dominant_of(f.chroma) == next_bass) {
      source[i] = next_frame;
    } else {
      next_bass = 12;
    }
  }
  return source;
}

}  // namespace

std::vector<bool> held_bass_frames(std::span<const FrameAnalysis> frames, float min_rms) {
  const std::vector<std::size_t> source = held_chord_frames(frames, min_rms);
  std::vector<bool> held(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) held[i] = source[i] < frames.size();
  return held;
}

std::optional<std::string> analysis_degree(PitchClass root, ChordType chord_type,
                                           const KeySegment& segment) {
  if (chord_type == ChordType::NoChord || segment.mode == KeyMode::None || root >= 12) {
    return std::nullopt;
  }
  const int interval = ((root - segment.tonic) % 12 + 12) % 12;
  const int degree =
      (segment.mode == KeyMode::Major ? kMajorDegree
                                      : kMinorDegree)[static_cast<std::size_t>(interval)];
  if (degree == 0) return std::nullopt;
  std::string text(1, static_cast<char>('0' + degree));
  text += degree_suffix(chord_type);
  return text;
}

namespace {

// Every frame's scored candidates; a frame left of a held chord is scored with that
// chord's pitch evidence.
std::vector<std::vector<ChordCandidate>> frame_candidates(
    const std::vector<FrameAnalysis>& frames, const SpectralChordConfig& config,
    std::span<const KeySegment> key_segments) {
  std::vector<std::vector<ChordCandidate>> lists;
  lists.reserve(frames.size());
  const std::vector<std::size_t> held = held_chord_frames(frames, config.min_rms);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (held[i] >= frames.size()) {
      lists.push_back(score_frame_candidates(frames[i], config, key_segments));
      continue;
    }
    // What is left of a held chord (its bass, or the bass before it) says
    // nothing of the chord's quality; the listener still hears the chord of the
    // frame it belongs to, so that frame's pitch evidence is scored here.
    const FrameAnalysis& chord = frames[held[i]];
    FrameAnalysis chord_frame = frames[i];
    chord_frame.chroma = chord.chroma;
    chord_frame.overtone = chord.overtone;
    chord_frame.clarity = chord.clarity;
    chord_frame.single_note = false;
    lists.push_back(score_frame_candidates(chord_frame, config, key_segments));
  }
  return lists;
}

// One event per decoded frame, with its alternatives, bass and degree in its key.
std::vector<ChordEvent> decoded_events(const std::vector<FrameAnalysis>& frames,
                                       const std::vector<std::vector<ChordCandidate>>& lists,
                                       const std::vector<std::size_t>& path,
                                       const SpectralChordConfig& config,
                                       std::span<const KeySegment> key_segments,
                                       const std::string& label, float duration) {
  std::vector<ChordEvent> events;
  for (std::size_t i = 0; i < path.size() && i < frames.size(); ++i) {
    const auto& list = lists[i];
    if (path[i] >= list.size()) continue;
    const ChordCandidate& c = list[path[i]];
    ChordEvent e;
    e.start = i == 0 ? 0.0f : frames[i].time;
    e.end = i + 1 < frames.size() ? frames[i + 1].time : duration;
    e.alternatives = event_alternatives(list, config.max_alternatives);
    e.root = c.root;
    e.chord_type = c.chord_type;
    e.confidence = c.confidence;
    e.bass = event_bass(frames[i], c);
    if (!key_segments.empty()) {
      const float m = (frames[i].time + e.end) * 0.5f;
      for (const KeySegment& s : key_segments) {
        if (s.start <= m && m <= s.end) {
          e.degree = analysis_degree(e.root, e.chord_type, s);
          break;
        }
      }
    }
    e.label = label;
    events.push_back(std::move(e));
  }

  return events;
}

// Neighbouring events of the same chord and bass, at most 0.15 s apart, become one, with
// the higher confidence; every event is clamped into the input's duration.
std::vector<ChordEvent> merge_repeats(std::vector<ChordEvent>& events, float duration) {
  std::vector<ChordEvent> merged;
  for (ChordEvent& e : events) {
    const float start = std::clamp(e.start, 0.0f, duration);
    const float end = std::clamp(e.end, start, duration);
    if (!merged.empty()) {
      ChordEvent& last = merged.back();
      if (last.root == e.root && last.chord_type == e.chord_type && last.bass == e.bass &&
          start - last.end <= 0.15f) {
        last.end = end;
        if (std::isnan(last.confidence) || e.confidence > last.confidence) {
          last.confidence = e.confidence;
        }
        continue;
      }
    }
    e.start = start;
    e.end = end;
    merged.push_back(std::move(e));
  }

  return merged;
}

// A chord shorter than d (but the first) becomes no chord, and touching no-chord events
// of the same root and bass join.
void append_without_short_chords(std::vector<ChordEvent>& merged, float d,
                                 ChordAnalysis& analysis) {
  for (ChordEvent& current : merged) {
    if (current.chord_type != ChordType::NoChord && current.end - current.start < d &&
        !analysis.events.empty()) {
      make_no_chord(current);
    }
    if (current.chord_type == ChordType::NoChord && !analysis.events.empty()) {
      ChordEvent& last = analysis.events.back();
      if (last.chord_type == ChordType::NoChord && last.root == current.root &&
          last.bass == current.bass && current.start == last.end) {
        last.end = current.end;
        continue;
      }
    }
    analysis.events.push_back(std::move(current));
  }
}

// The leading candidates of the first frames, up to the number of alternatives asked.
void add_leading_candidates(const std::vector<std::vector<ChordCandidate>>& lists,
                            const SpectralChordConfig& config, ChordAnalysis& analysis) {
  const std::size_t wanted =
      static_cast<std::size_t>(std::max<std::uint64_t>(config.max_alternatives, 1));
  for (const auto& list : lists) {
    if (analysis.leading_candidates.size() >= wanted) break;
    for (std::size_t k = 0; k < list.size() && k < 3; ++k) {
      if (list[k].root >= 12 || analysis.leading_candidates.size() >= wanted) break;
      analysis.leading_candidates.push_back(list[k]);
    }
  }
}

}  // namespace

std::expected<ChordAnalysis, SpectralAnalysisError> analyze_chords(
    const TonalSpectralInput& input, const SpectralChordConfig& config,
    std::span<const KeySegment> key_segments, std::span<const PosteriorFrame> posterior) {
  if (input.sample_rate() < kMinAnalysisRate || input.sample_rate() > kMaxAnalysisRate) {
    return std::unexpected(SpectralAnalysisError::unsupported_sample_rate(input.sample_rate()));
  }
  ChordAnalysis analysis;
  if (!(input.duration() > 0.0f) || input.mono().empty()) return analysis;
  auto frames_or = spectral_frames(input, config);
  if (!frames_or) return std::unexpected(std::move(frames_or.error()));
  const std::vector<FrameAnalysis>& frames = *frames_or;
  if (frames.empty()) return analysis;

  std::vector<std::vector<ChordCandidate>> lists = frame_candidates(frames, config, key_segments);
  apply_chord_type_prior(frames, lists);
  if (!posterior.empty()) {
    for (std::size_t i = 0; i < std::min(frames.size(), lists.size()); ++i) {
      rescore_with_posterior(frames[i].time, frames[i].end_time, lists[i], posterior,
                             frames[i].chroma);
    }
  }
  const std::vector<std::size_t> path = decode_chord_sequence(lists);

  const std::string label(posterior.empty() ? kSpectralChordLabel : kHybridChordLabel);
  const float duration = input.duration();
  std::vector<ChordEvent> events =
      decoded_events(frames, lists, path, config, key_segments, label, duration);

  const float d = std::clamp(config.min_chord_seconds, 0.18f, 0.45f);
  stabilize_bass(events, d);

  std::vector<ChordEvent> merged = merge_repeats(events, duration);
  append_without_short_chords(merged, d, analysis);
  add_leading_candidates(lists, config, analysis);
  return analysis;
}

}  // namespace tonality
