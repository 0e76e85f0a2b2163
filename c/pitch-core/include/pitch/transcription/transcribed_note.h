#pragma once
// One note a transcriber made, as every note transcriber of the suite returns
// it: lists of them are sorted by start, then pitch.

#include <cstdint>
#include <string>

namespace pitch {

struct TranscribedNote {
  std::string source;  // the producer: "piano-note", "basic-pitch"
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  float confidence = 0.0f;  // the producer's confidence (the note model: its amplitude)
  std::uint8_t pitch = 0;   // MIDI
  std::uint8_t velocity = 0;
  float extra = 0.0f;  // left 0 by the transcribers; later stages keep their value here

  friend bool operator==(const TranscribedNote&, const TranscribedNote&) = default;
};

}  // namespace pitch
