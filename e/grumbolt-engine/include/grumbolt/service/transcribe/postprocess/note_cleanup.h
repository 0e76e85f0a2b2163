#pragma once
// Turning decoded notes into one monophonic bass line: notes outside the
// tuning's range are dropped, notes starting within 70 ms of a cluster's first
// note collapse into the most confident one, and each note is cut where the
// next one starts.

#include <cstdint>
#include <vector>

#include "pitch/transcription/transcribed_note.h"

namespace grumbolt {

// A note as the decoder gives it: start_ms, end_ms, confidence (the decoder's
// amplitude), pitch and velocity are read; the rest is carried along unread.
using DetectedNote = pitch::TranscribedNote;

// A note of the bass line in seconds, as every transcription path delivers it.
struct TranscribedNote {
  double start = 0.0;     // s
  double duration = 0.0;  // s
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;

  friend bool operator==(const TranscribedNote&, const TranscribedNote&) = default;
};

// The clean-up pass over notes whose pitch lies in lowest..highest (inclusive);
// ordered by strictly increasing start. Never fails. [worker]
std::vector<TranscribedNote> clean_up_notes(std::vector<DetectedNote> notes, std::uint8_t lowest,
                                            std::uint8_t highest);

}  // namespace grumbolt
