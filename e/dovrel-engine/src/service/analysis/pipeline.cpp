/*
 * Turns a recording, or a keyboard track with its backing, into a Project with notes, rhythm,
 * chords and key. Both routes reduce their audio to mono at kAnalysisRate, build a project whose
 * clock comes from the estimated tempo, transcribe the notes and hand everything to finish. The
 * overloads without a models argument load the installed models first and then call the others.
 * The first failing step ends the run with its error text, and progress moves up through the
 * stages as the work proceeds.
 */
#include "dovrel/service/analysis_pipeline.h"

#include <algorithm>
#include <cmath>

#include "codec/conform.h"
#include "codec/decode.h"
#include "dovrel/domain/harmony.h"
#include "demix/separate_stream.h"
#include "dovrel/infra/resource_locator.h"
#include "dovrel/service/keyboard_isolation.h"
#include "dovrel/service/rhythm.h"

namespace dovrel {

namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Peak of a sparse sample set: with first 0 and step 4 it reads indices 0, 4, 8 and so on. Empty
// input, or a first index past the end, gives 0. A step of zero would never leave the loop.
float largest_every(std::span<const float> x, std::size_t first, std::size_t step) {
  float m = 0.0f;
  for (std::size_t i = first; i < x.size(); i += step) m = std::max(m, std::abs(x[i]));
  return m;
}

// The tail both entries share: rhythm, placement, chords and key, checks.
std::expected<Project, std::string> finish(Project project, const NoteList& notes,
                                           const pcm::AudioBuffer& signal, bool from_audio,
                                           const AnalysisModels& models,
                                           const pcm::CancelToken& cancel,
                                           AnalysisProgress& progress) {
  refine_rhythm(project, notes, signal.samples, signal.sample_rate);
  if (auto placed = place_notes(project, notes); !placed) return fail(placed.error());
  if (auto ok = check_cancelled(cancel); !ok) return fail(ok.error());
  progress.set(3, 0.85f);
  // Harmony comes after refine_rhythm because detect_harmony turns seconds into ticks with the
  // project's clock and cuts chords at end_tick; changing the clock later would leave them in the
  // wrong place. from_audio is true only when a piano stem was isolated, and other runs estimate
  // harmony from the project itself.
  if (from_audio) {
    auto harmony =
        detect_harmony(signal.samples, signal.sample_rate, project, cancel, models.chords);
    if (!harmony) return fail(harmony.error());
    project.chords = std::move(harmony->chords);
    project.key = harmony->key;
  } else {
    estimate_harmony(project);
  }
  if (auto ok = check_cancelled(cancel); !ok) return fail(ok.error());
  // Validation comes last so that it covers the chords and key as well as the placed notes.
  if (auto valid = project.validate(); !valid) return fail(std::string(error_text(valid.error())));
  progress.set(3, 1.0f);
  return project;
}

}  // namespace

std::expected<AnalysisModels, std::string> installed_analysis_models(
    const pcm::CancelToken& cancel) {
  const auto roots = resource_roots();
  auto runtime = locate_onnx_runtime(roots);
  if (!runtime) return fail(runtime.error());
  AnalysisModels models;
  models.keyboard = KeyboardModels::stored(*runtime, cancel);
  models.note_model = stored_note_model(*runtime, cancel);
  models.chords = ChordModelSource{roots};
  // The closure runs after this function has returned, so it captures roots, runtime identity and
  // cancel token by value. The separation model is located and opened on each call, which means a
  // missing one fails only the runs that ask for isolation.
  models.isolate = [roots, identity = *runtime, cancel](const pcm::AudioBuffer& recording,
                                                        const std::function<void(float)>& progress)
      -> std::expected<pcm::AudioBuffer, std::string> {
    auto model = locate_separation_model(roots);
    if (!model) return std::unexpected(model.error());
    auto separator = open_keyboard_separator(*model, identity);
    if (!separator) return std::unexpected(separator.error());
    return separate_keyboard(*separator, recording, cancel, progress, demix::separate_stream);
  };
  return models;
}

