/*
 * Turns a practice session plus an export request into a wav or mp3 file. run_export drives it in
 * a fixed order: check the request, settle the format, refuse to overwrite source audio, assemble
 * the source, then apply volume, speed, pitch and the master insert, and write the result. The
 * stages after assembly work on one private buffer, so a shared decoded song is left unmodified.
 * Failures travel back as text in std::expected, and the file is written only after the audio
 * stages have succeeded. export_mix_blocking and the job handler are thin entries into run_export,
 * without and with a progress sink.
 */
#include "tamblin/export_job.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/saturate.h"
#include "codec/buffer_transforms.h"
#include "codec/wav_export.h"
#include "harmony/note_text.h"
#include "tamblin/export_sources.h"
#include "tamblin/mp3_encoder.h"

namespace tamblin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOverwriteSource =
    "Choose another file to avoid overwriting source audio";

// A null sink makes this a no-op, so the stages below can report without checking whether anyone
// listens.
void report(ProgressSink* progress, StageRecord stage, std::optional<float> fraction) {
  if (progress != nullptr) progress->report(stage, fraction);
}
void report(ProgressSink* progress, WorkerStage stage, std::optional<float> fraction) {
  report(progress, plain_stage(stage), fraction);
}

std::string system_error_text(int error) {
  return std::string(std::strerror(error));
}

// The export's failure texts for the steps of the atomic write: the system's text,
// "too many temporary files exist" when every drawn name was taken, and the
// encoder's own text.
std::string export_write_error_text(const base::AtomicWriteError& error) {
  using Stage = base::AtomicWriteError::Stage;
  switch (error.stage) {
    // A producer failure already carries the text returned by the write callback, so the system
    // error number is not consulted here.
    case Stage::Producer:
      return error.message;
    case Stage::CreateTemporary:
      if (error.os_error == EEXIST) return "too many temporary files exist";
      return system_error_text(error.os_error);
    case Stage::Rename:
      return "failed to persist temporary file: " + system_error_text(error.os_error);
    case Stage::CreateFolder:
    case Stage::Write:
    case Stage::Sync:
      break;
  }
  return system_error_text(error.os_error);
}

}  // namespace

// Explicit request text wins over the path's extension, and wav is the fallback when neither names
// a format. "take.mp3" without a request gives "mp3"; "take" or "take." gives wav.
std::expected<ExportAudioFormat, std::string> resolve_export_format(
    const fs::path& output_path, const std::optional<std::string>& format_text) {
  std::string chosen = "wav";
  // Trimming serves only the blank check: text of spaces counts as absent, while other text goes
  // to the parser untrimmed.
  if (format_text && !harmony::trim_white_space(*format_text).empty()) {
    chosen = *format_text;
  } else {
    const std::string extension = output_path.extension().string();
    // extension() keeps the dot, so a size of 1 is a bare "." with no name after it. An extension
    // that is not valid UTF-8 is ignored, whereas a readable one the parser does not know ends in
    // the error below.
    if (extension.size() > 1 && base::json::is_valid_utf8(extension)) chosen = extension.substr(1);
  }
  const ExportAudioFormat format = parse_audio_export_format(chosen);
  if (format == ExportAudioFormat::Unknown)
    return std::unexpected(std::string("export format must be wav or mp3"));
  return format;
}

// Compares resolved paths rather than spelling, so "../music/a.wav" or a symbolic link leading to
// a source counts as that source. Has to run before anything is written to the output path.
std::expected<void, std::string> guard_source_overwrite(const PracticeSession& session,
                                                        const fs::path& output_path) {
  std::error_code ec;
  (void)fs::status(output_path, ec);
  // A path with nothing at it cannot be one of the sources, and canonical() below would fail on
  // it.
  if (ec || !fs::exists(output_path, ec)) return {};
  const fs::path target = fs::canonical(output_path, ec);
  if (ec) return std::unexpected(ec.message());

  std::vector<std::string> sources;
  if (session.currentAudioPath) sources.push_back(*session.currentAudioPath);
  // Every stem file on record, also while the session plays the full mix: any of
  // them is the user's audio.
  for (StemKind kind : kAllStemKinds) {
    if (const auto& path = session.stemPaths.path(kind)) sources.push_back(*path);
  }
  for (const auto& source : sources) {
    std::error_code source_ec;
    const fs::path canonical = fs::canonical(source, source_ec);
    // A source that cannot be resolved is passed over: a file gone from disk cannot be the
    // existing target, and it should not block an unrelated export.
    if (!source_ec && canonical == target) return std::unexpected(std::string(kOverwriteSource));
  }
  return {};
}

