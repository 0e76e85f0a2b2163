/*
 * Compares two project states and works out which stretches of the rendered output must be
 * rendered again, along with the ids of changed assets, analyses, tracks and clips. The comparison
 * goes top down: project settings, assets and analyses first, then each track and its clips,
 * because the clip step reads the results already gathered. A clip with a small change contributes
 * widened spans around the affected notes or warp, and otherwise its whole extent. Span helpers
 * carry a range from source frames through the clip's time map to project frames, and fall back to
 * the whole extent when that fails. Finally the spans are sorted and merged.
 */
#include "ludmark/domain/project/changes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/saturate.h"
#include "fx/formant/plan.h"
#include "ludmark/domain/vocal/guides.h"
#include "ludmark/infra/project/clip_rules.h"
#include "resample/resample_error.h"
#include "resample/window_render.h"

namespace ludmark {

namespace {

// Identifiers in the byte order of their text: high word, then low word.
struct IdLess {
  template <class Tag>
  bool operator()(const Identifier<Tag>& a, const Identifier<Tag>& b) const noexcept {
    // The low word matters only when the high words are equal: (1, 9) comes before (2, 0).
    return a.uuid.high != b.uuid.high ? a.uuid.high < b.uuid.high : a.uuid.low < b.uuid.low;
  }
};

// The values point into the records the index was built from, so those vectors must outlive the
// index and must not be resized meanwhile.
template <class Id, class T>
using Index = std::map<Id, const T*, IdLess>;

// Visits the union of both indexes' keys in ascending order, once each; a side
// without the key gets null.
template <class Id, class T, class F>
std::expected<void, ProjectError> walk_union(const Index<Id, T>& a, const Index<Id, T>& b, F&& f) {
  // A merge of two sorted maps. Keys {1, 3} and {2, 3} give 1 with only the old record, 2 with
  // only the new one, and 3 with both.
  auto i = a.begin();
  auto j = b.begin();
  const IdLess less;
  while (i != a.end() || j != b.end()) {
    std::expected<void, ProjectError> done;
    // The end tests come first so that neither iterator is dereferenced past its end.
    if (j == b.end() || (i != a.end() && less(i->first, j->first))) {
      done = f(i->first, i->second, nullptr);
      ++i;
    } else if (i == a.end() || less(j->first, i->first)) {
      done = f(j->first, nullptr, j->second);
      ++j;
    } else {
      done = f(i->first, i->second, j->second);
      ++i;
      ++j;
    }
    // The first error stops the walk, and later keys are not visited.
    if (!done) return done;
  }
  return {};
}

// The first record of each id wins (a valid project has no repeats).
template <class Id, class T, class Range, class Key>
Index<Id, T> index_of(const Range& records, Key&& key) {
  Index<Id, T> index;
  // emplace leaves an existing entry alone, which is what makes the first record win.
  for (const T& r : records) index.emplace(key(r), &r);
  return index;
}

using SpanList = std::vector<RenderSpan>;

void append(SpanList& spans, std::uint64_t start, std::uint64_t end) {
  // An empty stretch holds no audio to render again.
  if (start < end) spans.push_back({start, end});
}

// An exact comparison, so even a shift of 0.01 semitones counts as formant work. The result only
// decides how wide a note's span must be.
bool neutral(const fx::FormantSettings& f) {
  return f.shift_semitones == 0.0f && f.preserve == 1.0f &&
         f.pitch_envelope_shift_semitones == 0.0f;
}

std::vector<TrackId> soloed(const Project& p) {
  std::vector<TrackId> ids;
  for (const Track& t : p.tracks)
    if (t.solo) ids.push_back(t.id);
  // Sorting and removing repeats lets two results be compared as sets: reordering tracks without
  // touching their solo flags makes no difference.
  std::ranges::sort(ids, IdLess{});
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::optional<AssetId> vocal_reference(const Clip& clip) {
  if (!clip.reference) return std::nullopt;
  // Only a vocal reference names another asset whose analysis matters here. Other kinds give
  // nothing.
  if (const auto* vocal = std::get_if<ReferenceSource::Vocal>(&clip.reference->source.kind))
    return vocal->asset;
  return std::nullopt;
}

bool contains(const std::vector<AssetId>& sorted, const AssetId& id) {
  // The list must already be in IdLess order. For out.analyses that order comes from the analyses
  // map, so AssetIdLess has to agree with IdLess.
  return std::ranges::binary_search(sorted, id, IdLess{});
}

// The manual matches take no part: they change the alignment, not the clip's
// render path.
bool same_reference_guide(const std::optional<ReferenceTrack>& a,
                          const std::optional<ReferenceTrack>& b) {
  // Two missing references are the same, while a missing and a present one are not.
  if (!a || !b) return !a && !b;
  return same_reference_source(a->source, b->source) && a->settings == b->settings;
}

// Field by field, as Clip's own equality, but a MIDI reference's path compared
// component by component like every other path of the document.
bool same_clip(const Clip& a, const Clip& b) {
  // A field added to Clip must be added here as well, or a change to it goes unreported and the
  // clip is treated as equal.
  return a.id == b.id && a.asset == b.asset && a.name == b.name && a.position == b.position &&
         a.time_map == b.time_map && a.warp_transients == b.warp_transients &&
         a.voice_warp_transients == b.voice_warp_transients && a.notes == b.notes &&
         a.note_edits == b.note_edits && a.selections == b.selections &&
         a.note_formants == b.note_formants && a.target_regions == b.target_regions &&
         a.voices == b.voices && same_reference(a.reference, b.reference) &&
         a.reference_alignment == b.reference_alignment;
}

bool same_track(const Track& a, const Track& b) {
  // Clips are compared in order, so swapping two clips marks the track as changed although neither
  // clip is.
  return a.id == b.id && a.name == b.name && a.gain_db == b.gain_db && a.pan == b.pan &&
         a.mute == b.mute && a.solo == b.solo && std::ranges::equal(a.clips, b.clips, same_clip) &&
         a.correction == b.correction && a.vocal_plugin == b.vocal_plugin;
}

std::vector<pitch::NoteEdit> effective_edits(const Clip& clip) {
  // Works from the alignment, the clip's own notes and its manual edits together, so a changed
  // alignment shows up as changed edits on the notes it affects.
  return effective_note_edits(clip.reference_alignment, clip.notes, clip.note_edits);
}

// The clip's own notes, else its asset's analysed notes in that state.
const pitch::NoteSequence* effective_notes(const Clip& clip, const ProjectState& state) {
  // The result points into the clip or the state and is valid only while they live. It is null
  // when the clip has no notes and its asset has no analysis.
  if (clip.notes) return &*clip.notes;
  auto it = state.analyses().find(clip.asset);
  if (it == state.analyses().end() || !it->second) return nullptr;
  return &it->second->notes;
}

bool same_notes(const pitch::NoteSequence* a, const pitch::NoteSequence* b) {
  // A missing sequence and an empty one count as different.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// A linear search in which the first match wins, as in index_of. The pointer leads into the list,
// so the list must outlive its use.
template <class T, class Id>
const T* first_for(const std::vector<T>& list, Id id, pitch::NoteId T::*field) {
  for (const T& x : list)
    if (x.*field == id) return &x;
  return nullptr;
}

// Compares what the pointers refer to, since the two sides come from different states and their
// addresses always differ. Two nulls are equal.
template <class T>
bool same_ptr_value(const T* a, const T* b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Carries the two states through the nested walks and appends to out. It reads out.analyses and
// out.render_rate_changed, so both must be filled in before the first track is visited.
struct Walk {
  const ProjectState& old_state;
  const ProjectState& new_state;
  const Project& old_project;
  const Project& new_project;
  ProjectChanges& out;
  // When true, every track counts as changed, which sends its clips down the whole-clip path.
  bool track_rerender = false;

  std::expected<void, ProjectError> whole_clip(const Clip* c, const Clip* d) {
    // Old extents are counted in frames of the old render rate. After a rate change those numbers
    // mean other places in the new output, so only the new extent is pushed. Otherwise both are
    // needed: a moved clip must vanish from its old place and appear in its new one.
    if (!out.render_rate_changed)
      if (auto done = push_clip_extent(out.spans, old_project, c); !done) return done;
    return push_clip_extent(out.spans, new_project, d);
  }

  std::expected<void, ProjectError> clip(const ClipId& id, const Clip* c, const Clip* d,
                                         bool track_changed) {
    // Either side may be null, for a clip that was added or removed.
    const bool equal = c && d && same_clip(*c, *d);
    // Recorded before any decision about rendering, so a clip that was only renamed is listed but
    // adds no span.
    if (!equal) out.clips.push_back(id);

    bool analysis_changed = false;
    // Both sides are checked, and the clip's own asset as well as a vocal reference, because a new
    // analysis of either can alter the sound.
    for (const Clip* x : {c, d}) {
      if (!x) continue;
      if (contains(out.analyses, x->asset)) analysis_changed = true;
      if (auto ref = vocal_reference(*x); ref && contains(out.analyses, *ref))
        analysis_changed = true;
    }
    // The fine path works on single notes and needs everything that acts on the clip as a whole to
    // be unchanged. A new position, for example, moves all of its audio.
    const bool fine = c && d && !track_changed && !analysis_changed && c->asset == d->asset &&
                      c->position == d->position && c->target_regions == d->target_regions &&
                      c->voices == d->voices && c->warp_transients == d->warp_transients &&
                      c->voice_warp_transients == d->voice_warp_transients &&
                      same_reference_guide(c->reference, d->reference);
    if (!fine) return whole_clip(c, d);
    // An equal clip under the same track settings and analyses renders as before:
    // the fine path below would find nothing, so spare it the note walk.
    if (equal) return {};

    const std::vector<pitch::NoteEdit> c_edits = effective_edits(*c);
    const std::vector<pitch::NoteEdit> d_edits = effective_edits(*d);
    if (!(c->time_map == d->time_map)) {
      // A new map can be confined to a range only if nothing else that affects the sound changed
      // and the clip has no voices.
      const bool only_warp = c->notes == d->notes && c_edits == d_edits &&
                             c->selections == d->selections &&
                             c->note_formants == d->note_formants && d->voices.empty();
      if (!only_warp) return whole_clip(c, d);
      // The range is in render frames of the clip's map. Without one, the whole clip is taken.
      const auto changed = resample::TimeMap::changed_render_range(c->time_map, d->time_map);
      if (!changed) return whole_clip(c, d);
      return push_warp_span(out.spans, new_project, *d, changed->start, changed->end);
    }

    const pitch::NoteSequence* c_notes = effective_notes(*c, old_state);
    const pitch::NoteSequence* d_notes = effective_notes(*d, new_state);
    // With automatic tuning or voices, a note change is not treated as local to the note. The new
    // extent is enough because position, time map and voices are equal by this point.
    if (!same_notes(c_notes, d_notes) && (new_project.tuning.automatic || !d->voices.empty()))
      return push_clip_extent(out.spans, new_project, d);

    // Spans are laid out with the new project and clip. Without an analysis of the asset, voiced
    // stays empty and no span grows to a voiced run.
    NoteSpanContext context{&new_project, d, {}, false};
    if (auto it = new_state.analyses().find(d->asset);
        it != new_state.analyses().end() && it->second)
      context.voiced = it->second->pitch.voiced_spans();
    // Note formants on the old side count too, since removing one also changes the sound.
    context.formant =
        !(neutral(new_project.formant) && c->note_formants.empty() && d->note_formants.empty());

    // A static empty list gives the references below something to bind to when a side has no
    // notes, without copying the other list.
    static const std::vector<pitch::Note> kNone;
    const std::vector<pitch::Note>& c_list = c_notes ? c_notes->notes : kNone;
    const std::vector<pitch::Note>& d_list = d_notes ? d_notes->notes : kNone;
    // Pairs old and new notes by id. As the slots are filled only when null, the first note of a
    // repeated id is kept on each side.
    std::map<pitch::NoteId, std::pair<const pitch::Note*, const pitch::Note*>> notes;
    for (const pitch::Note& n : c_list) {
      auto& slot = notes.try_emplace(n.id).first->second;
      if (!slot.first) slot.first = &n;
    }
    for (const pitch::Note& n : d_list) {
      auto& slot = notes.try_emplace(n.id).first->second;
      if (!slot.second) slot.second = &n;
    }
    for (const auto& [note_id, pair] : notes) {
      const auto [old_note, new_note] = pair;
      // A note counts as changed if the note itself, its effective edit or its formant setting
      // differs, including when one side lacks it.
      const bool changed =
          !same_ptr_value(old_note, new_note) ||
          !same_ptr_value(first_for(c_edits, note_id, &pitch::NoteEdit::id),
                          first_for(d_edits, note_id, &pitch::NoteEdit::id)) ||
          !same_ptr_value(first_for(c->note_formants, note_id, &NoteFormant::note),
                          first_for(d->note_formants, note_id, &NoteFormant::note));
      if (!changed) continue;
      // Both ranges are pushed: a note moved from 1000-2000 to 3000-4000 alters the sound at the
      // old place as well as the new.
      if (old_note) {
        auto done = push_note_span(out.spans, context, old_note->range.start, old_note->range.end);
        if (!done) return done;
      }
      if (new_note) {
        auto done = push_note_span(out.spans, context, new_note->range.start, new_note->range.end);
        if (!done) return done;
      }
    }
    // Selections have no pairing between the sides, so any difference marks every selection of
    // both lists, even those that stayed the same.
    if (!(c->selections == d->selections)) {
      for (const auto* list : {&c->selections, &d->selections})
        for (const pitch::SelectionEdit& s : *list)
          if (auto done = push_note_span(out.spans, context, s.range.start, s.range.end); !done)
            return done;
    }
    return {};
  }

  std::expected<void, ProjectError> track(const TrackId& id, const Track* r, const Track* s) {
    if (!r || !s || !same_track(*r, *s)) out.tracks.push_back(id);
    bool changed = track_rerender;
    // Solo is left out because it acts across tracks and is already covered by track_rerender. A
    // track missing on one side needs no flag, as its clips then lack a side too and take the
    // whole-clip path.
    if (r && s)
      changed = changed || r->gain_db != s->gain_db || r->pan != s->pan || r->mute != s->mute ||
                !(r->correction == s->correction) || !(r->vocal_plugin == s->vocal_plugin);
    static const std::vector<Clip> kNone;
    const auto clip_id = [](const Clip& c) { return c.id; };
    // Clips are matched within one track. A clip moved to another track is seen as removed from
    // the first and added to the second, so its id is recorded for each and both extents are
    // pushed.
    const auto old_clips = index_of<ClipId, Clip>(r ? r->clips : kNone, clip_id);
    const auto new_clips = index_of<ClipId, Clip>(s ? s->clips : kNone, clip_id);
    return walk_union(old_clips, new_clips,
                      [&](const ClipId& clip_id_, const Clip* c, const Clip* d) {
                        return clip(clip_id_, c, d, changed);
                      });
  }
};

// Sorts by start and folds overlapping or touching spans into one.
void merge(SpanList& spans) {
  std::ranges::sort(spans,
                    [](const RenderSpan& a, const RenderSpan& b) { return a.start < b.start; });
  SpanList kept;
  kept.reserve(spans.size());
  for (const RenderSpan& s : spans) {
    // Relies on the sort, so only the last kept span can meet the next one. Spans 0-100, 100-200
    // and 150-180 become 0-200; the max keeps the contained third span from shortening the result.
    if (!kept.empty() && s.start <= kept.back().end) {
      kept.back().end = std::max(kept.back().end, s.end);
    } else {
      kept.push_back(s);
    }
  }
  spans = std::move(kept);
}

// ceil(rate / divisor) for the exactly representable divisors used here.
std::uint64_t ceil_frames(std::uint32_t rate, double divisor) {
  const double v = std::ceil(static_cast<double>(rate) / divisor);
  // The limit is 2 to the power 64. Converting a double at or above it to uint64_t is undefined,
  // and the negated test also catches NaN.
  if (!(v < 18446744073709551616.0)) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

bool ProjectChanges::empty() const noexcept {
  return spans.empty() && assets.empty() && analyses.empty() && tracks.empty() && clips.empty() &&
         !name_changed && !settings_changed && !render_rate_changed;
}

std::expected<ProjectChanges, ProjectError> ProjectChanges::between(const ProjectState& old_state,
                                                                    const ProjectState& new_state) {
  const Project& a = old_state.project();
  const Project& b = new_state.project();
  ProjectChanges out;
  out.name_changed = a.name != b.name;
  // Export settings are left out because they do not alter the rendered audio: they set
  // settings_changed but force no track to render again.
  const bool rendering = !(a.render == b.render) || !(a.correction == b.correction) ||
                         !(a.tuning == b.tuning) || !(a.formant == b.formant);
  out.settings_changed = rendering || !(a.export_settings == b.export_settings);
  out.render_rate_changed = a.render.sample_rate != b.render.sample_rate;

  const auto asset_id = [](const AudioAsset& x) { return x.id; };
  (void)walk_union(index_of<AssetId, AudioAsset>(a.assets, asset_id),
                   index_of<AssetId, AudioAsset>(b.assets, asset_id),
                   [&](const AssetId& id, const AudioAsset* x,
                       const AudioAsset* y) -> std::expected<void, ProjectError> {
                     if (!x || !y || !same_asset(*x, *y)) out.assets.push_back(id);
                     return {};
                   });

  {
    auto i = old_state.analyses().begin();
    auto j = new_state.analyses().begin();
    const AssetIdLess less;
    // The same merge as walk_union, over the analysis maps. It appends ids in ascending order,
    // which the binary search in contains depends on.
    while (i != old_state.analyses().end() || j != new_state.analyses().end()) {
      if (j == new_state.analyses().end() ||
          (i != old_state.analyses().end() && less(i->first, j->first))) {
        out.analyses.push_back((i++)->first);
      } else if (i == old_state.analyses().end() || less(j->first, i->first)) {
        out.analyses.push_back((j++)->first);
      } else {
        if (i->second != j->second) out.analyses.push_back(i->first);
        ++i;
        ++j;
      }
    }
  }

  // Must follow the steps above, whose results the walk reads. A changed set of soloed tracks
  // affects what is heard from every track, so it counts like a render setting.
  Walk walk{old_state, new_state, a, b, out, rendering || soloed(a) != soloed(b)};
  const auto track_id = [](const Track& t) { return t.id; };
  auto done = walk_union(
      index_of<TrackId, Track>(a.tracks, track_id), index_of<TrackId, Track>(b.tracks, track_id),
      [&](const TrackId& id, const Track* r, const Track* s) { return walk.track(id, r, s); });
  // An error discards everything gathered so far; no partial result is returned.
  if (!done) return std::unexpected(std::move(done.error()));
  // Spans arrive in the order of track and clip ids, not of time, so merging waits until all are
  // collected.
  merge(out.spans);
  return out;
}

std::expected<void, ProjectError> push_clip_extent(SpanList& spans, const Project& project,
                                                   const Clip* clip) {
  // A null clip or an unknown asset adds nothing and is no error, which lets callers pass both
  // sides without checking. The note and warp helpers treat a missing asset as an error instead.
  if (!clip) return {};
  const AudioAsset* asset = project.find_asset(clip->asset);
  if (!asset) return {};
  auto extent = harmony_placement_extent(*clip, asset->sample_rate, project.render.sample_rate);
  if (!extent) return std::unexpected(std::move(extent.error()));
  append(spans, extent->start, extent->end);
  return {};
}

std::expected<void, ProjectError> push_note_span(SpanList& spans, const NoteSpanContext& context,
                                                 std::uint64_t start, std::uint64_t end) {
  const Project& project = *context.project;
  const Clip& clip = *context.clip;
  const AudioAsset* asset = project.find_asset(clip.asset);
  if (!asset) return std::unexpected(ProjectError::missing(base::to_string(clip.asset.uuid)));
  // The range is in source frames. At 48000 Hz in Natural mode, without voiced runs or formants, a
  // note at 10000-20000 grows by 960 to 9040-20960, then by a margin of 5121 to 3919-26081,
  // provided the asset is long enough.
  const std::uint64_t frames = asset->source_frames;
  const bool identity = clip.time_map == resample::TimeMap::identity(frames);
  // A warp that follows the corrected signal moves with every correction: only
  // the whole clip is safe.
  if (clip.warp_transients == TransientSource::Corrected && !identity)
    return push_clip_extent(spans, project, &clip);

  const std::uint32_t r = asset->sample_rate;
  const std::uint64_t h = (static_cast<std::uint64_t>(r) + 49) / 50;  // 20 ms
  std::uint64_t lo = base::saturating_sub<std::uint64_t>(start, h);
  std::uint64_t hi = std::min(base::saturating_add<std::uint64_t>(end, h), frames);
  // Any voiced run that overlaps or just touches the range is taken in whole. Each run is tested
  // against the range as already grown.
  for (const auto& [s, e] : context.voiced) {
    if (e >= lo && s <= hi) {
      lo = std::min(lo, s);
      hi = std::max(hi, e);
    }
  }

  const bool natural = project.render.engine == pitch::RenderMode::Natural;
  // At 48000 Hz this gives 1707 frames for Natural and 4096 otherwise.
  const std::uint64_t window = ceil_frames(r, natural ? 28.125 : 11.71875);
  const std::uint64_t m = static_cast<std::uint64_t>(r) * (natural ? 8 : 4) / 1000;
  // The margin is the larger of m and the window, plus two more windows: 3 * 1707 = 5121 for
  // Natural at 48000 Hz. Saturating arithmetic keeps an extreme rate from wrapping round to a
  // small margin.
  std::uint64_t margin =
      base::saturating_add(std::max(m, window), base::saturating_mul<std::uint64_t>(window, 2));
  // Formant work runs on STFT frames, so a change can reach one frame further.
  if (context.formant) {
    auto geometry = fx::stft_geometry_for_rate(r);
    if (!geometry) return std::unexpected(ProjectError::invalid(fx::error_text(geometry.error())));
    margin = base::saturating_add<std::uint64_t>(margin, geometry->frame_size);
  }
  lo = base::saturating_sub(lo, margin);
  hi = std::min(base::saturating_add(hi, margin), frames);

  if (!identity) {
    // Whole warp segments: a segment renders as one stretch.
    const auto markers = clip.time_map.markers();
    if (!markers.empty()) {
      std::uint64_t new_lo = markers.front().source;
      // Relies on ascending markers, as the last one below lo wins. With markers at 0, 10000,
      // 30000 and 48000, a range of 12000-25000 becomes 10000-30000. A lo exactly on a marker also
      // takes in the segment before it.
      for (const resample::WarpMarker& p : markers)
        if (p.source < lo) new_lo = p.source;
      std::uint64_t new_hi = markers.back().source;
      for (const resample::WarpMarker& p : markers)
        if (p.source > hi) {
          new_hi = p.source;
          break;
        }
      lo = new_lo;
      hi = new_hi;
    }
  }
  const auto rlo = clip.time_map.render_position(lo);
  const auto rhi = clip.time_map.render_position(hi);
  // If either end has no render position, or the stretch comes out empty, the whole clip is taken
  // so that the change is not lost.
  if (rlo && rhi && *rlo < *rhi) return push_render_span(spans, project, clip, *asset, *rlo, *rhi);
  return push_clip_extent(spans, project, &clip);
}

std::expected<void, ProjectError> push_warp_span(SpanList& spans, const Project& project,
                                                 const Clip& clip, std::uint64_t start,
                                                 std::uint64_t end) {
  const AudioAsset* asset = project.find_asset(clip.asset);
  if (!asset) return std::unexpected(ProjectError::missing(base::to_string(clip.asset.uuid)));
  const std::uint64_t h = asset->sample_rate / 200;  // 5 ms
  // The end may lie past the new map's own end when the old map was longer, so the cap is the
  // larger of the two. At 48000 Hz a range of 1000-2000 becomes 760-2240.
  const std::uint64_t hi = std::min(std::max(clip.time_map.render_end(), end),
                                    base::saturating_add<std::uint64_t>(end, h));
  const std::uint64_t lo = base::saturating_sub<std::uint64_t>(start, h);
  // Only a clip whose map ends at render frame 0 gets here without a stretch;
  // its whole placement is the safe answer.
  if (lo >= hi) return push_clip_extent(spans, project, &clip);
  return push_render_span(spans, project, clip, *asset, lo, hi);
}

std::expected<void, ProjectError> push_render_span(SpanList& spans, const Project& project,
                                                   const Clip& clip, const AudioAsset& asset,
                                                   std::uint64_t start, std::uint64_t end) {
  // The range is still at the asset's rate here. resampling_impact turns it into project frames,
  // and the limit must reach at least as far as the range itself.
  const std::uint64_t limit = std::max(clip.time_map.render_end(), end);
  auto mapped =
      resample::resampling_impact(asset.sample_rate, limit, project.render.sample_rate, start, end);
  if (!mapped) return std::unexpected(ProjectError::invalid(resample::error_text(mapped.error())));
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  // The position is added only after the rate conversion, as it counts project frames. A sum that
  // does not fit in 64 bits, or an empty result, falls back to the whole clip.
  if (__builtin_add_overflow(clip.position, mapped->start, &lo) ||
      __builtin_add_overflow(clip.position, mapped->end, &hi) || hi < lo || hi == lo)
    return push_clip_extent(spans, project, &clip);
  append(spans, lo, hi);
  return {};
}

}  // namespace ludmark