// Makes the mono signal the analysis works on. Channels of opposite phase can cancel in a downmix,
// so a stereo file whose mono peak collapses is replaced by its louder channel before conversion
// to kAnalysisRate.
std::expected<pcm::AudioBuffer, std::string> prepare_analysis_audio(const pcm::AudioBuffer& audio) {
  std::vector<float> y = bpm::grid::downmix_to_mono(audio);
  if (audio.layout.is_stereo()) {
    const std::uint64_t frames = audio.frames();
    auto sample = [&](std::uint64_t f, std::uint64_t c) {
      // Planar audio stores the whole first channel before the second. With 1000 frames, frame 5
      // of channel 1 is at index 1005 when planar and at index 11 when interleaved.
      return audio.planar ? audio.samples[c * frames + f] : audio.samples[f * 2 + c];
    };
    float l = 0.0f, r = 0.0f;
    // These peaks are estimates: the channels are read at every second frame and the downmix at
    // every fourth.
    for (std::uint64_t f = 0; f < frames; f += 2) {
      l = std::max(l, std::abs(sample(f, 0)));
      r = std::max(r, std::abs(sample(f, 1)));
    }
    const float m = largest_every(y, 0, 4);
    // With channel peaks of 0.8 and a mono peak of 0.1, 0.8 exceeds 0.4 and the downmix is
    // replaced. Silence compares 0 with 0 and stays as it is. On equal peaks the left channel
    // wins.
    if (std::max(l, r) > 4.0f * m) {
      const std::uint64_t louder = r > l ? 1 : 0;
      for (std::uint64_t i = 0; i < std::min<std::uint64_t>(frames, y.size()); ++i)
        y[i] = sample(i, louder);
    }
  }
  const pcm::AudioBuffer mono(pcm::ChannelLayout::mono(), std::move(y), audio.sample_rate);
  auto converted =
      codec::conform_audio(mono, codec::AudioConformSpec{std::nullopt, true, kAnalysisRate, false});
  if (!converted) return fail(resample::error_text(converted.error()));
  return std::move(*converted);
}

float analysis_tempo(const std::expected<bpm::grid::TempoAnalysis, std::string>& analysis) {
  // The isfinite test and the confidence floor keep a doubtful tempo out of the clock. A failed
  // analysis, an infinite or NaN bpm, or a confidence of 0.11 all fall back to 120.
  if (analysis && std::isfinite(analysis->bpm) && analysis->confidence >= 0.12f)
    return analysis->bpm;
  return 120.0f;
}

// The length comes from duration_s, which callers take from the source track, while the tempo is
// measured on the prepared analysis signal.
Project new_analysis_project(std::string title, double duration_s,
                             const pcm::AudioBuffer& analysis, std::uint8_t split) {
  const float tempo =
      analysis_tempo(bpm::grid::analyze_tempo(analysis, bpm::grid::TempoRange{60.0f, 168.0f}));
  Project project(std::move(title));
  project.clock = Clock::with_tempo(tempo, 4, 4);
  const std::uint64_t end = project.clock.tick_at_seconds(duration_s);
  // A very short recording can round down to tick 0; the project is kept at least one tick long.
  project.end_tick = end == 0 ? 1 : end;
  // The split is held to the 88 piano keys in MIDI numbering, so 0 becomes 21 and 200 becomes 108.
  project.split = std::clamp<std::uint8_t>(split, 21, 108);
  return project;
}

std::expected<Track, std::string> load_audio_track(const std::filesystem::path& path) {
  // The limits work together. Half an hour of stereo at 48 kHz is 172,800,000 samples and fits,
  // while the same length at 96 kHz would be 345,600,000, so at high rates the sample limit is
  // reached before the duration limit.
  codec::AudioDecodeLimits limits;
  limits.max_encoded_bytes = 805'306'368;
  limits.max_channels = 2;
  limits.max_duration_seconds = 1800;
  limits.max_frames = 180'000'000;
  limits.max_samples = 180'000'000;
  limits.min_sample_rate = 8000;
  limits.max_sample_rate = 192000;
  auto decoded = codec::decode_audio_file_with_limits(path, limits);
  if (!decoded) return fail(decoded.error().message());
  const std::uint64_t channels = decoded->channels();
  // A track needs at least one sample for each channel. Zero channels is tested on its own, since
  // the size comparison can never be true for it.
  if (channels == 0 || decoded->samples.size() < channels) return fail(std::string(kNoSamplesText));
  return Track::from_audio(std::move(*decoded));
}

