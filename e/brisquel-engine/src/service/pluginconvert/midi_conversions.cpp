/*
 * Turns captured MIDI takes and MIDI files into scores, turns a score back into a beat-timed
 * preview sequence, and bundles the conversions as job callables. Both MIDI paths build their
 * notes in seconds, pass them through finished_score and return the result only if score_refusal
 * raises no objection. Playback goes the other way, from seconds to beats at the score's effective
 * tempo. Audio jobs are handed on to the audio conversions together with the branch from
 * basic_pitch_branch.
 */
#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"
#include "base/utf8.h"
#include "brisquel/domain/score_json.h"
#include "brisquel/domain/score_rules.h"
#include "brisquel/infra/midi/score_midi.h"
#include "brisquel/service/pluginconvert/audio_conversions.h"
#include "brisquel/service/pluginconvert/conversions.h"
#include "midi/smf_reader.h"

namespace brisquel {
namespace {

// The shortest length, in seconds, that a note from a file gets; the captured path applies the
// same 40 ms in whole milliseconds.
constexpr double kMinNoteSeconds = 0.04;

double take_tempo(double tempo) {
  return base::kScoreTempoRange.clamp_or_default(tempo);
}

// Scans every note, since the one that ends last need not be the last in the list. A last end of
// 3.2 s gives 3.45 s; no notes, or a last end before 0.75 s, gives 1 s.
double source_duration(const std::vector<MidiNote>& notes) {
  double last = 0.0;
  for (const MidiNote& n : notes) last = std::max(last, n.endS);
  return std::max(last + 0.25, 1.0);
}

SingleTrackScore finished_score(std::vector<MidiNote> notes, std::string_view version,
                                double tempo) {
  SingleTrackScore s;
  // Has to come before the move below, which takes the notes away from the parameter.
  s.sourceDurationS = source_duration(notes);
  s.notes = std::move(notes);
  s.transcriptionVersion = std::string(version);
  s.sourceFingerprint = std::string(version);
  s.tempoBpm = tempo;
  normalize_score(s);
  return s;
}

}  // namespace

// Only the last extension is removed, so "tune.v2.mid" becomes "tune.v2". A stem that is blank or
// not valid UTF-8 gets the fixed title instead.
std::string file_title(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  const bool blank = std::all_of(stem.begin(), stem.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
  if (stem.empty() || blank || !base::is_valid_utf8(stem)) return "Imported Melody";
  return stem;
}

std::expected<SingleTrackScore, std::string> convert_captured_midi(const vst3::CapturedMidi& take) {
  if (take.notes.empty())
    return std::unexpected(std::string("No MIDI melody notes were captured."));
  std::vector<MidiNote> notes;
  notes.reserve(take.notes.size());
  for (std::size_t i = 0; i < take.notes.size(); ++i) {
    const vst3::CapturedNote& c = take.notes[i];
    MidiNote n;
    n.id = i + 1;
    n.midiPitch = c.pitch;
    // In MIDI a note-on with velocity 0 means note-off, so a captured 0 is raised to 1.
    n.velocity = c.velocity == 0 ? 1 : c.velocity;
    n.startS = static_cast<double>(c.start_ms) / 1000.0;
    // The minimum is applied to the duration before the division: a start of 1000 ms with a
    // duration of 10 ms ends at 1.04 s.
    n.endS = static_cast<double>(c.start_ms + std::max<std::uint64_t>(c.duration_ms, 40)) / 1000.0;
    notes.push_back(std::move(n));
  }
  SingleTrackScore score = finished_score(std::move(notes), "midi-capture", take_tempo(take.tempo));
  if (auto refused = score_refusal(score)) return std::unexpected(std::move(*refused));
  return score;
}

std::expected<JobScore, std::string> import_midi_file(const std::filesystem::path& path) {
  auto parsed = read_midi_file(path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  const auto points = parsed->tempo_map.tempo_points();
  double tempo = base::kDefaultTempoBpm;
  // Only the first tempo point names the score's tempo: 500,000 microseconds per quarter note give
  // 120 BPM. The floor of 1 keeps a zero out of the division. Clamping the tempo does not move the
  // notes, as their seconds come from the file's whole tempo map.
  if (!points.empty()) {
    const std::uint32_t micros = std::max<std::uint32_t>(points.front().micros, 1);
    tempo = base::kScoreTempoRange.clamp(60'000'000.0 / micros);
  }

  // The first non-drum track with notes wins, in file order. Failing that, the first track with
  // notes is taken even if it is a drum track, so the error below means that no track has notes.
  // The pointer refers into `parsed`, which must stay alive while the notes are read.
  const midi::ImportedTrack* chosen = nullptr;
  for (const midi::ImportedTrack& t : parsed->tracks) {
    if (!t.drum && !t.notes.empty()) {
      chosen = &t;
      break;
    }
  }
  if (chosen == nullptr) {
    for (const midi::ImportedTrack& t : parsed->tracks) {
      if (!t.notes.empty()) {
        chosen = &t;
        break;
      }
    }
  }
  if (chosen == nullptr)
    return std::unexpected(std::string("MIDI file contains no melodic notes."));

  std::vector<MidiNote> notes;
  notes.reserve(chosen->notes.size());
  for (std::size_t i = 0; i < chosen->notes.size(); ++i) {
    const midi::SmfNote& in = chosen->notes[i];
    MidiNote n;
    n.id = i + 1;
    n.midiPitch = std::min<std::uint8_t>(in.key, 127);
    n.velocity = in.velocity == 0 ? 1 : (in.velocity > 126 ? 127 : in.velocity);
    n.startS = parsed->tempo_map.seconds_at_tick(in.start);
    const double end = parsed->tempo_map.seconds_at_tick(in.end);
    // Written so that a NaN end also takes the shortest length.
    n.endS = end >= n.startS + kMinNoteSeconds ? end : n.startS + kMinNoteSeconds;
    notes.push_back(std::move(n));
  }
  // A melody beyond the score's limits is refused here, while the engine still
  // holds a score its state can save.
  SingleTrackScore score = finished_score(std::move(notes), "midi-import", tempo);
  if (auto refused = score_refusal(score)) return std::unexpected(std::move(*refused));
  return JobScore{std::move(score), file_title(path)};
}

// Returns a sequence even for a null score: an empty one at 120 BPM with origin 0 that still
// carries the revision. Otherwise seconds become beats: at 120 BPM a note from 1.5 s to 2 s runs
// from beat 3 to beat 4.
PlayerContent score_to_playback_clip(const SingleTrackScore* score, std::uint64_t revision,
                                     double origin_beats) {
  if (score == nullptr) {
    return std::make_shared<const vst3::PreviewSequence>(
        vst3::PreviewSequence::build(revision, 0.0, 120.0, {}));
  }
  const double tempo = effective_tempo(*score);
  const double per_second = tempo / 60.0;
  std::vector<vst3::SequenceNote> events;
  events.reserve(score->notes.size());
  for (const MidiNote& n : score->notes) {
    vst3::SequenceNote e;
    e.start = std::max(n.startS, 0.0) * per_second;
    // The length comes from the stored times, not the raised start, so a note from -0.5 s to 0.5 s
    // is moved to 0 and keeps its full second. An end at or before the start still sounds for 0.03
    // s.
    e.end = e.start + std::max(n.endS - n.startS, 0.03) * per_second;
    e.channel = 0;
    e.pitch = std::min<std::uint8_t>(n.midiPitch, 127);
    e.velocity = n.velocity == 0 ? 1 : (n.velocity > 126 ? 127 : n.velocity);
    events.push_back(e);
  }
  return std::make_shared<const vst3::PreviewSequence>(
      vst3::PreviewSequence::build(revision, origin_beats, tempo, std::move(events)));
}

// The captured jobs return no title, while an imported MIDI file brings its own from the file
// name. The MIDI jobs ignore the cancel token and progress, so once started they run to their end.
JobBodies conversion_job_bodies() {
  JobBodies b;
  b.captured_audio = [](const vst3::CapturedAudio& take, const pcm::CancelToken& cancel,
                        vst3::JobProgress& progress) -> JobOutcome {
    auto score = convert_captured_audio(take, cancel, progress, basic_pitch_branch());
    if (!score) return std::unexpected(std::move(score.error()));
    return JobScore{std::move(*score), std::nullopt};
  };
  b.audio_file = [](const std::filesystem::path& path, bool has_tempo, float tempo,
                    const pcm::CancelToken& cancel, vst3::JobProgress& progress) -> JobOutcome {
    // Without has_tempo the tempo argument is ignored and the conversion receives no tempo at all,
    // not a default value.
    return convert_audio_file(path, has_tempo ? std::optional<float>(tempo) : std::nullopt, cancel,
                              progress, basic_pitch_branch());
  };
  b.captured_midi = [](const vst3::CapturedMidi& take, const pcm::CancelToken&,
                       vst3::JobProgress&) -> JobOutcome {
    auto score = convert_captured_midi(take);
    if (!score) return std::unexpected(std::move(score.error()));
    return JobScore{std::move(*score), std::nullopt};
  };
  b.midi_file = [](const std::filesystem::path& path, const pcm::CancelToken&,
                   vst3::JobProgress&) -> JobOutcome { return import_midi_file(path); };
  return b;
}

}  // namespace brisquel
