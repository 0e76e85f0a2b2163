/*
 * Builds a project with one asset, one track and one clip in memory, makes a pitch engine from it
 * and moves both into the processor under its lock. The vocal's ids come from that same project,
 * so engine and vocal name the same track, clip and asset.
 */
#pragma once
// A processor with a loaded two-second take of two analysed notes (ids 1 and 2), as a
// finished import leaves it, without running the analysis.

#include <memory>

#include "ludmark/api/pluginproc/plugin_processor.h"
#include "plugin/abi/plugin_component.h"

namespace ludmark::testing {

inline void load_two_note_take(plugin::LockedProcessor& locked) {
  Project project = *Project::create("Take", 48000);
  AudioAsset asset;
  asset.id = AssetId::generate();
  asset.path = "/tmp/take.wav";
  asset.sample_rate = 48000;
  asset.channels = 1;
  asset.source_frames = 96000;
  asset.fingerprint = {1000, std::string(64, 'a')};
  project.assets.push_back(asset);
  Track track;
  track.id = TrackId::generate();
  track.name = "Lead";
  track.clips.push_back(Clip::create(asset, "Lead", 0));
  project.tracks.push_back(std::move(track));

  LoadedVocal vocal(PitchEngine::create(ProjectState(project), Revision{0}, false));
  vocal.track = project.tracks[0].id;
  vocal.clip = project.tracks[0].clips[0].id;
  vocal.asset = asset.id;
  auto view = std::make_shared<ClipView>();
  view->notes.resize(2);
  for (std::size_t i = 0; i < view->notes.size(); ++i) {
    NoteView& note = view->notes[i];
    note.id = pitch::NoteId{i + 1};
    // Each note fills 0.8 s of its own second: the first covers frames 4800 to 43200 (0.1 to 0.9
    // s), the second 52800 to 91200 (1.1 to 1.9 s), inside the 96000 source frames.
    note.source_start = i * 48000 + 4800;
    note.source_end = note.source_start + 38400;
    note.start = static_cast<double>(note.source_start) / 48000.0;
    note.end = static_cast<double>(note.source_end) / 48000.0;
    // Pitches 60 and 62, with the target equal to the measured pitch.
    note.center = note.measured = note.target = 60.0f + 2.0f * static_cast<float>(i);
    note.envelope.shape.assign(16, 0.5f);
  }
  view->duration = 2.0;
  view->project_rate = 48000;
  view->asset_rate = 48000;
  vocal.contour = view;
  (void)locked.lock.with_lock([&] { locked.processor.load_vocal(std::move(vocal), {}); });
}

}  // namespace ludmark::testing
