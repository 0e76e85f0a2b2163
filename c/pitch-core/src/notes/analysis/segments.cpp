// The segmentation entry: voiced runs of the selection, their boundaries, and one
// note per segment through the note builder.

#include <algorithm>
#include <cmath>
#include <limits>

#include "notes/note_math.h"
#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch/notes/sequence/note_builder.h"
#include "run_stages.h"

namespace pitch {

namespace {

// A run too short for two notes becomes a note only when it is this sure of
// every frame.
constexpr float kShortRunConfidence = 0.88f;

// A NaN threshold fails its comparisons and is rejected along with the values out of range.
bool settings_valid(const NoteSplitSettings& s) {
  return s.min_note_frames >= 2 && s.min_note_frames <= 32 && s.change_cents >= 30.0f &&
         s.change_cents <= 400.0f && s.reattack_db >= 2.0f && s.reattack_db <= 30.0f;
}

NoteAnalysisError invalid_settings() {
  return NoteAnalysisError::invalid("invalid minimum length, pitch-change or attack threshold");
}

// Flux is looked up by frame index, so a stored spectrum is usable only if its grid agrees with
// the track in length, rates, hop and voicing. The size check must come first because the loop and
// the later iterator arithmetic index both lists.
bool spectrum_matches(const NoteSpectrum& s, const PitchTrack& track) {
  const std::size_t n = track.frames.size();
  if (s.voiced.size() != n || s.flux.size() != n || s.analysis_rate != track.analysis_rate ||
      s.analysis_hop != track.analysis_hop || s.source_rate != track.source_rate ||
      s.source_frames != track.source_frames) {
    return false;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (s.voiced[k] != track.frames[k].pitch.has_value()) return false;
  }
  return true;
}

}  // namespace

// Returns frame indices relative to the run, starting at 0 and ending at n, where each
// neighbouring pair encloses one piece.
std::expected<std::vector<std::uint64_t>, NoteAnalysisError> segment_voiced_run(
    std::span<const PitchFrame> frames, std::span<const float> flux, float frame_seconds,
    NoteSplitSettings settings, const pcm::CancelToken& cancel) {
  if (!settings_valid(settings)) return std::unexpected(invalid_settings());
  const std::uint64_t n = frames.size();
  const std::uint64_t m = settings.min_note_frames;
  // Two pieces of m frames cannot fit, so the run stays whole even if it is shorter than m. With m
  // = 5, a run of 9 frames gives 0 and 9, while one of 10 could be split at 5.
  if (n < 2 * m) return std::vector<std::uint64_t>{0, n};

  std::vector<float> cents(n), levels(n), run_flux(n, 0.0f);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& pitch = frames[k].pitch;
    // Cents are counted from 1 Hz, so 440 Hz is about 10537.6, and the logarithm is taken in
    // double before narrowing. An unpitched frame would read as 0 and look like a huge drop, but
    // analyze_notes passes only pitched frames.
    cents[k] =
        pitch ? static_cast<float>(1200.0 * std::log2(static_cast<double>(pitch->hz()))) : 0.0f;
    levels[k] = frames[k].level_dbfs;
  }
  // A flux list shorter than the run reads as no onsets past its end.
  std::copy_n(flux.begin(), std::min<std::size_t>(flux.size(), n), run_flux.begin());

  const VibratoSearch search = run_stages::vibrato_search(frame_seconds);
  // The stages form a chain: extrema give the vibrato marks, the marks go into the scores, and the
  // scores yield the candidates that the partition chooses from. The first failure ends the chain.
  auto extrema = run_stages::find_extrema(cents, cancel);
  if (!extrema) return std::unexpected(std::move(extrema.error()));
  auto marks = run_stages::mark_vibrato_cycles(cents, *extrema, frame_seconds,
                                               settings.change_cents, cancel);
  if (!marks) return std::unexpected(std::move(marks.error()));
  // These are views of the local vectors and of the marks, which must stay alive and keep their
  // size while scoring runs.
  const run_stages::RunCurves curves{cents, levels, run_flux, *marks};
  auto scores = run_stages::score_boundaries(curves, search, settings, cancel);
  if (!scores) return std::unexpected(std::move(scores.error()));
  // Score q belongs to frame m + q, so the same m has to be used here as for scoring.
  const auto candidates = run_stages::pick_candidates(*scores, m, n);
  return run_stages::optimal_partition(candidates, cents, m, settings.change_cents, cancel);
}

