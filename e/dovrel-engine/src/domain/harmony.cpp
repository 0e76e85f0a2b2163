#include "dovrel/domain/harmony.h"

#include <bit>
#include <cmath>
#include <cstddef>

#include "spectrum/pitch_profile.h"
#include "tonality/chord_candidate.h"

namespace dovrel {

namespace {

// Key signature of the major key on each tonic, C to B.
constexpr std::int8_t kMajorFifths[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
constexpr float kMinKeyConfidence = 0.03f;
constexpr float kChordThreshold = 0.3f;
constexpr float kSoundingBin = 0.2f;
constexpr double kBassCoverage = 0.25;
constexpr std::uint8_t kNoBass = 12;  // a label's bass class: none

// The lower confidence; a NaN one gives way to the other.
float lower(float kept, float other) noexcept {
  if (std::isnan(kept)) return other;
  return other < kept ? other : kept;
}

bool chord_tone(std::uint8_t root, harmony::ChordType quality, std::uint8_t pitch_class) {
  for (const tonality::ChordTone& t : tonality::chord_template(quality).view()) {
    if ((root + t.interval) % 12 == pitch_class) return true;
  }
  return false;
}

std::optional<TonalKey> estimate_key(const Project& project) {
  tonality::KeyProfile profile;
  for (const Note& n : project.notes) {
    profile.weights[n.pitch % 12] += static_cast<float>(n.end - n.start);
  }
  return key_from_estimate(tonality::key_from_profile(profile, "piano-notes"));
}

// One half-beat window: the weights of the pitch classes sounding in it, its bass and
// the chord it names (quality NoChord when it names none).
struct Window {
  std::uint64_t start = 0, end = 0;
  std::array<float, 12> bins{};
  std::optional<std::uint8_t> bass;  // the lowest pitch covering a quarter of it
  bool sounding = false;
  ChordMatch chord;
  std::uint8_t bass_class = kNoBass;  // of the chord's label
};

std::uint16_t strong_classes(const std::array<float, 12>& bins) {
  std::uint16_t set = 0;
  for (std::size_t pc = 0; pc < 12; ++pc)
    if (bins[pc] >= kSoundingBin) set |= static_cast<std::uint16_t>(1u << pc);
  return set;
}

std::uint16_t chord_tones(const ChordMatch& chord) {
  std::uint16_t set = 0;
  for (const tonality::ChordTone& t : tonality::chord_template(chord.quality).view())
    set |= static_cast<std::uint16_t>(1u << ((chord.root + t.interval) % 12));
  return set;
}

bool names_chord(const Window& w) {
  return w.chord.quality != harmony::ChordType::NoChord;
}

// The chord the weights name: at least three strong pitch classes and a template
// scoring the threshold; the bass kept when it is one of the chord's tones.
void name_chord(Window& w) {
  w.chord = ChordMatch{};
  w.bass_class = kNoBass;
  if (std::popcount(strong_classes(w.bins)) < 3) return;
  const ChordMatch match = match_chord_template(w.bins, kChordThreshold);
  if (match.quality == harmony::ChordType::NoChord) return;
  w.chord = match;
  if (w.bass && chord_tone(match.root, match.quality, *w.bass % 12)) w.bass_class = *w.bass % 12;
}

std::vector<Window> window_evidence(const Project& project) {
  std::vector<Window> windows;
  const std::uint64_t end_tick = project.end_tick;
  const std::uint64_t w = std::max<std::uint64_t>(project.clock.ppq() / 2, 1);
  const std::vector<Note>& notes = project.notes;
  std::vector<const Note*> sounding;
  std::size_t next = 0;
  for (std::uint64_t start = 0; start < end_tick; start += w) {
    Window window{.start = start, .end = std::min(start + w, end_tick)};
    const std::uint64_t end = window.end;
    while (next < notes.size() && notes[next].start < end) sounding.push_back(&notes[next++]);
    std::erase_if(sounding, [start](const Note* n) { return n->end <= start; });
    const double length = static_cast<double>(end - start);
    for (const Note* n : sounding) {
      // A note from before the window let go in its first half is the release of what
      // came before: it names nothing here.
      if (n->start < start && 2 * (n->end - start) < end - start) {
        window.sounding = true;
        continue;
      }
      const double covered =
          static_cast<double>(std::min(end, n->end) - std::max(start, n->start)) / length;
      const float weight =
          (static_cast<float>(n->velocity) / 640.0f + 0.8f) * static_cast<float>(covered);
      float& bin = window.bins[n->pitch % 12];
      if (std::isnan(bin) || weight > bin) bin = weight;
      if (covered >= kBassCoverage && (!window.bass || n->pitch < *window.bass))
        window.bass = n->pitch;
      window.sounding = window.sounding || covered > 0.0;
    }
    name_chord(window);
    windows.push_back(std::move(window));
  }
  return windows;
}

// A broken chord sounds its tones one or two at a time: a run of windows naming no
// chord over one bass names together the chord their tones make, as a pedal would
// hold them.
void name_broken_chords(std::vector<Window>& windows) {
  std::size_t i = 0;
  while (i < windows.size()) {
    if (names_chord(windows[i]) || !windows[i].sounding) {
      ++i;
      continue;
    }
    std::size_t j = i;
    Window held = windows[i];
    while (j + 1 < windows.size() && !names_chord(windows[j + 1]) && windows[j + 1].sounding &&
           windows[j + 1].bass == windows[i].bass) {
      ++j;
      for (std::size_t pc = 0; pc < 12; ++pc)
        held.bins[pc] = std::max(held.bins[pc], windows[j].bins[pc]);
    }
    name_chord(held);
    if (names_chord(held)) {
      for (std::size_t k = i; k <= j; ++k) {
        windows[k].chord = held.chord;
        windows[k].bass_class = held.bass_class;
      }
    }
    i = j + 1;
  }
}

// One harmony: the same root, one chord's tones holding the other's (an inversion, a
// moving bass, an added seventh).
bool same_harmony(const ChordMatch& a, const ChordMatch& b) {
  if (a.root != b.root) return false;
  const std::uint16_t x = chord_tones(a), y = chord_tones(b);
  return (x & y) == x || (x & y) == y;
}

// A held chord is one chord until the harmony changes: windows of one harmony, and the
// windows between them that sound only its tones, take the fullest chord among them,
// with the bass it began on.
void hold_harmonies(std::vector<Window>& windows) {
  std::size_t i = 0;
  while (i < windows.size()) {
    if (!names_chord(windows[i])) {
      ++i;
      continue;
    }
    std::size_t last = i;  // the last window of the harmony that names it
    ChordMatch fullest = windows[i].chord;
    for (std::size_t j = i + 1; j < windows.size(); ++j) {
      const Window& w = windows[j];
      if (names_chord(w)) {
        if (!same_harmony(w.chord, windows[i].chord)) break;
        if (std::popcount(chord_tones(w.chord)) > std::popcount(chord_tones(fullest)))
          fullest = {w.chord.root, w.chord.quality, std::min(fullest.score, w.chord.score)};
        else
          fullest.score = std::min(fullest.score, w.chord.score);
        last = j;
      } else if (!w.sounding || (strong_classes(w.bins) & ~chord_tones(windows[i].chord)) != 0) {
        break;
      }
    }
    const std::uint8_t bass = windows[i].bass_class;
    for (std::size_t k = i; k <= last; ++k) {
      windows[k].chord = fullest;
      windows[k].bass_class =
          bass != kNoBass && chord_tone(fullest.root, fullest.quality, bass) ? bass : kNoBass;
    }
    i = last + 1;
  }
}

// The windows before a chord over its bass that sound only its tones (its notes
// arriving one by one, or its bass alone) belong to it: a harmony begins where its
// first notes do. A melody note before the bass arrives (a pickup) stays outside.
void reach_back(std::vector<Window>& windows) {
  for (std::size_t i = 1; i < windows.size(); ++i) {
    if (!names_chord(windows[i]) || names_chord(windows[i - 1])) continue;
    const std::uint16_t tones = chord_tones(windows[i].chord);
    for (std::size_t k = i; k-- > 0;) {
      const Window& before = windows[k];
      if (names_chord(before) || !before.sounding || before.bass != windows[i].bass ||
          (strong_classes(before.bins) & ~tones) != 0)
        break;
      windows[k].chord = windows[i].chord;
      windows[k].bass_class = windows[i].bass_class;
    }
  }
}

bool same_window_chord(const Window& a, const Window& b) {
  return a.chord.root == b.chord.root && a.chord.quality == b.chord.quality &&
         a.bass_class == b.bass_class;
}

// Where one chord gives way to the next, the windows of the change hear the first's
// release with the second's first notes and may name a third chord of those tones: a
// quarter note or less of it between two chords, naming only tones of the two, is
// the second chord already.
void absorb_transitions(std::vector<Window>& windows, std::size_t most) {
  std::size_t i = 0;
  while (i < windows.size()) {
    std::size_t j = i;
    while (j + 1 < windows.size() && same_window_chord(windows[j + 1], windows[i])) ++j;
    const std::size_t after = j + 1;
    const bool between = i > 0 && after < windows.size() && names_chord(windows[i - 1]) &&
                         names_chord(windows[i]) && names_chord(windows[after]) &&
                         !same_harmony(windows[i - 1].chord, windows[after].chord);
    const std::uint16_t around =
        between ? chord_tones(windows[i - 1].chord) | chord_tones(windows[after].chord) : 0;
    if (between && j - i + 1 <= most && (chord_tones(windows[i].chord) & ~around) == 0) {
      for (std::size_t k = i; k <= j; ++k) {
        windows[k].chord = windows[after].chord;
        windows[k].bass_class = windows[after].bass_class;
      }
    }
    i = after;
  }
}

std::vector<Chord> window_chords(const Project& project) {
  std::vector<Window> windows = window_evidence(project);
  name_broken_chords(windows);
  reach_back(windows);
  hold_harmonies(windows);
  // A quarter note of half-beat windows.
  absorb_transitions(windows, 2);
  std::vector<Chord> chords;
  for (const Window& w : windows) {
    if (!names_chord(w)) continue;
    auto label = harmony::chord_type_label(w.chord.root, w.chord.quality, w.bass_class);
    if (!label) continue;
    push_chord_merged(chords, Chord{w.start, w.end, std::move(*label), w.chord.score});
  }
  return chords;
}

// A chord of at most a quarter note between two equal ones, touching both, joins them.
void absorb_short_chords(std::vector<Chord>& chords, std::uint64_t ppq) {
  std::size_t j = 1;
  while (j + 1 < chords.size()) {
    Chord& before = chords[j - 1];
    const Chord& mid = chords[j];
    const Chord& after = chords[j + 1];
    if (before.label == after.label && mid.start == before.end && mid.end == after.start &&
        mid.end - mid.start <= ppq) {
      before.end = after.end;
      before.confidence = lower(before.confidence, after.confidence);
      chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(j),
                   chords.begin() + static_cast<std::ptrdiff_t>(j + 2));
    } else {
      ++j;
    }
  }
}

}  // namespace

ChordMatch match_chord_template(const std::array<float, 12>& weights, float threshold) {
  tonality::FrameAnalysis frame;
  frame.chroma = weights;
  spectrum::normalize_pitch_profile(frame.chroma);
  const tonality::SpectralChordConfig config;
  ChordMatch best;
  bool found = false;
  for (std::uint8_t root = 0; root < 12; ++root) {
    for (std::size_t q = 0; q < tonality::kRecognizedChordTypes; ++q) {
      const auto quality = static_cast<harmony::ChordType>(q);
      const float score = tonality::candidate_score(frame, root, quality, config);
      if (!found || score > best.score) {
        best = {root, quality, score};
        found = true;
      }
    }
  }
  if (!(best.score >= threshold)) best.quality = harmony::ChordType::NoChord;
  return best;
}

std::optional<TonalKey> key_from_estimate(const tonality::KeyEstimate& estimate) {
  if (estimate.mode == tonality::KeyMode::None || !(estimate.confidence >= kMinKeyConfidence)) {
    return std::nullopt;
  }
  const bool minor = estimate.mode == tonality::KeyMode::Minor;
  const std::uint8_t tonic = estimate.tonic % 12;
  const std::uint8_t major = minor ? (tonic + 3) % 12 : tonic;
  return TonalKey{tonic, minor, kMajorFifths[major]};
}

void push_chord_merged(std::vector<Chord>& chords, Chord chord) {
  if (chords.empty()) {
    chords.push_back(std::move(chord));
    return;
  }
  Chord& last = chords.back();
  const std::uint64_t given_start = chord.start;
  chord.start = std::max(chord.start, last.end);
  if (chord.start >= chord.end) return;
  if (last.end >= given_start && last.label == chord.label) {
    last.end = chord.end;
    last.confidence = lower(last.confidence, chord.confidence);
    return;
  }
  chords.push_back(std::move(chord));
}

void estimate_harmony(Project& project) {
  std::optional<TonalKey> key = estimate_key(project);
  std::vector<Chord> chords = window_chords(project);
  absorb_short_chords(chords, project.clock.ppq());
  project.chords = std::move(chords);
  project.key = key;
}

}  // namespace dovrel
