/*
 * Converts notes from milliseconds to beats at one fixed tempo for PreviewScore::build, so a tempo
 * change needs a new score.
 */
#include "grumbolt/service/plugin/preview_score.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/saturate.h"
#include "vst3/beat_time.h"
#include "vst3/transport.h"

namespace grumbolt {

PreviewScore build_preview_score(std::span<const EditorNote> notes, double tempo,
                                 std::uint64_t generation, double origin) {
  const double bpm = vst3::TransportSnapshot::sanitized_tempo(tempo);
  std::vector<vst3::SequenceNote> out;
  out.reserve(notes.size());
  for (const EditorNote& n : notes) {
    const double start = vst3::ms_to_beats(static_cast<double>(n.startMs), bpm).beats;
    // Two minimum lengths apply, 50 ms and then 0.0625 beats. At 60 bpm a 10 ms note grows to 50
    // ms, or 0.05 beats, then to 0.0625. The saturating sum keeps a huge start from wrapping
    // round.
    const std::uint64_t shortest = base::saturating_add(n.startMs, std::uint64_t{50});
    double end = vst3::ms_to_beats(static_cast<double>(std::max(n.endMs, shortest)), bpm).beats;
    if (std::isnan(end) || end < start + 0.0625) end = start + 0.0625;
    vst3::SequenceNote note;
    note.start = start;
    note.end = end;
    note.channel = 0;
    note.pitch = static_cast<std::uint8_t>(std::clamp(n.pitch, 0, 127));
    note.velocity = static_cast<std::uint8_t>(std::clamp<int>(n.velocity, 1, 127));
    out.push_back(note);
  }
  return PreviewScore::build(generation, origin, bpm, std::move(out));
}

}  // namespace grumbolt
