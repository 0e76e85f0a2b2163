/*
 * Decides whether a project differs audibly from its untouched source, checking project-wide
 * settings first, then tracks, then clips, and stopping at the first difference.
 */
#include <cmath>

#include "ludmark/domain/project.h"

namespace ludmark {

namespace {

bool patch_set(const pitch::ParameterPatch& patch) noexcept {
  return !(patch == pitch::ParameterPatch{});
}

// Stored notes or any edit count at once. A warp marker counts only if it moves a point: source
// 480 with render 480 does not. A voice counts only while unmuted.
bool clip_edited(const Clip& clip) noexcept {
  if (!clip.note_edits.empty() || !clip.note_formants.empty() || !clip.selections.empty() ||
      clip.notes.has_value())
    return true;
  for (const resample::WarpMarker& m : clip.time_map.markers())
    if (m.source != m.render) return true;
  for (const pitch::VoiceSpec& voice : clip.voices)
    if (!voice.settings.mix.mute) return true;
  return false;
}

}  // namespace

bool Project::has_corrections() const noexcept {
  const pitch::CorrectionParams& c = correction;
  // Values are compared with their neutral setting within a tolerance, so rounding noise is
  // ignored: a scale of 1.00005 passes as 1, while 1.001 counts as a correction.
  auto above = [](float v, float limit) { return std::fabs(v) > limit; };
  if (above(c.center, 1e-4f) || above(c.drift, 1e-4f) || above(c.shift_semitones, 1e-4f) ||
      above(c.leveling, 1e-4f) || above(c.fine_cents, 1e-3f) || above(c.tilt_cents, 1e-3f) ||
      above(c.offset_cents, 1e-3f) || above(c.vibrato_depth_cents, 1e-3f) ||
      above(c.modulation - 1.0f, 1e-4f) || above(c.scale - 1.0f, 1e-4f) ||
      above(c.vibrato_preserve - 1.0f, 1e-4f))
    return true;
  const auto net = formant.net_shift();
  if (net && std::fabs(*net) > 1e-4f) return true;
  for (const Track& track : tracks) {
    if (track.mute || above(track.gain_db, 1e-3f) || above(track.pan, 1e-3f) ||
        patch_set(track.correction))
      return true;
  }
  for (const Track& track : tracks)
    for (const Clip& clip : track.clips)
      if (clip_edited(clip)) return true;
  return false;
}

}  // namespace ludmark
