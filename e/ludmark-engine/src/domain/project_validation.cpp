/*
 * Checks that a project is consistent, creates new projects that pass those checks, and looks up
 * tracks, clips and assets by id. Validation goes from project settings to assets, then to each
 * track and its clips, and returns the first failure. The lookups are linear searches that return
 * the first match, so they depend on the unique ids that validation enforces. Some report absence
 * as a null pointer, while those that return positions or a clip context give a "missing" error.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "ludmark/domain/project.h"
#include "ludmark/domain/vocal/guides.h"
#include "ludmark/infra/project/clip_rules.h"
#include "pitch/correction/correction_error.h"

namespace ludmark {

namespace {

std::unexpected<ProjectError> invalid(std::string text) {
  return std::unexpected(ProjectError::invalid(std::move(text)));
}
std::unexpected<ProjectError> missing(std::string text) {
  return std::unexpected(ProjectError::missing(std::move(text)));
}

// Also records the id when it is new, so each id must be passed once per list. The search is
// linear, which makes a whole pass quadratic in the number of ids.
template <class Id>
bool seen_before(std::vector<Id>& seen, const Id& id) {
  if (std::ranges::find(seen, id) != seen.end()) return true;
  seen.push_back(id);
  return false;
}

// The context holds a pointer to the clip, so it must not outlive the clip or a change that moves
// it within its track.
ClipContext context_of(const Project& project, const Track& track, const Clip& clip) {
  return {&clip, effective_note_edits(clip.reference_alignment, clip.notes, clip.note_edits),
          clip.selections, track.correction, project.correction};
}

}  // namespace

std::expected<Project, ProjectError> Project::create(std::string name, std::uint32_t sample_rate) {
  Project p;
  p.id = base::random_uuid();
  p.name = std::move(name);
  p.render = {sample_rate, ExportStage::Final, pitch::RenderMode::Natural};
  p.export_settings = {sample_rate, ExportFormat::audio(ExportAudioEncoding::WavFloat),
                       codec::Dither::none()};
  p.correction = {};
  p.formant = {.shift_semitones = 0.0f, .preserve = 1.0f, .pitch_envelope_shift_semitones = 0.0f};
  p.tuning = {};
  // The defaults go through the same validation as any other project, so a bad name or sample rate
  // comes back as an error and no project is returned.
  if (auto valid = p.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return p;
}

// Covers the track's own values; its clips are checked by Project::validate. Both gain limits are
// allowed, so 24.0 passes and 24.5 is refused.
std::expected<void, ProjectError> validate_track(const Track& track) {
  if (auto name = validate_clip_name(track.name); !name) return name;
  // The negated ranges refuse a NaN gain or pan as well.
  if (track.id.is_nil() || !(track.gain_db >= -120.0f && track.gain_db <= 24.0f) ||
      !(std::fabs(track.pan) <= 1.0f))
    return invalid("invalid track identity, gain or pan");
  // The full parameters are built only to learn whether the patch is acceptable, and are then
  // dropped.
  if (auto patch = pitch::CorrectionParams::from_patch(track.correction); !patch)
    return invalid(pitch::error_text(patch.error()));
  return {};
}

std::expected<void, ProjectError> Project::validate() const {
  if (auto n = validate_clip_name(name); !n) return n;
  if (auto rate = check_project_sample_rate(render.sample_rate); !rate) return rate;
  if (auto exp = export_settings.validate(); !exp) return exp;
  if (auto c = correction.validate(); !c) return invalid(pitch::error_text(c.error()));
  if (auto shift = formant.net_shift(); !shift) return invalid(fx::error_text(shift.error()));
  if (auto rules = check_local_tuning_rules(tuning, {}, 0); !rules) return rules;

  // Duplicates are ruled out before anything is looked up, so that find_asset has only one
  // possible answer for the clips below.
  std::vector<AssetId> asset_ids;
  for (const AudioAsset& a : assets)
    if (seen_before(asset_ids, a.id)) return invalid("duplicate asset identifiers");
  for (const AudioAsset& a : assets)
    if (auto valid = a.validate(); !valid) return valid;

  std::vector<TrackId> track_ids;
  // Declared outside the track loop, so a clip id must be unique across the whole project and not
  // just within its track. find_clip and find_clip_location search all tracks and rely on this.
  std::vector<ClipId> clip_ids;
  for (const Track& track : tracks) {
    if (auto valid = validate_track(track); !valid) return valid;
    if (seen_before(track_ids, track.id)) return invalid("duplicate track identifiers");
    for (const Clip& clip : track.clips) {
      if (seen_before(clip_ids, clip.id)) return invalid("duplicate clip identifiers");
      // The asset has to be resolved first because the clip is validated against it.
      const AudioAsset* asset = find_asset(clip.asset);
      if (!asset) return missing(base::to_string(clip.asset.uuid));
      if (clip.reference) {
        using Vocal = ReferenceSource::Vocal;
        // A vocal reference must name an asset of this project. A MIDI reference names a file path
        // instead, so it has nothing to look up here.
        if (const Vocal* vocal = std::get_if<Vocal>(&clip.reference->source.kind);
            vocal && !find_asset(vocal->asset))
          return missing(base::to_string(vocal->asset.uuid));
      }
      if (auto valid =
              clip.validate(*asset, correction, track.correction, tuning, render.sample_rate);
          !valid)
        return valid;
    }
  }
  return {};
}

// The pointer leads into the project's own lists, so adding or removing tracks or clips can
// invalidate it.
const Clip* Project::find_clip(const ClipId& clip_id) const noexcept {
  for (const Track& t : tracks)
    for (const Clip& c : t.clips)
      if (c.id == clip_id) return &c;
  return nullptr;
}

const Track* Project::find_track(const TrackId& track_id) const noexcept {
  auto it = std::ranges::find(tracks, track_id, &Track::id);
  return it == tracks.end() ? nullptr : &*it;
}

// The pair is the track index followed by the clip index within that track, so {1, 0} is the first
// clip of the second track. It holds until tracks or clips are reordered, added or removed.
std::expected<std::pair<std::size_t, std::size_t>, ProjectError> Project::find_clip_location(
    const ClipId& clip_id) const {
  for (std::size_t t = 0; t < tracks.size(); ++t)
    for (std::size_t c = 0; c < tracks[t].clips.size(); ++c)
      if (tracks[t].clips[c].id == clip_id) return std::pair{t, c};
  return missing("clip " + debug_text(clip_id));
}

std::expected<std::size_t, ProjectError> Project::find_track_index(const TrackId& track_id) const {
  for (std::size_t t = 0; t < tracks.size(); ++t)
    if (tracks[t].id == track_id) return t;
  return missing("track " + debug_text(track_id));
}

const AudioAsset* Project::find_asset(const AssetId& asset_id) const noexcept {
  auto it = std::ranges::find(assets, asset_id, &AudioAsset::id);
  return it == assets.end() ? nullptr : &*it;
}

std::expected<ClipContext, ProjectError> Project::resolve_clip(const TrackId& track_id,
                                                               const ClipId& clip_id) const {
  const Track* track = find_track(track_id);
  if (!track) return missing("track " + debug_text(track_id));
  // Searches only the named track. A clip that lives in another track is reported as missing,
  // although find_clip would find it.
  auto it = std::ranges::find(track->clips, clip_id, &Clip::id);
  if (it == track->clips.end()) return missing("clip " + debug_text(clip_id));
  return context_of(*this, *track, *it);
}

}  // namespace ludmark
