// transcription_eval brisquel AUDIO OUT.mid
// transcription_eval dovrel AUDIO OUT.tsv
// transcription_eval grumbolt AUDIO OUT.tsv
// transcription_eval dovrel-capture AUDIO OUT.mid [BPM]
// transcription_eval dovrel-capture-score AUDIO OUT_DIR BPM ORIGIN_BEATS
// transcription_eval dovrel-score PROJECT.json OUT_DIR
// transcription_eval dovrel-midi-chords FILE.mid OUT.tsv
//
// Brisquel: the audio file converted as the editor's file conversion does, with
// the note model of the resource roots (BRISQUEL_RESOURCES), the score written
// as the editor's MIDI export. Dovrel: the file read and prepared as the
// analysis does and transcribed by the recording road with the models of the
// resource roots (DOVREL_RESOURCES) at sensitivity 0.5; one note a line,
// "start_ms<TAB>end_ms<TAB>pitch". Grumbolt: the bass plug-in's audio file job
// on four-string standard tuning with the models of GRUMBOLT_RESOURCES, its
// notes in the same text form. Dovrel's capture: the file's mono mix handed over as
// a captured take at the host's tempo (BPM, 120 unless given) and converted as the
// plug-in does, its project written as the editor's MIDI export. Dovrel's capture
// score: the same take started at the host position ORIGIN_BEATS (quarter notes),
// its project written as project.json beside the editor's three exports
// (score.mid, score.musicxml, score.pdf, chords shown). Dovrel's score: a saved
// project (the "project" member of the plug-in state) written as those three
// exports. Dovrel's MIDI chords: a MIDI file imported as the editor imports it, its
// chords one a line, "start_s<TAB>end_s<TAB>label". Each prints the model status line
// and which transcriber ran. Exit 1 with the product's text on a failure.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "brisquel/infra/midi/score_midi.h"
#include "brisquel/infra/roots/model_locator.h"
#include "brisquel/service/pluginconvert/audio_conversions.h"
#include "dovrel/domain/project_json.h"
#include "dovrel/infra/resource_locator.h"
#include "dovrel/service/analysis_pipeline.h"
#include "dovrel/service/capture_conversion.h"
#include "dovrel/service/midi_file.h"
#include "dovrel/service/recording_transcription.h"
#include "dovrel/service/score_export.h"
#include "grumbolt/service/transcribe/job_steps.h"

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

bool write_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

int brisquel_file(const std::filesystem::path& audio, const std::filesystem::path& out) {
  std::printf(
      "%s\n",
      brisquel::locate_basic_pitch_model(brisquel::locate_resource_roots()).message.c_str());
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  auto job = brisquel::convert_audio_file(audio, std::nullopt, pcm::CancelToken{}, progress,
                                          brisquel::basic_pitch_branch());
  if (!job) return fail(job.error());
  std::printf("transcriber: %s\nnotes: %zu\n", job->score.transcriptionVersion.c_str(),
              job->score.notes.size());
  auto midi = brisquel::export_midi(job->score, "Melody");
  if (!midi) return fail("MIDI export failed: " + midi.error().message);
  if (!write_file(out, std::string_view(reinterpret_cast<const char*>(midi->data()), midi->size())))
    return fail("cannot write " + out.string());
  return 0;
}

int dovrel_file(const std::filesystem::path& audio, const std::filesystem::path& out) {
  std::printf("%s\n", dovrel::basic_pitch_ready_text().c_str());
  const pcm::CancelToken cancel;
  auto track = dovrel::load_audio_track(audio);
  if (!track) return fail(track.error());
  auto signal = dovrel::prepare_analysis_audio(track->audio());
  if (!signal) return fail(signal.error());
  auto models = dovrel::installed_analysis_models(cancel);
  if (!models) return fail(models.error());
  dovrel::RecordingTranscriber ran = dovrel::RecordingTranscriber::None;
  auto notes = dovrel::transcribe_recording(*signal, models->keyboard, models->note_model, 0.5f,
                                            cancel, nullptr, &ran);
  if (!notes) return fail(notes.error());
  std::printf("transcriber: %s\nnotes: %zu\n", std::string(dovrel::transcriber_name(ran)).c_str(),
              notes->size());
  std::string text;
  for (const auto& n : *notes)
    text += std::to_string(n.start_ms) + "\t" + std::to_string(n.end_ms) + "\t" +
            std::to_string(n.pitch) + "\n";
  if (!write_file(out, text)) return fail("cannot write " + out.string());
  return 0;
}

// A file played into Dovrel's capture road as a host would hand it over: mono, at the
// host's tempo, its first sample at `origin_beats` on the host's timeline.
std::expected<dovrel::Project, std::string> captured_project(const std::filesystem::path& audio,
                                                             double bpm, double origin_beats) {
  std::printf("%s\n", dovrel::basic_pitch_ready_text().c_str());
  auto track = dovrel::load_audio_track(audio);
  if (!track) return std::unexpected(track.error());
  const pcm::AudioBuffer mono = track->audio().to_mono();
  dovrel::AudioTake take;
  take.samples = mono.samples;
  take.rate = mono.sample_rate;
  take.bpm = bpm;
  take.origin_beats = origin_beats;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  return dovrel::project_from_captured_audio(take, 60, 0.5f, pcm::CancelToken{}, progress);
}

