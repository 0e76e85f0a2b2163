/*
 * Turns plugin state into a framed JSON blob and back, and rebuilds a working session from the
 * decoded state. Restoring opens the project in a new engine, reinstalls the saved analysis, loads
 * the vocal of the first clip on the first track, prepares that clip and renders its playback
 * pair. The heavy work is done through the supplied steps, in that order, since each stage uses
 * what the one before produced. A vocal that can't be read or rendered doesn't end the restore;
 * the session then simply comes back without playback.
 */
#include "ludmark/api/pluginoutput/state_restore.h"

#include <system_error>

#include "base/json.h"

namespace ludmark {

std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> write_pitch_state_blob(
    const PluginStateWire& state) {
  std::string json;
  {
    // The writer appends to `json`; its scope closes before the text is framed below.
    base::json::Writer w(json);
    PluginStateWireCodec::write(w, state);
    if (auto done = w.finish(); !done)
      return std::unexpected(vst3::PluginStateError::make(vst3::PluginStateError::Kind::Codec, 0,
                                                          done.error().text()));
  }
  return vst3::frame_plugin_state(vst3::kPitchEditorStateMagic, vst3::kPluginStateVersion, json);
}

std::expected<PluginStateWire, vst3::PluginStateError> read_pitch_state_blob(
    std::span<const std::uint8_t> bytes) {
  return vst3::read_plugin_state_blob(
      vst3::kPitchEditorStateMagic, vst3::kPluginStateVersion, bytes,
      [](const base::json::Value& v) { return PluginStateWireCodec::read(v); });
}

// There are three results: an error text when the project can't be opened or names no vocal, an
// empty optional when there is nothing to show, and otherwise a session.
std::expected<std::optional<RestoredSession>, std::string> restore_session(
    const EngineConfig& config, const PluginStateWire& wire, std::uint32_t host_rate,
    const RestoreSteps& steps) {
  (void)config;  // the steps carry the configured limits
  if (!wire.project) return std::optional<RestoredSession>();
  auto opened = PitchEngine::open(*wire.project);
  if (!opened) return std::unexpected(opened.error().text());
  PitchEngine engine = std::move(*opened);

  // The snapshot keeps the project alive, so `project`, `track` and `clip` stay usable after the
  // engine is moved further down.
  ProjectSnapshot snapshot = engine.snapshot();
  const Project& project = *snapshot.project;
  if (project.tracks.empty() || project.tracks.front().clips.empty())
    return std::optional<RestoredSession>();
  const Track& track = project.tracks.front();
  const Clip& clip = track.clips.front();
  const TrackId track_id = track.id;
  const ClipId clip_id = clip.id;
  const AssetId asset_id = clip.asset;

  // Has to happen before `job_context()` is taken below, because clip preparation looks for the
  // analysis there.
  if (wire.analysis) {
    // An analysis that no longer fits the project is left out; the session goes on.
    (void)engine.install_analysis(*wire.analysis, snapshot.revision);
  }
  pcm::CancelToken token;

  std::filesystem::path vocal_path;
  // The path saved with the state wins over the one the project's asset names.
  if (wire.source_wav) {
    vocal_path = *wire.source_wav;
  } else if (const AudioAsset* asset = project.find_asset(asset_id)) {
    vocal_path = asset->path;
  } else {
    return std::unexpected(std::string("Missing vocal asset"));
  }

  RestoredSession restored(std::move(engine));
  restored.track = track_id;
  restored.clip = clip_id;
  restored.asset = asset_id;
  restored.source = vocal_path;
  std::error_code ec;
  // A path that can't be examined, for instance for lack of permission, counts as not present.
  const bool present = std::filesystem::exists(vocal_path, ec) && !ec;
  if (present && steps.decode_vocal_with_overview) {
    if (auto decoded = steps.decode_vocal_with_overview(vocal_path, kOverviewBins, token)) {
      restored.vocal = std::make_shared<const pcm::AudioBuffer>(std::move(decoded->audio));
      restored.overview = std::move(decoded->overview);
    }
  }
  // Covers both a missing file and a failed decode: an empty mono buffer at the host rate, so the
  // steps below always get a non-null vocal.
  if (!restored.vocal)
    restored.vocal = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                              std::vector<float>{}, host_rate);

  restored.inputs = steps.build_render_inputs(restored.engine.job_context());
  auto prepared = steps.prepare_clip_render(restored.inputs, clip_id, restored.vocal, token);
  // A failure here, such as a clip without an analysis, gives an empty result and not an error.
  if (!prepared) return std::optional<RestoredSession>();
  restored.clip_render = std::move(*prepared);

  if (present) {
    // Both sides must render for `rendered` to become true. If one fails, its error is dropped and
    // the caller sees a session with `rendered` still false.
    if (auto pair = render_playback_pair(steps.render, restored.inputs, host_rate, token)) {
      restored.playback = std::move(*pair);
      restored.rendered = true;
    }
  }
  return std::optional<RestoredSession>(std::move(restored));
}

}  // namespace ludmark
