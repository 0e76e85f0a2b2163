// Writing a three-minute pitch track (11,250 frames) into a buffer and into its
// digest, and reading it back from text; writing and reading a plug-in state that
// holds a project with one three-minute analysed clip.

#include <benchmark/benchmark.h>

#include <string>

#include "base/json.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/plugin_state.h"

namespace {

// Times the JSON codecs for a pitch track alone and for a plug-in state that contains one.
// three_minute_track() supplies the same synthetic track to both groups, and analysed_state()
// wraps it with a project whose clip and analysis refer to one asset. The writers serialise a
// value built before the loop, and the readers parse text made once before it, so building the
// input is not timed. Except for the digest case, the benchmarks report throughput from the length
// of the text.
pitch::PitchTrack three_minute_track() {
  constexpr std::uint64_t kFrames = 180 * 16000 / 256;  // 11,250
  pitch::PitchTrack track{pitch::PitchDetector::SwiftF0, 48000, 16000, 180 * 48000, 256, {}};
  track.frames.reserve(kFrames);
  for (std::uint64_t k = 0; k < kFrames; ++k) {
    // Runs of 120 voiced frames alternate with 40 unvoiced ones: frames 0 to 119 have a pitch, 120
    // to 159 have none. The codec thus meets both filled and empty optional fields.
    const bool voiced = (k / 40) % 4 != 3;
    const float hz = 180.0f + 40.0f * static_cast<float>((k * 37) % 101) / 101.0f;
    // Both positions name the same instant, at 16 kHz and at 48 kHz, hence the factor of three:
    // frame 1 is at 256 and 768.
    track.frames.push_back({k * 256, k * 768,
                            voiced ? std::optional<double>(hz * 1.0013) : std::nullopt,
                            0.61f + 0.003f * static_cast<float>(k % 97), voiced ? 0.8f : 0.0f,
                            voiced ? pitch::PitchHz::from_hz(hz) : std::nullopt,
                            -18.25f - 0.125f * static_cast<float>(k % 64)});
  }
  return track;
}

void BM_WritePitchTrackToBuffer(benchmark::State& state) {
  const pitch::PitchTrack track = three_minute_track();
  std::string out;
  for (auto _ : state) {
    // Without this the text of each pass would be appended to the last, and out.size() below,
    // which stands for the bytes of one iteration, would hold the sum of all.
    out.clear();
    base::json::Writer w(out);
    ludmark::PitchTrackCodec::write(w, track);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WritePitchTrackToBuffer)->Unit(benchmark::kMillisecond);

void BM_WritePitchTrackToDigest(benchmark::State& state) {
  const pitch::PitchTrack track = three_minute_track();
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::json::to_digest<ludmark::PitchTrackCodec>(track));
  }
}
BENCHMARK(BM_WritePitchTrackToDigest)->Unit(benchmark::kMillisecond);

void BM_ReadPitchTrack(benchmark::State& state) {
  const std::string text = base::json::to_text<ludmark::PitchTrackCodec>(three_minute_track());
  for (auto _ : state) {
    auto track = base::json::from_text<ludmark::PitchTrackCodec>(text);
    benchmark::DoNotOptimize(track);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPitchTrack)->Unit(benchmark::kMillisecond);

// One asset, one track, one clip with a warped time map and its analysis.
ludmark::PluginStateWire analysed_state() {
  constexpr std::uint64_t kFrames = 180 * 48000;
  ludmark::AudioAsset asset{ludmark::AssetId::generate(), "/audio/lead.wav",
                            {kFrames * 4, std::string(64, 'a')}, 48000, 1, kFrames};
  std::vector<resample::WarpMarker> markers;
  // Odd seconds are rendered 4,800 frames late, so segments alternate between 52,800 and 43,200
  // frames. Marker 1 maps 48,000 to 52,800 and marker 2 maps 96,000 to itself, so render positions
  // still rise.
  for (std::uint64_t k = 0; k <= 180; ++k) markers.push_back({k * 48000, k * 48000 + (k % 2) * 4800});
  // Keeps the rendered length equal to the source. Marker 180 is even and already ends at
  // 8,640,000, but an odd last marker would end 4,800 frames later.
  markers.back().render = kFrames;
  ludmark::Clip clip;
  clip.id = ludmark::ClipId::generate();
  clip.asset = asset.id;
  clip.name = "lead";
  clip.time_map = *resample::TimeMap::from_points(std::move(markers));
  clip.notes = pitch::NoteSequence{48000, kFrames, {}, 1};
  ludmark::Track track;
  track.id = ludmark::TrackId::generate();
  track.name = "vocal";
  track.clips.push_back(std::move(clip));
  ludmark::Project project;
  project.id = base::random_uuid();
  project.name = "song";
  // Copied, not moved: the analysis below still needs the id and fingerprint of this asset.
  project.assets.push_back(asset);
  project.tracks.push_back(std::move(track));
  ludmark::PluginStateWire state;
  state.title = "song";
  state.project = std::move(project);
  state.analysis = ludmark::AnalysisResult{asset.id, asset.fingerprint, three_minute_track(),
                                           pitch::NoteSequence{48000, kFrames, {}, 1}};
  return state;
}

void BM_WriteAnalysedProjectState(benchmark::State& state) {
  const ludmark::PluginStateWire wire = analysed_state();
  std::string out;
  for (auto _ : state) {
    out.clear();
    base::json::Writer w(out);
    ludmark::PluginStateWireCodec::write(w, wire);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WriteAnalysedProjectState)->Unit(benchmark::kMillisecond);

void BM_ReadAnalysedProjectState(benchmark::State& state) {
  const std::string text = base::json::to_text<ludmark::PluginStateWireCodec>(analysed_state());
  for (auto _ : state) {
    auto wire = base::json::from_text<ludmark::PluginStateWireCodec>(text);
    if (!wire) state.SkipWithError(wire.error().text().c_str());
    benchmark::DoNotOptimize(wire);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAnalysedProjectState)->Unit(benchmark::kMillisecond);

}  // namespace
