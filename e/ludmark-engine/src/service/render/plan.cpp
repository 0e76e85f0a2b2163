/*
 * Plans which clips a harmony render has to touch, and holds the helpers that place voices and
 * notes on the project timeline. The plan is built in order: check the request, collect tracks,
 * measure the extent of each chosen clip, settle the output range, then drop entries that are
 * silent or out of range. The helpers share no state; those for notes answer with an empty result
 * when a pitch or time cannot be mapped, while broken window bounds count as invariant failures.
 */
#include "ludmark/service/render/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/invariant.h"
#include "harmony/midi_pitch.h"
#include "ludmark/infra/project/clip_rules.h"

namespace ludmark {
namespace {

std::unexpected<EngineError> invalid(const char* text) {
  return std::unexpected(EngineError::invalid_input(text));
}

bool has_voice(const Clip& clip, std::uint64_t voice) {
  return std::ranges::any_of(clip.voices,
                             [voice](const pitch::VoiceSpec& v) { return v.id == voice; });
}

// Searches all tracks, whatever track the request names; whether the clip is on the selected track
// is tested later in plan_harmony_render.
const Clip* find_clip_anywhere(const Project& project, const ClipId& id) {
  for (const Track& track : project.tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.id == id) return &clip;
    }
  }
  return nullptr;
}

}  // namespace

// The entries point into project, so project must outlive the plan and its tracks and clips must
// not move meanwhile.
std::expected<ProjectRenderPlan, EngineError> plan_harmony_render(const Project& project,
                                                                  const RenderRequest& request) {
  ProjectRenderPlan plan;
  // Voice 0 means no single voice was asked for. Any other value needs a clip that has that voice,
  // with correction on and lead_only off.
  if (request.voice != 0) {
    const Clip* clip = request.clip ? find_clip_anywhere(project, *request.clip) : nullptr;
    if (!request.corrected || request.lead_only || clip == nullptr ||
        !has_voice(*clip, request.voice)) {
      return invalid("select a corrected clip and an existing harmony voice");
    }
    plan.harmony_extents = true;
  } else {
    plan.harmony_extents = request.corrected && !request.lead_only;
  }

  std::vector<const Track*> tracks;
  if (request.track) {
    const Track* track = project.find_track(*request.track);
    if (track == nullptr) return invalid("unknown project track or clip");
    tracks.push_back(track);
  } else {
    for (const Track& track : project.tracks) tracks.push_back(&track);
  }
  // Solo is judged among the selected tracks only, so a solo elsewhere does not silence a track
  // rendered by itself.
  const bool any_solo = std::ranges::any_of(tracks, [](const Track* t) { return t->solo; });

  const std::uint32_t project_rate = project.render.sample_rate;
  bool named_clip_found = false;
  for (const Track* track : tracks) {
    for (const Clip& clip : track->clips) {
      if (request.clip && clip.id != *request.clip) continue;
      // Set before any filtering, so a named clip on a muted track gives an empty plan and not the
      // error below.
      named_clip_found = true;
      const AudioAsset* asset = project.find_asset(clip.asset);
      if (asset == nullptr) return invalid("clip asset is absent");
      auto lead = voice_placement_extent(clip, asset->sample_rate, project_rate);
      if (!lead) return std::unexpected(EngineError(std::move(lead.error())));
      // The full extent is the lead's own unless harmony voices take part; the lead extent is kept
      // beside it either way.
      resample::FrameSpan full = *lead;
      if (plan.harmony_extents) {
        auto widened = harmony_placement_extent(clip, asset->sample_rate, project_rate);
        if (!widened) return std::unexpected(EngineError(std::move(widened.error())));
        full = *widened;
      }
      plan.entries.push_back({track, &clip, asset, *lead, full});
      // Muted and unsoloed tracks count too, as the filter runs later. Muting a track therefore
      // does not shorten the default output range.
      plan.largest_extent_end = std::max(plan.largest_extent_end, full.end);
    }
  }
  if (request.clip && !named_clip_found) {
    return invalid("selected clip does not belong to the selected track");
  }

  plan.output_range =
      request.range.value_or(std::pair<std::uint64_t, std::uint64_t>{0, plan.largest_extent_end});
  // Also catches a default range with no clips, which is 0 to 0.
  if (plan.output_range.first == plan.output_range.second) {
    return invalid("project render needs a nonempty output range");
  }
  const auto [from, to] = plan.output_range;
  std::erase_if(plan.entries, [&](const RenderPlanEntry& e) {
    // Ranges are half-open: an extent of 100 to 200 does not overlap an output of 200 to 300.
    const bool overlaps = e.full_extent.start < to && from < e.full_extent.end;
    // A voice asked for by id is kept even when its track is muted or another track is soloed.
    const bool audible = request.voice != 0 || (!e.track->mute && (!any_solo || e.track->solo));
    return !overlaps || !audible;
  });
  return plan;
}

