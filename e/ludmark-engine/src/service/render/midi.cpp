/*
 * Exports a project's notes as a standard MIDI file. export_project_midi picks the clips, and
 * append_clip_midi writes one track for a clip's lead and one for each harmony voice asked for. A
 * note travels from source frames through the clip's time map to project frames, is cut to the
 * requested window, and becomes ticks counted from the window's start. Failures come back as
 * errors at each step, and cancellation is checked for each clip and once before writing.
 */
#include "ludmark/service/render/midi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/invariant.h"
#include "harmony/midi_pitch.h"
#include "ludmark/infra/project/clip_rules.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/note_key.h"
#include "midi/smf_writer.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/voices/voice_plan.h"

namespace ludmark {
namespace {

using u128 = unsigned __int128;
// Also serves as the window end when no range was asked for.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

std::unexpected<EngineError> invalid(const char* text) {
  return std::unexpected(EngineError::invalid_input(text));
}

// Carries the error's kind as text beside its message, so the caller need not know the MIDI
// library's error types.
std::unexpected<EngineError> read_failure(std::string_view kind, std::string text) {
  return std::unexpected(EngineError::midi_read(ForeignError{std::string(kind), std::move(text)}));
}

std::string_view debug_name(midi::TempoMapError e) {
  switch (e) {
    case midi::TempoMapError::TicksPerQuarter:
      return "TicksPerQuarter";
    case midi::TempoMapError::TempoPoints:
      return "TempoPoints";
    case midi::TempoMapError::Meters:
      return "Meters";
    case midi::TempoMapError::Position:
      return "Position";
    case midi::TempoMapError::TickRange:
      return "TickRange";
  }
  // Reached only by a value outside the enum; with no default case above, the compiler can warn
  // when a new enumerator lacks a name.
  return "TempoMap";
}

std::string_view debug_name(midi::SmfExportError::Kind kind) {
  switch (kind) {
    case midi::SmfExportError::Kind::Invalid:
      return "Invalid";
    case midi::SmfExportError::Kind::SizeBounds:
      return "SizeBounds";
    case midi::SmfExportError::Kind::Encoding:
      return "Encoding";
  }
  return "Export";
}

// (f x to + from / 2) / from in 128 bits; nothing past 64 bits.
std::optional<std::uint64_t> rescale_rounded(std::uint64_t f, std::uint32_t from,
                                             std::uint32_t to) {
  // From 44100 to 48000 Hz, frame 10 would land on 10.88: (480000 + 22050) / 44100 gives 11. A
  // zero source rate has no answer.
  if (from == 0) return std::nullopt;
  const u128 r = (static_cast<u128>(f) * to + from / 2) / from;
  if (r > kU64Max) return std::nullopt;
  return static_cast<std::uint64_t>(r);
}

// Converts a clip-relative frame to the project rate and adds the clip's start, which is already
// in project frames. The sum is made in 128 bits so that an overflow is noticed and not wrapped.
std::optional<std::uint64_t> placed(u128 clip_start, std::uint64_t frame, std::uint32_t from,
                                    std::uint32_t to) {
  const auto rescaled = rescale_rounded(frame, from, to);
  if (!rescaled) return std::nullopt;
  const u128 sum = clip_start + *rescaled;
  if (sum > kU64Max) return std::nullopt;
  return static_cast<std::uint64_t>(sum);
}

// Mute beats solo: a track with both set stays silent.
bool track_audible(const Track& track, bool any_solo) {
  return !track.mute && (!any_solo || track.solo);
}

bool voice_requested(const pitch::VoiceSpec& voice, const RenderRequest& request, bool any_solo) {
  // A voice asked for by number is exported even if it is muted or another voice is soloed.
  if (request.voice != 0) return voice.id == request.voice;
  return !voice.settings.mix.mute && (!any_solo || voice.settings.mix.solo);
}

// The pointer leads into the caller's list and is valid only as long as that list; null means the
// asset has no analysis.
const AnalysisResult* analysis_of(std::span<const AnalysisResult> analyses, const AssetId& asset) {
  const auto it =
      std::ranges::find_if(analyses, [&](const AnalysisResult& a) { return a.asset == asset; });
  return it == analyses.end() ? nullptr : &*it;
}

}  // namespace

// Builds a map with one tempo from tick 0. The tempo is also kept by itself, because write puts it
// into the file.
std::expected<MidiFile, EngineError> MidiFile::create(std::uint16_t ticks_per_quarter,
                                                      std::uint32_t tempo_micros) {
  const midi::Tempo tempo{0, tempo_micros};
  auto map = midi::TempoMap::create(ticks_per_quarter, std::span(&tempo, 1), {});
  if (!map)
    return read_failure(debug_name(map.error()), std::string(midi::error_text(map.error())));
  return MidiFile(std::move(*map), tempo_micros);
}

void MidiFile::add_track(std::string name, std::vector<MidiNoteEvent> events) {
  tracks_.push_back({std::move(name), std::move(events)});
}

// Uses the same tempo and ticks per quarter the notes were converted with, so the ticks stored in
// the events keep their meaning. `end_tick` sets the length of the file, not the last note.
std::expected<std::vector<std::uint8_t>, EngineError> MidiFile::write(
    std::uint64_t end_tick) const {
  std::vector<midi::ExportTrack> tracks;
  tracks.reserve(tracks_.size());
  for (const Track& t : tracks_) {
    midi::ExportTrack track;
    track.name = t.name;
    track.notes.reserve(t.events.size());
    for (const MidiNoteEvent& e : t.events) {
      track.notes.push_back({e.start_tick, e.end_tick, e.note, e.velocity});
    }
    tracks.push_back(std::move(track));
  }
  const midi::SmfExportHeader header{end_tick, tempo_micros_, map_.ppq()};
  const midi::ExportTempos tempos{{midi::Tempo{0, tempo_micros_}}, std::nullopt};
  auto bytes = midi::encode_smf(header, tracks, tempos, {});
  if (!bytes) {
    return std::unexpected(EngineError::midi_write(ForeignError{
        std::string(debug_name(bytes.error().kind)), midi::error_text(bytes.error())}));
  }
  return std::move(*bytes);
}

// Converts both positions from time zero and subtracts, so a distance follows the tempo map at its
// real place. At 480 ticks per quarter, 500000 microseconds per quarter and 48000 Hz, frames 0 to
// 24000 are half a second, 480 ticks.
std::expected<std::uint64_t, EngineError> frames_to_ticks(const midi::TempoMap& map,
                                                          std::uint64_t from, std::uint64_t to,
                                                          std::uint32_t rate) {
  if (rate == 0) return read_failure("SampleRate", "sample rate must be nonzero");
  if (from > to) return read_failure("Interval", "MIDI frame intervals must be ordered");
  auto tick_of = [&](std::uint64_t frame) {
    return map.tick_at_seconds(static_cast<double>(frame) / static_cast<double>(rate));
  };
  const auto a = tick_of(from);
  const auto b = tick_of(to);
  // Covers a position the map cannot convert as well as ticks that run backwards, which would wrap
  // in the subtraction.
  if (!a || !b || *b < *a)
    return read_failure("Position", "position is outside the supported range");
  return *b - *a;
}

// Rounds to the nearest semitone: with `a4` at 440 Hz, 450 Hz still gives note 69 and 460 Hz gives
// 70. The deviation from the semitone is not kept.
std::expected<std::uint8_t, EngineError> midi_note_of(double a4, double hz) {
  auto midi = harmony::hz_to_midi(a4, hz);
  if (!midi) return std::unexpected(EngineError(std::move(midi.error())));
  const double rounded = std::round(*midi);
  // The negated test also rejects NaN, and it must come before the cast, which is undefined for
  // values that do not fit.
  if (!(rounded >= 0.0 && rounded <= 127.0))
    return invalid("note frequency is outside MIDI 0..=127");
  return static_cast<std::uint8_t>(rounded);
}

// Adds one source stretch at one pitch. The time map can turn it into several spans, each of which
// is placed, cut to the window and appended by itself. An error leaves the events added so far in
// the list.
std::expected<void, EngineError> append_midi_notes(const MidiNotePlacement& placement,
                                                   std::vector<MidiNoteEvent>& events,
                                                   const ClipPlacement& clip,
                                                   std::uint64_t source_start,
                                                   std::uint64_t source_end, double hz) {
  auto note = midi_note_of(placement.a4, hz);
  if (!note) return std::unexpected(std::move(note.error()));
  const std::uint64_t window_start = placement.window_start.value_or(0);
  const std::uint64_t window_end = placement.window_end.value_or(kU64Max);
  for (const resample::FrameSpan& span : clip.time_map->mapped_spans(source_start, source_end)) {
    const auto s = placed(clip.start, span.start, clip.rate, placement.project_rate);
    const auto e = placed(clip.start, span.end, clip.rate, placement.project_rate);
    if (!s || !e) return invalid("MIDI placement exceeds the project clock");
    const std::uint64_t start = std::max(*s, window_start);
    const std::uint64_t end = std::min(*e, window_end);
    // Spans outside the window, or shortened to nothing by it, make no event.
    if (start >= end) continue;
    // Both ends are measured from the window start and not from each other, so two spans that
    // share a frame get the same tick there.
    auto start_tick =
        frames_to_ticks(*placement.tempo_map, window_start, start, placement.project_rate);
    if (!start_tick) return std::unexpected(std::move(start_tick.error()));
    auto end_tick =
        frames_to_ticks(*placement.tempo_map, window_start, end, placement.project_rate);
    if (!end_tick) return std::unexpected(std::move(end_tick.error()));
    // Joins a span to the last event when it has the same note and starts on the tick where that
    // one ends: 0..480 and 480..960 become one note 0..960. As the list lives on between calls,
    // this also joins touching source notes of equal pitch.
    if (!events.empty() && events.back().end_tick == *start_tick && events.back().note == *note) {
      events.back().end_tick = *end_tick;
    } else {
      events.push_back({*start_tick, *end_tick, *note, kMidiExportVelocity});
    }
  }
  return {};
}

// Works out the corrected contour and where notes must be split because of it. Without a
// correction both stay empty, and the caller then takes the notes as they are.
std::expected<LeadCorrection, EngineError> lead_correction(
    const Project& project, const Track& track, const Clip& clip, const AnalysisResult& analysis,
    const pitch::NoteSequence& notes, const RenderRequest& request, const pcm::CancelToken& cancel,
    bool through_map) {
  LeadCorrection out;
  if (!request.corrected || request.voice != 0) return out;
  auto context = project.resolve_clip(track.id, clip.id);
  if (!context) return std::unexpected(EngineError(std::move(context.error())));
  const pitch::CorrectionEdits edits{context->correction, context->track_correction,
                                     context->note_edits, context->selections};
  // Settings equal to the defaults change nothing, so the contour work is skipped.
  if (!correction_settings_differ(edits, pitch::CorrectionEdits{})) return out;
  auto contour = through_map
                     ? render_stretched_selection(project, clip, analysis, *context, cancel)
                     : corrected_lead_contour(project, clip, analysis, notes, *context, cancel);
  if (!contour) return std::unexpected(std::move(contour.error()));
  const ContourView analysed = ContourView::of(analysis.pitch);
  // An exact comparison with the analysed contour. If nothing moved, no note is split, though the
  // contour is still returned.
  const bool changed = !std::ranges::equal(
      contour->frames, analysed.frames, [](const ContourFrame& a, const ContourFrame& b) {
        return a.voiced == b.voiced && a.pitch_hz == b.pitch_hz && a.source_frame == b.source_frame;
      });
  if (changed) {
    for (const pitch::SelectionEdit& selection : context->selections) {
      // A selection that sets no parameter has no effect on pitch, so its edges do not cut notes.
      if (!patch_is_set(selection.parameters)) continue;
      out.splits.push_back(selection.range.start);
      out.splits.push_back(selection.range.end);
    }
    // append_clip_midi goes through the splits once, front to back, so they must rise. Duplicates
    // may stay, since it skips them.
    std::ranges::sort(out.splits);
  }
  out.contour = std::move(*contour);
  return out;
}

std::expected<void, EngineError> append_clip_midi(
    MidiFile& file, const MidiNotePlacement& placement, const Project& project, const Clip& clip,
    const Track& track, const AnalysisResult& analysis, const ClipPlacement& clip_placement,
    const RenderRequest& request, const pcm::CancelToken& cancel) {
  // Edited notes count only in a corrected export; otherwise, or if the clip has none, the
  // analysed notes are used.
  const pitch::NoteSequence& notes = request.corrected && clip.notes ? *clip.notes : analysis.notes;
  auto correction = lead_correction(project, track, clip, analysis, notes, request, cancel, true);
  if (!correction) return std::unexpected(std::move(correction.error()));
  std::vector<MidiNoteEvent> lead;
  for (const pitch::Note& note : notes.notes) {
    std::uint64_t from = note.range.start;
    // Exports the part of the note from `from` to `to`. It reads `from` by reference, so the loop
    // below must move `from` on after each part.
    auto segment = [&](std::uint64_t to) -> std::expected<void, EngineError> {
      if (from >= to) base::fail_invariant("note boundaries out of order");
      // The middle frame decides for the whole part: 1000..2000 is judged at 1500. Adding half the
      // length avoids the overflow that adding both ends could cause.
      const std::uint64_t middle = from + (to - from) / 2;
      // A stretch the corrected contour leaves without pitch sounds no note.
      if (correction->contour && !contour_has_pitch_at(*correction->contour, middle)) return {};
      return append_midi_notes(placement, lead, clip_placement, from, to, note.center.hz());
    };
    for (std::uint64_t split : correction->splits) {
      // Splits at or outside the part still open are passed over, as they would make an empty part
      // and break the invariant above.
      if (split <= from || split >= note.range.end) continue;
      if (auto done = segment(split); !done) return done;
      from = split;
    }
    if (auto done = segment(note.range.end); !done) return done;
  }
  // Added even when no note fell inside the window, so each exported clip has its lead track.
  file.add_track(track.name + " \u00b7 " + clip.name, std::move(lead));

  if (!request.corrected || request.lead_only || clip.voices.empty()) return {};
  // A muted voice does not count as soloed here, so it cannot silence the others.
  const bool any_solo = std::ranges::any_of(clip.voices, [](const pitch::VoiceSpec& v) {
    return !v.settings.mix.mute && v.settings.mix.solo;
  });
  std::optional<pitch::SourcePitchCurve> curve;
  for (const pitch::VoiceSpec& voice : clip.voices) {
    if (!voice_requested(voice, request, any_solo)) continue;
    // Built for the first voice that needs it and reused for the rest, since it depends only on
    // the analysis.
    if (!curve) {
      auto made = pitch::SourcePitchCurve::from_track(analysis.pitch);
      if (!made) return std::unexpected(EngineError(std::move(made.error())));
      curve = std::move(*made);
    }
    auto plan =
        pitch::plan_harmony_voices(voice, notes, *curve, project.tuning.concert_pitch_hz, cancel);
    if (!plan) return std::unexpected(EngineError(std::move(plan.error())));
    // Only the start differs from the lead's placement, moved by the voice's own offset; the time
    // map is shared.
    ClipPlacement shifted = clip_placement;
    shifted.start = voice_placement(clip_placement.start, voice.settings.offset_frames,
                                    clip_placement.rate, placement.project_rate);
    std::vector<MidiNoteEvent> events;
    for (const pitch::VoiceTarget& target : plan->targets) {
      // A target passes through two maps: the plan's own here, then the clip's inside
      // append_midi_notes.
      for (const resample::FrameSpan& span :
           plan->time_map.mapped_spans(target.start, target.end)) {
        auto done =
            append_midi_notes(placement, events, shifted, span.start, span.end, target.pitch.hz());
        if (!done) return done;
      }
    }
    file.add_track(
        track.name + " \u00b7 " + clip.name + " \u00b7 Harmony " + std::to_string(voice.id),
        std::move(events));
  }
  return {};
}

// Checks the requested names first, then handles the clips in project order. Any failing clip ends
// the export with its error, so there is no partial file.
std::expected<std::vector<std::uint8_t>, EngineError> export_project_midi(
    const Project& project, std::span<const AnalysisResult> analyses, const RenderRequest& request,
    const MidiExportSettings& settings, const pcm::CancelToken& cancel) {
  auto file = MidiFile::create(settings.ticks_per_quarter, settings.tempo_micros);
  if (!file) return std::unexpected(std::move(file.error()));

  std::vector<const Track*> tracks;
  for (const Track& track : project.tracks) {
    if (!request.track || track.id == *request.track) tracks.push_back(&track);
  }
  const bool harmony = request.corrected && !request.lead_only;
  // A voice number is looked up within the named clip, so asking for a voice without a clip is an
  // error too.
  if (request.clip || request.voice != 0) {
    const Clip* named = nullptr;
    for (const Track* track : tracks) {
      for (const Clip& clip : track->clips) {
        if (request.clip && clip.id == *request.clip) named = &clip;
      }
    }
    const bool voice_ok =
        named != nullptr &&
        (request.voice == 0 || std::ranges::any_of(named->voices, [&](const pitch::VoiceSpec& v) {
           return v.id == request.voice;
         }));
    if (!voice_ok) return invalid("unknown track, clip or voice for project MIDI");
  }
  if (request.track && tracks.empty())
    return invalid("unknown track, clip or voice for project MIDI");
  // Only the chosen tracks are asked, so a solo elsewhere does not silence a track requested by
  // itself.
  const bool any_solo = std::ranges::any_of(tracks, [](const Track* t) { return t->solo; });

  const std::uint32_t rate = project.render.sample_rate;
  // Holds a pointer to the tempo map inside `file`, so `file` must stay where it is until the
  // clips are done.
  MidiNotePlacement placement{std::nullopt, std::nullopt, &file->tempo_map(),
                              project.tuning.concert_pitch_hz, rate};
  if (request.range) {
    placement.window_start = request.range->first;
    placement.window_end = request.range->second;
  }
  std::uint64_t largest_end = 0;
  for (const Track* track : tracks) {
    for (const Clip& clip : track->clips) {
      if (request.clip && clip.id != *request.clip) continue;
      if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
      const AudioAsset* asset = project.find_asset(clip.asset);
      if (asset == nullptr) return invalid("clip asset is absent");
      auto extent = harmony ? harmony_placement_extent(clip, asset->sample_rate, rate)
                            : voice_placement_extent(clip, asset->sample_rate, rate);
      if (!extent) return std::unexpected(EngineError(std::move(extent.error())));
      // Taken before the filters below, so a muted track's clips still count towards the length of
      // the file.
      largest_end = std::max(largest_end, extent->end);
      // Naming a voice overrides the track's mute and solo as well.
      const bool wanted = request.voice != 0 || track_audible(*track, any_solo);
      // Ends are exclusive: a clip that ends at frame 1000 does not overlap a range that starts
      // there.
      const bool overlaps = !request.range || (extent->start < request.range->second &&
                                               request.range->first < extent->end);
      if (!wanted || !overlaps) continue;
      const AnalysisResult* analysis = analysis_of(analyses, clip.asset);
      // Only reached for clips that are really exported, so muted clips or those outside the range
      // need no analysis.
      if (analysis == nullptr)
        return invalid("analyze selected project clips before exporting MIDI");
      const ClipPlacement clip_placement{clip.position, &clip.time_map, asset->sample_rate};
      auto done = append_clip_midi(*file, placement, project, clip, *track, *analysis,
                                   clip_placement, request, cancel);
      if (!done) return std::unexpected(std::move(done.error()));
    }
  }
  // Without a range the file runs from 0 to the last clip end, which matches the window start of 0
  // in append_midi_notes.
  const auto [from, to] =
      request.range.value_or(std::pair<std::uint64_t, std::uint64_t>{0, largest_end});
  auto length = frames_to_ticks(file->tempo_map(), from, to, rate);
  if (!length) return std::unexpected(std::move(length.error()));
  // The file gets at least one track, an empty one with the project's name if no clip was
  // exported.
  if (file->track_count() == 0) file->add_track(project.name, {});
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  return file->write(*length);
}

}  // namespace ludmark
