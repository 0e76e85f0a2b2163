// The project mix of one three-minute sung clip with two harmony voices, with
// cold caches (a fresh runtime each time), warm caches (every window cached),
// and after a one-note edit (only the edited clip's windows miss), also with a
// take at 44.1 kHz in a 48 kHz project and with a warped clip whose voices
// follow their own transients; after a warp edit of a clip warped every 10 s;
// and the
// whole project exported to "wav24" and "flac24" with 44.1 -> 48 kHz
// conversion.

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/rendering/rendering.h"
#include "ludmark/api/vocal_analysis.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace {

using namespace ludmark;

struct Song {
  testing_support::TempDir dir;
  EngineConfig config;
  std::shared_ptr<RenderRuntime> runtime;
  std::optional<PitchEngine> session;
  ProjectRenderRequest request;
  pcm::CancelToken cancel;
  bool ok = false;

  // A take at `rate` in a project rendering at `project_rate` (the take's own by default).
  explicit Song(std::uint32_t rate, std::uint32_t project_rate = 0) {
    config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    config.cache_budget *= 4;
    runtime = *RenderRuntime::build(config, default_media_opener());
    // 180 s of notes a second apart, stepping through a major scale.
    std::vector<float> samples;
    const double steps[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int n = 0; n < 180; ++n) {
      const auto note =
          testing_support::vowel(rate, rate, 220.0 * std::pow(2.0, (steps[n % 8] + 0.4) / 12.0));
      samples.insert(samples.end(), note.begin(), note.end());
    }
    const auto file = dir / "take.wav";
    auto wav = codec::WavWriter::create(file, {1, rate, 32, true});
    if (!wav ||
        !wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                          samples.size() * sizeof(float)) ||
        !wav->finalize())
      return;
    session = *PitchEngine::new_project("bench", rate);
    auto imported = import_session_asset(*session, file, *runtime, cancel);
    if (!imported) return;
    ProjectState placed = session->state();
    Project& p = placed.project_mut();
    Track track;
    track.id = TrackId::generate();
    track.name = "Lead Vocal";
    track.clips.push_back(Clip::create(*p.find_asset(imported->first), "Take", 0));
    for (std::uint64_t id : {1, 2}) {
      pitch::VoiceSpec voice;
      voice.id = id;
      voice.asset = imported->first.uuid;
      voice.mode.rule = pitch::VoiceMode::Fixed{static_cast<std::int8_t>(id == 1 ? 3 : 7)};
      track.clips[0].voices.push_back(voice);
    }
    p.tracks.push_back(track);
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
    if (project_rate != 0) p.render.sample_rate = project_rate;
    if (!session->commit(std::move(placed), EditOrigin{})) return;
    if (!analyze_captured_vocal(*runtime, *session, imported->first, cancel, nullptr)) return;
    request.plan.corrected = true;
    ok = true;
  }

  bool mix(RenderRuntime& on) {
    return render_project_mix(on, session->job_context(), request, std::nullopt, 0, cancel)
        .has_value();
  }
};

void BM_ProjectMixCold(benchmark::State& state) {
  Song song(48000);
  if (!song.ok) return state.SkipWithError("cannot make the song");
  for (auto _ : state) {
    state.PauseTiming();
    auto cold = *RenderRuntime::build(song.config, default_media_opener());
    state.ResumeTiming();
    if (!song.mix(*cold)) return state.SkipWithError("mix failed");
  }
}
BENCHMARK(BM_ProjectMixCold)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ProjectMixWarm(benchmark::State& state) {
  Song song(48000);
  if (!song.ok || !song.mix(*song.runtime)) return state.SkipWithError("cannot make the song");
  for (auto _ : state)
    if (!song.mix(*song.runtime)) return state.SkipWithError("mix failed");
}
BENCHMARK(BM_ProjectMixWarm)->Unit(benchmark::kMillisecond);

