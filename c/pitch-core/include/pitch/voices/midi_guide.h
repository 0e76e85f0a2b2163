#pragma once
// One note of the MIDI guide of a harmony voice: where it sounds on the lead
// recording and its pitch.

#include <cstdint>

#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

struct MidiGuideNote {
  SampleSpan span;         // source frames of the lead recording
  std::uint8_t pitch = 0;  // MIDI note, 0..=127

  friend bool operator==(const MidiGuideNote&, const MidiGuideNote&) = default;
};

}  // namespace pitch