// Splits the selected frames into pitched runs, cuts each run into pieces and builds one note per
// kept piece. A given spectrum takes precedence over audio, and with neither the flux is all zero,
// so splits rest on pitch and level. Any failure returns an error instead of a partial sequence.
std::expected<NoteSequence, NoteAnalysisError> analyze_notes(const PitchTrack& track,
                                                             const pcm::AudioBuffer* audio,
                                                             const NoteSpectrum* spectrum,
                                                             std::optional<SampleSpan> selection,
                                                             NoteSplitSettings settings,
                                                             const pcm::CancelToken& cancel) {
  if (!settings_valid(settings)) return std::unexpected(invalid_settings());
  if (!track.validate()) {
    return std::unexpected(NoteAnalysisError::invalid("invalid source pitch track"));
  }
  if (cancel.is_cancelled()) return std::unexpected(NoteAnalysisError::cancelled());
  const SampleSpan range = selection.value_or(SampleSpan{0, track.source_frames});
  // A reversed selection is as empty as one whose end equals its start.
  if (range.end > track.source_frames || range.end <= range.start) {
    return std::unexpected(
        NoteAnalysisError::invalid("note analysis selection is outside the source"));
  }

  const std::vector<PitchFrame>& frames = track.frames;
  const std::size_t first = note_math::frames_before(frames, range.start);
  const std::size_t stop = note_math::frames_before(frames, range.end);
  // One frame of context before the range, so that its first frame's onset flux
  // compares against the frame before it.
  const std::size_t context = first == 0 ? 0 : first - 1;

  std::vector<float> flux;
  if (spectrum) {
    if (!spectrum_matches(*spectrum, track)) {
      return std::unexpected(
          NoteAnalysisError::invalid("note spectrum differs from the pitch track's voiced grid"));
    }
    // All three branches leave stop - context values, with entry 0 belonging to frame context
    // rather than frame first.
    flux.assign(spectrum->flux.begin() + static_cast<std::ptrdiff_t>(context),
                spectrum->flux.begin() + static_cast<std::ptrdiff_t>(stop));
  } else if (audio) {
    auto computed = note_onset_flux(
        track, *audio, std::span<const PitchFrame>(frames).subspan(context, stop - context),
        cancel);
    if (!computed) return std::unexpected(std::move(computed.error()));
    flux = std::move(*computed);
  } else {
    flux.assign(stop - context, 0.0f);
  }

  const float frame_seconds =
      static_cast<float>(track.analysis_hop) / static_cast<float>(track.analysis_rate);
  NoteSequence sequence{track.source_rate, track.source_frames, {}, 1};
  std::uint64_t next_id = 1;
  std::size_t u = first;
  while (u < stop) {
    if (!frames[u].pitch) {
      ++u;
      continue;
    }
    if (cancel.is_cancelled()) return std::unexpected(NoteAnalysisError::cancelled());
    // The run ends at the first unpitched frame or at stop, so a sung stretch that crosses the
    // edge of the selection is cut there.
    std::size_t v = u;
    while (v < stop && frames[v].pitch) ++v;
    const std::span<const PitchFrame> run(frames.data() + u, v - u);
    // The offset is taken from context: with first = 10 and context = 9, a run starting at frame
    // 12 reads its flux from entry 3.
    auto boundaries =
        segment_voiced_run(run, std::span<const float>(flux).subspan(u - context, v - u),
                           frame_seconds, settings, cancel);
    if (!boundaries) return std::unexpected(std::move(boundaries.error()));

    const bool sure = std::all_of(run.begin(), run.end(), [](const PitchFrame& f) {
      return f.confidence >= kShortRunConfidence;
    });
    for (std::size_t b = 1; b < boundaries->size(); ++b) {
      const std::uint64_t a = (*boundaries)[b - 1], z = (*boundaries)[b];
      // With a minimum of 5, a run of 3 frames survives only if all its frames reach the short-run
      // confidence, and a single frame is always dropped. Dropped pieces use up no id.
      if (z - a < settings.min_note_frames && !(z - a >= 2 && sure)) continue;
      const std::uint64_t start = frames[u + a].source_position;
      // A piece lasts until the source position of the frame after it, pitched or not, but never
      // past the selection. After the track's last frame there is no such position, so the
      // selection end is used.
      const std::uint64_t end =
          u + z < frames.size() ? std::min(frames[u + z].source_position, range.end) : range.end;
      if (start > end) return std::unexpected(NoteAnalysisError::invalid("invalid note range"));
      auto note = build_note(track, NoteId{next_id}, start, end, std::nullopt);
      if (!note) return std::unexpected(std::move(note.error()));
      sequence.notes.push_back(std::move(*note));
      // next_id must stay one above the last id used. At the largest value the increment would
      // wrap to 0, so the analysis fails instead.
      if (next_id == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(NoteAnalysisError::exhausted());
      }
      ++next_id;
    }
    u = v;
  }
  sequence.next_id = next_id;
  return sequence;
}

// Flux is computed here for the selected frames only, plus the one of context.
std::expected<NoteSequence, NoteAnalysisError> analyze_notes_with_audio(
    const PitchTrack& track, const pcm::AudioBuffer& audio, std::optional<SampleSpan> selection,
    NoteSplitSettings settings, const pcm::CancelToken& cancel) {
  return analyze_notes(track, &audio, nullptr, selection, settings, cancel);
}

// Reuses flux already computed for the whole track, so repeated calls with other settings or
// selections need no new transforms.
std::expected<NoteSequence, NoteAnalysisError> analyze_notes_with_spectrum(
    const PitchTrack& track, const NoteSpectrum& spectrum, std::optional<SampleSpan> selection,
    NoteSplitSettings settings, const pcm::CancelToken& cancel) {
  return analyze_notes(track, nullptr, &spectrum, selection, settings, cancel);
}

}  // namespace pitch