std::optional<std::pair<double, double>> voice_span_seconds(const VoiceSpanMap& map,
                                                            std::uint64_t source_start,
                                                            std::uint64_t source_end) {
  if (map.time_map == nullptr || map.rate == 0) return std::nullopt;
  const auto spans = map.time_map->mapped_spans(source_start, source_end);
  if (spans.empty()) return std::nullopt;
  const double rate = map.rate;
  return std::pair{static_cast<double>(spans.front().start) / rate + map.clip_start_seconds,
                   static_cast<double>(spans.back().end) / rate + map.clip_start_seconds};
}

std::optional<double> pitch_to_midi(double a4, float hz) {
  // isnormal turns away zero, subnormals, infinities and NaN; the second test is left with the
  // negatives.
  if (!std::isnormal(hz) || hz <= 0.0f) return std::nullopt;
  auto midi = harmony::hz_to_midi(a4, hz);
  if (!midi) return std::nullopt;
  return *midi;
}

// Returns a default window when the recorded note is not in notes, has no reference, or cannot be
// mapped to a pitch or a span of positive length.
VoiceNoteWindow voice_note_window(const pitch::NoteSequence& notes, double a4,
                                  const VoiceSpanMap& map, const pitch::ReferenceMatch& match) {
  const bool note_exists = std::ranges::any_of(
      notes.notes, [&](const pitch::Note& n) { return n.id.value == match.recording.id; });
  if (!note_exists || !match.reference) return {};
  const auto midi = pitch_to_midi(a4, match.reference->pitch.hz());
  if (!midi) return {};
  const auto span = voice_span_seconds(map, match.recording.span.start, match.recording.span.end);
  if (!span || !(span->first < span->second)) return {};
  // The reference pitch is moved by whole octaves: a shift of -1 turns MIDI 60 into 48.
  const double shift = match.octave_shift ? 12.0 * *match.octave_shift : 0.0;
  return {span->first, span->second, static_cast<float>(*midi + shift),
          static_cast<std::uint8_t>(match.status)};
}

std::optional<VoiceNoteSpan> harmony_voice_note_span(double a4, const VoiceSpanMap& map,
                                                     double offset_seconds,
                                                     const pitch::Note& note) {
  const auto midi = pitch_to_midi(a4, note.center.hz());
  if (!midi) return std::nullopt;
  const auto span = voice_span_seconds(map, note.range.start, note.range.end);
  if (!span) return std::nullopt;
  // Time before zero is cut off: -0.5 to 0.3 s becomes 0 to 0.3 s, and a note wholly before zero
  // collapses and is dropped below.
  const double start = std::max(0.0, span->first + offset_seconds);
  const double end = std::max(0.0, span->second + offset_seconds);
  // Tested after the cut, so a note needs more than 2 ms left on the timeline to be kept.
  if (!(end > start + 0.002)) return std::nullopt;
  return VoiceNoteSpan{start, end, *midi};
}