// Length of the audio in milliseconds, or 0 without channels or a sample rate, which would
// otherwise divide by zero. For example, 88200 stereo samples at 44100 Hz are 44100 frames, so
// 1000 ms.
std::uint64_t export_duration_ms(const pcm::AudioBuffer& audio) noexcept {
  const std::uint64_t channels = audio.channels();
  if (channels == 0 || audio.sample_rate == 0) return 0;
  const std::uint64_t frames = audio.samples.size() / channels;
  return base::saturating_cast<std::uint64_t>(static_cast<double>(frames) /
                                              static_cast<double>(audio.sample_rate) * 1000.0);
}

namespace {

// The master volume applied: without an insert each product is clipped; with one
// the insert gets the unclipped values.
pcm::AudioBuffer apply_master_volume(const pcm::AudioBuffer& source, float volume,
                                     bool has_insert) {
  // The negated comparison sends NaN to 0 along with negative volumes; written as volume < 0.0f it
  // would let NaN through to every sample. The gain therefore lies in 0 to 2.
  const float g = !(volume >= 0.0f) ? 0.0f : volume > 2.0f ? 2.0f : volume;
  pcm::AudioBuffer audio(source.layout, std::vector<float>(source.samples.size()),
                         source.sample_rate);
  const std::vector<float>& in = source.samples;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float product = in[i] * g;
    // With volume 1.5 a sample of 0.8 becomes 1.2: stored as 1.0 without an insert, passed on as
    // 1.2 with one.
    audio.samples[i] = has_insert ? product : std::clamp(product, -1.0f, 1.0f);
  }
  return audio;
}

// The speed change and the pitch shift, each only when it moves the audio.
std::expected<void, std::string> stretch_and_shift(pcm::AudioBuffer& audio,
                                                   const PracticeSession& session,
                                                   const ExportRequest& request,
                                                   ProgressSink* progress) {
  // The request's value overrides the session's. run_export has checked only the request's, so the
  // effective value is validated here, before it is used as a divisor.
  const double speed = request.speedFactor.value_or(session.speedFactor);
  if (auto ok = validate_speed_factor(speed); !ok) return std::unexpected(ok.error());
  // Normal speed skips the stretch, which keeps the samples exactly as they were.
  if (std::abs(speed - 1.0) > 2.220446049250313e-16) {
    report(progress, WorkerStage::Speed, 0.55f);
    // The stretch takes the inverse of the speed: speed 2.0 passes 0.5, and speed 0.5 passes 2.0.
    auto stretched = codec::time_stretch_buffer(audio, static_cast<float>(1.0 / speed));
    if (!stretched) return std::unexpected(stretched.error().message());
    audio = std::move(*stretched);
  }
  // Pitch runs on the already stretched audio. A request value of 0 still overrides a shifted
  // session, because value_or falls back only when the request holds no value.
  const float pitch = request.pitchShift.value_or(session.pitchShift);
  if (auto ok = validate_pitch_shift(pitch); !ok) return std::unexpected(ok.error());
  if (std::abs(pitch) > 1.1920929e-7f) {
    report(progress, WorkerStage::Pitch, 0.72f);
    auto shifted = codec::pitch_shift_buffer(audio, pitch);
    if (!shifted) return std::unexpected(shifted.error().message());
    audio = std::move(*shifted);
  }
  return {};
}

// The master insert over the audio. The insert reads interleaved stereo; a mono or
// multi-channel song would be read as garbled pairs, so it is made stereo first.
std::expected<void, std::string> run_master_insert(pcm::AudioBuffer& audio,
                                                   const PracticeSession& session,
                                                   ProgressSink* progress,
                                                   const OfflineInsertOpener& master_insert) {
  if (!audio.layout.is_stereo()) audio = audio.to_stereo();
  vst3host::BounceProgress on_progress;
  // Without a sink the callback stays empty, so the lambda never holds a null pointer.
  if (progress != nullptr)
    on_progress = [progress](float fraction) { progress->report(WorkerStage::Master, fraction); };
  // The result is checked only for an error; the caller goes on with the same audio buffer, so the
  // processed sound has to arrive in audio.samples.
  if (auto rendered = render_through_master_insert(
          audio.samples, audio.sample_rate, session.masterInsert, on_progress, master_insert);
      !rendered)
    return std::unexpected(std::move(rendered.error()));
  return {};
}

