#pragma once
// The project the clip tests start from: one mono 48 kHz take on a track "Lead Vocal"
// with a single clip "Take 1" at 0, the head of that take's analysis (a YIN pitch
// track at hop 256 of 16 kHz, no frames yet) and the voiced frames that fill it.

#include <cmath>
#include <cstdint>
#include <string>

#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "pitch/contour/pitch_track.h"

namespace ludmark::testing {

// Source frames per pitch frame: the analysis hop of 256 at 16 kHz, at the take's 48 kHz.
inline constexpr std::uint64_t kTakeHop = 768;

inline pitch::PitchHz hz(double v) {
  return *pitch::PitchHz::from_hz(static_cast<float>(v));
}
inline double midi_hz(double midi) {
  return 440.0 * std::exp2((midi - 69.0) / 12.0);
}

// Pitch frame `k` of the take, voiced at `midi` with confidence 0.9 at -12 dBFS.
inline pitch::PitchFrame voiced_frame(std::uint64_t k, double midi) {
  return {k * 256, k * kTakeHop, midi_hz(midi), 0.9f, 0.9f, hz(midi_hz(midi)), -12.0f};
}

// Adds the take ("/takes/take.wav", `source_frames` long) and its track `track` to
// `project`; the take is returned for its id and fingerprint.
inline AudioAsset add_one_take(Project& project, TrackId track, std::uint64_t source_frames) {
  AudioAsset asset;
  asset.id = AssetId{base::Uuid{2, 2}};
  asset.path = "/takes/take.wav";
  asset.fingerprint = {100, std::string(64, 'a')};
  asset.sample_rate = 48000;
  asset.channels = 1;
  asset.source_frames = source_frames;
  project.assets.push_back(asset);
  Track t;
  t.id = track;
  t.name = "Lead Vocal";
  t.clips.push_back(Clip::create(asset, "Take 1", 0));
  project.tracks.push_back(t);
  return asset;
}

// Points `analysis` at `asset` and starts its empty pitch track.
inline void begin_take_analysis(AnalysisResult& analysis, const AudioAsset& asset) {
  analysis.asset = asset.id;
  analysis.fingerprint = asset.fingerprint;
  analysis.pitch = {pitch::PitchDetector::Yin, 48000, 16000, asset.source_frames, 256, {}};
}

}  // namespace ludmark::testing