int dovrel_capture(const std::filesystem::path& audio, const std::filesystem::path& out,
                   double bpm) {
  auto project = captured_project(audio, bpm, 0.0);
  if (!project) return fail(project.error());
  std::printf("notes: %zu\n", project->notes.size());
  auto midi = dovrel::export_midi(*project, 0);
  if (!midi) return fail(midi.error());
  if (!write_file(out, std::string_view(reinterpret_cast<const char*>(midi->data()), midi->size())))
    return fail("cannot write " + out.string());
  return 0;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The editor's three exports of a project, chords shown.
int write_scores(const dovrel::Project& project, const std::filesystem::path& dir) {
  std::printf("notes: %zu\nchords: %zu\nmeasures: %zu\n", project.notes.size(),
              project.chords.size(), project.measures().size());
  auto midi = dovrel::export_midi(project, 0);
  if (!midi) return fail(midi.error());
  auto pdf = dovrel::export_pdf(project, true);
  if (!pdf) return fail(pdf.error());
  if (!write_file(dir / "score.mid", as_text(*midi)) ||
      !write_file(dir / "score.musicxml", dovrel::export_musicxml(project, 0, true)) ||
      !write_file(dir / "score.pdf", as_text(*pdf)))
    return fail("cannot write in " + dir.string());
  return 0;
}

int dovrel_capture_score(const std::filesystem::path& audio, const std::filesystem::path& dir,
                         double bpm, double origin_beats) {
  auto project = captured_project(audio, bpm, origin_beats);
  if (!project) return fail(project.error());
  auto json = dovrel::project_to_json(*project);
  if (!json || !write_file(dir / "project.json", *json)) return fail("cannot write project.json");
  return write_scores(*project, dir);
}

int dovrel_score(const std::filesystem::path& json, const std::filesystem::path& dir) {
  std::ifstream in(json, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto project = dovrel::project_from_json(text);
  if (!project) return fail("cannot read " + json.string());
  if (auto valid = project->validate(); !valid) return fail("the project is not valid");
  return write_scores(*project, dir);
}

int dovrel_midi_chords(const std::filesystem::path& midi, const std::filesystem::path& out) {
  auto project = dovrel::import_midi_file(midi);
  if (!project) return fail(project.error());
  std::string text;
  for (const dovrel::Chord& c : project->chords)
    text += std::to_string(project->clock.seconds_at_tick(c.start)) + "\t" +
            std::to_string(project->clock.seconds_at_tick(c.end)) + "\t" + c.label + "\n";
  if (!write_file(out, text)) return fail("cannot write " + out.string());
  std::printf("chords: %zu\n", project->chords.size());
  return 0;
}

int grumbolt_file(const std::filesystem::path& audio, const std::filesystem::path& out) {
  auto models = grumbolt::resolve_transcription_models();
  if (!models) return fail(models.error());
  std::printf("Basic Pitch model: %s\ntranscriber: %s\n", models->basic_pitch.c_str(),
              models->crepe ? "Basic Pitch + CREPE" : "Basic Pitch + energy gate");
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  auto job = grumbolt::transcribe_audio_file(audio, grumbolt::Tuning::Standard4, 120.0,
                                             pcm::CancelToken{}, progress);
  if (!job) return fail(job.error());
  std::printf("notes: %zu\n", job->notes.size());
  std::string text;
  for (const auto& n : job->notes)
    text += std::to_string(n.startMs) + "\t" + std::to_string(n.endMs) + "\t" +
            std::to_string(n.pitch) + "\n";
  if (!write_file(out, text)) return fail("cannot write " + out.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view product = argc > 1 ? argv[1] : "";
  if (product == "dovrel-capture-score" && argc == 6)
    return dovrel_capture_score(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]));
  if (product == "dovrel-score" && argc == 4) return dovrel_score(argv[2], argv[3]);
  if (product == "dovrel-midi-chords" && argc == 4) return dovrel_midi_chords(argv[2], argv[3]);
  if (product == "dovrel-capture" && (argc == 4 || argc == 5))
    return dovrel_capture(argv[2], argv[3], argc == 5 ? std::atof(argv[4]) : 120.0);
  if (argc != 4)
    return fail(
        "usage: transcription_eval brisquel|dovrel|grumbolt|dovrel-capture AUDIO OUT, "
        "dovrel-capture-score AUDIO DIR BPM ORIGIN, dovrel-score PROJECT.json DIR or "
        "dovrel-midi-chords FILE.mid OUT.tsv");
  if (product == "brisquel") return brisquel_file(argv[2], argv[3]);
  if (product == "dovrel") return dovrel_file(argv[2], argv[3]);
  if (product == "grumbolt") return grumbolt_file(argv[2], argv[3]);
  return fail("unknown product: " + std::string(product));
}