std::expected<Project, std::string> analyze_recording(const Track& recording, std::string title,
                                                      const AnalysisOptions& options,
                                                      const pcm::CancelToken& cancel,
                                                      AnalysisProgress& progress,
                                                      const AnalysisModels& models) {
  std::optional<pcm::AudioBuffer> stem;
  if (options.isolate_piano) {
    progress.set(1, 0.05f);
    auto isolated = models.isolate(recording.audio(), [&progress](float x) {
      // Maps the separator's 0 to 1 onto 0.05 to 0.44, just under the 0.45 at which stage 2
      // starts, so the bar does not step back. Halfway through gives 0.245.
      progress.set(1, 0.05f + 0.39f * x);
    });
    if (!isolated) return fail(isolated.error());
    stem = std::move(*isolated);
  }
  if (auto ok = check_cancelled(cancel); !ok) return fail(ok.error());
  // Tempo, rhythm and harmony are taken from the full recording even when a stem exists; the stem
  // serves only the transcription.
  auto signal = prepare_analysis_audio(recording.audio());
  if (!signal) return fail(signal.error());
  Project project = new_analysis_project(std::move(title), recording.duration_seconds().first,
                                         *signal, options.split);
  progress.set(2, 0.45f);

  std::expected<NoteList, std::string> notes;
  if (stem) {
    // The stem gets the same preparation as the mix, so both reach the transcriber as mono at the
    // same rate.
    auto keyboard = prepare_analysis_audio(*stem);
    if (!keyboard) return fail(keyboard.error());
    notes = transcribe_isolated_keyboard(*signal, *keyboard, models.keyboard, options.sensitivity,
                                         cancel, &progress);
  } else {
    notes = transcribe_recording(*signal, models.keyboard, models.note_model, options.sensitivity,
                                 cancel, &progress);
  }
  if (!notes) return fail(notes.error());
  return finish(std::move(project), *notes, *signal, stem.has_value(), models, cancel, progress);
}

std::expected<Project, std::string> analyze_recording(const Track& recording, std::string title,
                                                      const AnalysisOptions& options,
                                                      const pcm::CancelToken& cancel,
                                                      AnalysisProgress& progress) {
  auto models = installed_analysis_models(cancel);
  if (!models) return fail(models.error());
  return analyze_recording(recording, std::move(title), options, cancel, progress, *models);
}

std::expected<Project, std::string> analyze_with_backing(
    const Track& keyboard, const Track& backing, const std::optional<Track>& guitar,
    std::string title, const AnalysisOptions& options, const pcm::CancelToken& cancel,
    AnalysisProgress& progress, const AnalysisModels& models) {
  if (auto ok = check_cancelled(cancel); !ok) return fail(ok.error());
  auto k = prepare_analysis_audio(keyboard.audio());
  if (!k) return fail(k.error());
  auto b = prepare_analysis_audio(backing.audio());
  if (!b) return fail(b.error());
  std::optional<pcm::AudioBuffer> g;
  if (guitar) {
    auto prepared = prepare_analysis_audio(guitar->audio());
    if (!prepared) return fail(prepared.error());
    g = std::move(*prepared);
  }
  // Here the prepared keyboard track alone sets tempo and length and is the signal finish sees.
  // The backing and guitar are used only during transcription.
  Project project =
      new_analysis_project(std::move(title), keyboard.duration_seconds().first, *k, options.split);
  progress.set(2, 0.45f);
  auto notes = transcribe_keyboard_stem(*k, *b, g, models.keyboard, options.sensitivity, cancel,
                                        &progress);
  if (!notes) return fail(notes.error());
  // Passing false means the chord model is not used on this route; chords and key come from
  // estimate_harmony.
  return finish(std::move(project), *notes, *k, false, models, cancel, progress);
}

std::expected<Project, std::string> analyze_with_backing(
    const Track& keyboard, const Track& backing, const std::optional<Track>& guitar,
    std::string title, const AnalysisOptions& options, const pcm::CancelToken& cancel,
    AnalysisProgress& progress) {
  // Models are loaded before any audio is prepared, so an installation without the runtime fails
  // early.
  auto models = installed_analysis_models(cancel);
  if (!models) return fail(models.error());
  return analyze_with_backing(keyboard, backing, guitar, std::move(title), options, cancel,
                              progress, *models);
}

}  // namespace dovrel
