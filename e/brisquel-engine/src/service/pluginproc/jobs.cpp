#include "brisquel/service/pluginproc/jobs.h"

#include <algorithm>
#include <cmath>

#include "brisquel/domain/score_rules.h"

namespace brisquel {

PlayerContent build_player_content(const SingleTrackScore& score, std::uint64_t generation,
                                   double origin_beats) {
  const double tempo = effective_tempo(score);
  const double per_second = tempo / 60.0;
  std::vector<vst3::SequenceNote> notes;
  notes.reserve(score.notes.size());
  for (const MidiNote& n : score.notes) {
    vst3::SequenceNote e;
    e.start = std::max(n.startS, 0.0) * per_second;
    e.end = e.start + std::max(n.endS - n.startS, 0.03) * per_second;
    e.channel = 0;
    e.pitch = std::min<std::uint8_t>(n.midiPitch, 127);
    e.velocity = std::clamp<std::uint8_t>(n.velocity, 1, 127);
    notes.push_back(e);
  }
  return std::make_shared<const vst3::PreviewSequence>(
      vst3::PreviewSequence::build(generation, origin_beats, tempo, std::move(notes)));
}

PlayerContent empty_player_content(std::uint64_t generation) {
  return std::make_shared<const vst3::PreviewSequence>(
      vst3::PreviewSequence::build(generation, 0.0, 120.0, {}));
}

JobBodies unavailable_job_bodies() {
  static constexpr const char* kText = "Transcription is not available in this build.";
  JobBodies b;
  b.captured_audio = [](const vst3::CapturedAudio&, const pcm::CancelToken&,
                        vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.captured_midi = [](const vst3::CapturedMidi&, const pcm::CancelToken&,
                       vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.audio_file = [](const std::filesystem::path&, bool, float, const pcm::CancelToken&,
                    vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.midi_file = [](const std::filesystem::path&, const pcm::CancelToken&,
                   vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  return b;
}

}  // namespace brisquel