// The target is the name the user chose: a link standing there is replaced by the
// export (the temporary sits beside the chosen name and is renamed over it), never
// followed into another folder. A replaced file keeps its permission bits.
std::expected<void, std::string> write_export(const fs::path& output_path, ExportAudioFormat format,
                                              const pcm::AudioBuffer& audio,
                                              ProgressSink* progress) {
  const std::string_view format_text = format == ExportAudioFormat::Mp3 ? "mp3" : "wav";
  // The temporary file carries the real format's suffix because ffmpeg picks the output container
  // from the file name it is given.
  const std::string temporary_suffix = "." + std::string(format_text);
  base::AtomicWriteOptions options;
  options.temporary_prefix = ".wendra-export-";
  options.temporary_suffix = temporary_suffix;
  options.create_folders = true;
  options.write_through_links = false;
  // The callback fills the temporary file, not the chosen path. An error it returns comes back as
  // the Producer stage, whose text export_write_error_text hands on unchanged.
  auto written = base::write_file_atomically_at(
      output_path,
      [&](const fs::path& temporary) -> std::expected<void, std::string> {
        // Only an mp3 export sets the flag in this record; the fraction is the same for both
        // formats.
        report(progress,
               StageRecord{WorkerStage::Encode, format == ExportAudioFormat::Mp3, std::nullopt},
               0.86f);
        if (format == ExportAudioFormat::Mp3) {
          if (auto encoded = encode_mp3(temporary, audio); !encoded) return encoded;
        } else if (auto wav = codec::write_wav_export(temporary, audio); !wav) {
          return std::unexpected(wav.error().message());
        }
        report(progress, WorkerStage::Finalize, 0.96f);
        return {};
      },
      options);
  if (!written) return std::unexpected(export_write_error_text(written.error()));
  return {};
}

}  // namespace

// Runs one export from start to finish on the calling thread. bounced and progress may be null:
// sources are then decoded from disk, and nothing is reported. The returned event describes the
// audio as written, after trimming and speed change.
std::expected<ExportedEvent, std::string> run_export(const PracticeSession& session,
                                                     const ExportRequest& request,
                                                     const fs::path& output_path,
                                                     const BouncedSources* bounced,
                                                     ProgressSink* progress,
                                                     const OfflineInsertOpener& master_insert) {
  report(progress, WorkerStage::Export, std::nullopt);
  // Request values are checked up front so that a bad one fails before any song is decoded.
  // stretch_and_shift checks again because it may use the session's values instead.
  if (request.speedFactor) {
    if (auto ok = validate_speed_factor(*request.speedFactor); !ok)
      return std::unexpected(ok.error());
  }
  if (request.pitchShift) {
    if (auto ok = validate_pitch_shift(*request.pitchShift); !ok)
      return std::unexpected(ok.error());
  }
  auto format = resolve_export_format(output_path, request.format);
  if (!format) return std::unexpected(std::move(format.error()));
  // Comes before assembly, so a refused target costs no decoding and leaves the file there
  // untouched.
  if (auto guarded = guard_source_overwrite(session, output_path); !guarded)
    return std::unexpected(std::move(guarded.error()));

  auto source = assemble_export_source(session, request, bounced, progress);
  if (!source) return std::unexpected(std::move(source.error()));
  const bool has_insert = session.masterInsert.has_value();
  // Volume comes before speed, pitch and insert, so the insert is driven at the level the user
  // set. The result is a new buffer, because the source may be shared with the bounced renders and
  // is const.
  pcm::AudioBuffer audio = apply_master_volume(*source->audio, session.masterVolume, has_insert);
  source->audio.reset();  // drop a decoded song as soon as it has been copied

  if (auto moved = stretch_and_shift(audio, session, request, progress); !moved)
    return std::unexpected(std::move(moved.error()));
  // The insert runs last of the audio stages and hears the stretched and shifted sound.
  if (has_insert) {
    if (auto inserted = run_master_insert(audio, session, progress, master_insert); !inserted)
      return std::unexpected(std::move(inserted.error()));
  }
  if (auto written = write_export(output_path, *format, audio, progress); !written)
    return std::unexpected(std::move(written.error()));

  ExportedEvent exported;
  if (progress != nullptr) exported.ticket = progress->ticket();
  exported.path = output_path.string();
  exported.format = *format == ExportAudioFormat::Mp3 ? "mp3" : "wav";
  // Measured on the processed buffer, so a 60 second song exported at double speed reports about
  // 30000 ms.
  exported.durationMs = export_duration_ms(audio);
  exported.sourceCount = source->sourceCount;
  return exported;
}

std::expected<ExportedEvent, std::string> export_mix_blocking(
    const PracticeSession& session, const ExportRequest& request, const fs::path& output_path,
    const OfflineInsertOpener& master_insert) {
  return run_export(session, request, output_path, nullptr, nullptr, master_insert);
}

// The returned handler owns the opener and reuses it for each job it is called with.
ExportJobHandler make_export_job_handler(OfflineInsertOpener master_insert) {
  return [opener = std::move(master_insert)](
             const ExportJob& job,
             ProgressSink& progress) -> std::expected<ExportedEvent, std::string> {
    // Static, so that the reference below stays valid and a job without a request needs no copy.
    // The defaults are const and shared between calls.
    static const ExportRequest kDefaults;
    const ExportRequest& request = job.request ? *job.request : kDefaults;
    return run_export(job.session, request, job.output_path, job.bounced.get(), &progress, opener);
  };
}

}  // namespace tamblin