std::optional<NoteFormantSpan> note_formant_lookup(const fx::FormantSettings& global,
                                                   std::span<const NoteFormant> entries,
                                                   const pitch::Note& note) {
  const auto entry =
      std::ranges::find_if(entries, [&](const NoteFormant& f) { return f.note == note.id; });
  if (entry == entries.end()) return std::nullopt;
  // Global and note shifts add up and are then limited: 8 + 7 gives 12, not 15. The other two
  // settings come from the note's entry alone.
  const float shift =
      std::clamp(global.shift_semitones + entry->settings.shift_semitones, -12.0f, 12.0f);
  return NoteFormantSpan{note.range.start, note.range.end, shift, entry->settings.preserve,
                         entry->settings.pitch_envelope_shift_semitones};
}

bool correction_settings_differ(const pitch::CorrectionEdits& a, const pitch::CorrectionEdits& b) {
  return !(a.global == b.global) || !(a.track == b.track) || !(a.notes == b.notes);
}

bool patch_is_set(const pitch::ParameterPatch& patch) {
  return !(patch == pitch::ParameterPatch{});
}

unsigned __int128 voice_placement(unsigned __int128 clip_start, std::int64_t offset_frames,
                                  std::uint32_t asset_rate, std::uint32_t project_rate) {
  using u128 = unsigned __int128;
  // Negating in unsigned arithmetic keeps the most negative offset defined; its magnitude is 2^63.
  const std::uint64_t magnitude = offset_frames < 0 ? 0 - static_cast<std::uint64_t>(offset_frames)
                                                    : static_cast<std::uint64_t>(offset_frames);
  // A voice placed past the 64-bit clock stays there; a missing rate moves nothing.
  const u128 moved =
      asset_rate == 0 ? 0 : (u128{magnitude} * project_rate + asset_rate / 2) / asset_rate;
  if (offset_frames >= 0) return clip_start + moved;
  // A voice moved back past the timeline's start is held at 0.
  return moved > clip_start ? 0 : clip_start - moved;
}

std::vector<VoiceOverlap> selection_voice_overlaps(
    const Clip& clip, std::pair<std::uint64_t, std::uint64_t> selection,
    std::optional<std::uint64_t> voice, unsigned __int128 lower, unsigned __int128 upper,
    std::uint32_t asset_rate, std::uint32_t project_rate, bool enabled) {
  std::vector<VoiceOverlap> overlaps;
  if (!enabled) return overlaps;
  // A voice that is both muted and soloed does not count as solo, or it would silence the others
  // while staying silent itself.
  const bool any_solo = std::ranges::any_of(clip.voices, [](const pitch::VoiceSpec& v) {
    return !v.settings.mix.mute && v.settings.mix.solo;
  });
  for (const pitch::VoiceSpec& v : clip.voices) {
    // A voice named by id is taken even if muted; otherwise mute and solo decide.
    const bool wanted =
        voice ? v.id == *voice : !v.settings.mix.mute && (!any_solo || v.settings.mix.solo);
    if (!wanted) continue;
    const unsigned __int128 at =
        voice_placement(clip.position, v.settings.offset_frames, asset_rate, project_rate);
    // The selection is relative to each voice's own placement, while lower and upper are timeline
    // positions. For a voice at 1000, selection 100 to 500 and bounds 1200 to 1400, the result is
    // 200 to 400 within the voice, starting at 1200.
    const unsigned __int128 from = std::max(at + selection.first, lower);
    const unsigned __int128 to = std::min(at + selection.second, upper);
    if (from >= to) continue;
    // Holds as long as the sums above fit in 128 bits: from is never below at + selection.first,
    // and to - at is at most selection.second. The narrowing casts rely on it.
    if (from < at || to - at > ~std::uint64_t{0})
      base::fail_invariant("a selection overlap outside its voice");
    overlaps.push_back(
        {static_cast<std::uint64_t>(from - at), static_cast<std::uint64_t>(to - at), from, v.id});
  }
  return overlaps;
}

// Checks each window by itself and copies it unchanged. Empty windows pass, and order between
// neighbouring windows is not looked at.
std::vector<std::pair<std::uint64_t, std::uint64_t>> check_ordered_windows(
    std::span<const std::pair<std::uint64_t, std::uint64_t>> windows) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(windows.size());
  for (const auto& w : windows) {
    if (w.second < w.first) base::fail_invariant("a clip window ends before it starts");
    out.push_back(w);
  }
  return out;
}

}  // namespace ludmark