// Args: the take's rate (the project renders at 48 kHz, so 44100 converts);
// 1 to warp the clip by 2 % with its voices following their own transients.
void BM_ProjectMixAfterANoteEdit(benchmark::State& state) {
  Song song(static_cast<std::uint32_t>(state.range(0)), 48000);
  if (song.ok && state.range(1) == 1) {
    ProjectState warped = song.session->state();
    Clip& clip = warped.project_mut().tracks[0].clips[0];
    const std::uint64_t frames = clip.time_map.source_end();
    clip.time_map = *resample::TimeMap::from_points(
        {{0, 0}, {frames / 2, frames / 2 + frames / 100}, {frames, frames + frames / 50}});
    clip.voice_warp_transients = TransientSource::Corrected;
    song.ok = song.session->commit(std::move(warped), EditOrigin{}).has_value();
  }
  if (!song.ok || !song.mix(*song.runtime)) return state.SkipWithError("cannot make the song");
  float cents = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    ProjectState next = song.session->state();
    Clip& clip = next.project_mut().tracks[0].clips[0];
    const auto& notes = song.session->job_context().analysis_of(clip.asset)->notes.notes;
    clip.notes = song.session->job_context().analysis_of(clip.asset)->notes;
    pitch::NoteEdit edit;
    edit.id = notes[notes.size() / 2].id;
    edit.manual_cents = (cents += 1.0f);
    clip.note_edits = {edit};
    if (auto committed = song.session->commit(std::move(next), EditOrigin{}); !committed) {
      std::ostringstream text;
      text << committed.error();
      return state.SkipWithError(text.str().c_str());
    }
    state.ResumeTiming();
    if (!song.mix(*song.runtime)) return state.SkipWithError("mix failed");
  }
}
BENCHMARK(BM_ProjectMixAfterANoteEdit)
    ->Args({48000, 0})
    ->Args({44100, 0})
    ->Args({48000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A clip warped by a marker every 10 s (each segment 2 % longer), its voices
// following their own transients; each iteration moves one marker in the
// middle by 10 ms, keeping the map's end, so that only the stretch windows
// around it are rendered again.
void BM_ProjectMixAfterAWarpEdit(benchmark::State& state) {
  Song song(48000);
  auto warp = [&](std::uint64_t moved) {
    ProjectState next = song.session->state();
    Clip& clip = next.project_mut().tracks[0].clips[0];
    const std::uint64_t frames = clip.time_map.source_end();
    const std::uint64_t segment = 480000;
    std::vector<resample::WarpMarker> points;
    for (std::uint64_t source = 0; source < frames; source += segment)
      points.push_back({source, source + source / 50 + (points.size() == 9 ? moved : 0)});
    points.push_back({frames, frames + frames / 50});
    clip.time_map = *resample::TimeMap::from_points(std::move(points));
    clip.voice_warp_transients = TransientSource::Corrected;
    return song.session->commit(std::move(next), EditOrigin{}).has_value();
  };
  if (!song.ok || !warp(0) || !song.mix(*song.runtime))
    return state.SkipWithError("cannot make the song");
  std::uint64_t step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!warp(++step % 2 == 0 ? 0 : 480)) return state.SkipWithError("the warp was refused");
    state.ResumeTiming();
    if (!song.mix(*song.runtime)) return state.SkipWithError("mix failed");
  }
}
BENCHMARK(BM_ProjectMixAfterAWarpEdit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportWholeProjectConverted(benchmark::State& state) {
  Song song(44100);
  if (!song.ok) return state.SkipWithError("cannot make the song");
  const ExportAudioEncoding encoding =
      state.range(0) == 0 ? ExportAudioEncoding::Wav24 : ExportAudioEncoding::Flac24;
  ExportOutputSpec spec{codec::Dither::tpdf(1), song.dir / "mix.out", 0, 48000, encoding};
  for (auto _ : state)
    if (!export_audio_file(*song.runtime, song.session->job_context(), std::nullopt, spec, true,
                           song.cancel))
      return state.SkipWithError("export failed");
}
BENCHMARK(BM_ExportWholeProjectConverted)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
