#pragma once
// The melody score: notes in seconds on the source's time line, each with an
// optional pitch-bend curve, plus an optional tempo and what the score was made from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisquel {

// One point of a note's bend curve.
struct PitchPoint {
  double timeS = 0.0;      // seconds, on the same time line as the note's start
  float semitones = 0.0f;  // offset from the note's pitch, up positive
  friend bool operator==(const PitchPoint&, const PitchPoint&) = default;
};

struct MidiNote {
  std::vector<PitchPoint> bend;  // may be empty
  std::uint64_t id = 0;          // unique within the score
  double startS = 0.0;           // seconds
  double endS = 0.0;             // seconds
  std::uint8_t midiPitch = 0;
  std::uint8_t velocity = 0;
  friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

struct SingleTrackScore {
  std::optional<double> tempoBpm;    // beats per minute; none when the melody has no tempo
  std::vector<MidiNote> notes;       // in the score's order
  std::string transcriptionVersion;  // which road made the score
  std::string sourceFingerprint;     // identity of the source it was made from
  double sourceDurationS = 0.0;      // seconds
  friend bool operator==(const SingleTrackScore&, const SingleTrackScore&) = default;
};

}  // namespace brisquel
