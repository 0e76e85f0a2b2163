/*
 * Runs the steps that turn captured MIDI, captured audio or an audio file into fingered notes. The
 * refusal tests pin where a step stops, by its exact error text: unusable input first, then the
 * model lookup. The success tests send a short line made with sox through small ONNX models, so
 * the sox command must be installed. Tests whose outcome depends on the lookup isolate it from the
 * machine before they resolve anything.
 */
#include "grumbolt/service/transcribe/job_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "onnx/runtime_identity.h"
#include "scoped_env.h"
#include "testing/commands.h"
#include "testing/private_home.h"
#include "testing/sparse_wav.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

// Passed by tests that end at or before the model lookup. It is filled in because an empty
// identity makes a model count as not available even when its file exists.
const pitch::ModelFileIdentity kUntrusted{4, std::string(64, 'a')};

// Measures the model file on disk, so the test models can be rebuilt without editing a digest
// here. ASSERT cannot be used in a function that returns a value; a failed hash is therefore
// recorded and an empty digest returned.
pitch::ModelFileIdentity identity_of(const fs::path& path) {
  auto digest = onnx::hash_file_sha256(path);
  EXPECT_TRUE(digest) << path;
  return {fs::file_size(path), digest ? *digest : std::string()};
}

vst3::CapturedNote captured(std::uint64_t start_ms, std::uint64_t duration_ms, std::uint8_t pitch,
                            std::uint8_t velocity = 100) {
  vst3::CapturedNote n;
  n.start_ms = start_ms;
  n.duration_ms = duration_ms;
  n.pitch = pitch;
  n.velocity = velocity;
  return n;
}

// Three sine notes A1, D2, E1 of 400 ms each, made by sox, with 400 ms of
// silence around each: the stand-in's 8192-sample filters reach that far. The
// line is quiet (-30 dB) because the stand-in's onset grid is a clipped rise
// that a loud note saturates across neighbouring keys.
fs::path sox_line(const fs::path& dir) {
  // These are the frequencies of MIDI pitches 33, 38 and 28, in the order the transcription test
  // expects them back.
  const double hz[] = {55.0, 73.4162, 41.2034};
  const fs::path rest = dir / "rest.wav";
  testing_support::checked_output("sox -n -r 22050 -c 1 -b 16 " +
                                  testing_support::shell_quoted(rest) + " trim 0 0.4");
  // The command line grows to rest, part0, rest, part1, rest, part2, rest, which sox joins end to
  // end: 7 pieces of 0.4 s make 2.8 s.
  std::string parts = testing_support::shell_quoted(rest) + " ";
  for (int i = 0; i < 3; ++i) {
    const fs::path part = dir / ("part" + std::to_string(i) + ".wav");
    testing_support::checked_output("sox -n -r 22050 -c 1 -b 16 " +
                                    testing_support::shell_quoted(part) + " synth 0.4 sine " +
                                    std::to_string(hz[i]) + " vol 0.03");
    parts += testing_support::shell_quoted(part) + " " + testing_support::shell_quoted(rest) + " ";
  }
  // The space in the name puts the shell quoting to use, and the stem becomes the title that a
  // later test expects.
  const fs::path line = dir / "bass line.wav";
  testing_support::checked_output("sox " + parts + testing_support::shell_quoted(line));
  return line;
}

TEST(JobSteps, TempoAndTitle) {
  struct Tempo {
    double in;
    float out;
  };
  // A tempo that is not finite becomes 120, while a finite one is clamped to 40..240: 20 gives 40,
  // 300 gives 240 and 97.5 passes unchanged.
  for (const Tempo& t : {Tempo{std::numeric_limits<double>::quiet_NaN(), 120.0f},
                         Tempo{std::numeric_limits<double>::infinity(), 120.0f}, Tempo{20.0, 40.0f},
                         Tempo{300.0, 240.0f}, Tempo{97.5, 97.5f}})
    EXPECT_EQ(session_tempo(t.in), t.out) << t.in;
  struct Title {
    const char* path;
    const char* title;
  };
  // Only the last extension is cut off. For std::filesystem the stem of ".wav" is ".wav" itself,
  // so that name needs its own route to the fallback title, as does a name that is not valid
  // UTF-8.
  for (const Title& t :
       {Title{"/x/.wav", "Imported Bass Stem"}, Title{"/x/riff.wav", "riff"},
        Title{"/x/my take.final.flac", "my take.final"}, Title{"/x/noext", "noext"},
        Title{"/x/\xff\xfe.wav", "Imported Bass Stem"}})
    EXPECT_EQ(imported_title(t.path), t.title) << t.path;
}

TEST(JobSteps, CapturedMidiBecomesFingeredNotes) {
  vst3::CapturedMidi take;
  take.tempo = 20.0;
  // The notes arrive out of order and come back sorted by start, so the 10 ms note at 500 is
  // expected at index 1. Its velocity of 0 is raised to 1. Pitch 200 is beyond any string, yet the
  // note is kept: three go in and three come out.
  take.notes = {captured(500, 10, 40, 0), captured(0, 300, 200, 90), captured(1000, 250, 28)};
  auto result = convert_captured_midi(take, Tuning::Standard4);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->tempo, 40.0f);
  ASSERT_EQ(result->notes.size(), 3u);
  const EditorNote& short_note = result->notes[1];
  EXPECT_EQ(short_note.startMs, 500u);
  EXPECT_EQ(short_note.endMs, 540u);  // 10 ms captured, 40 ms kept
  EXPECT_EQ(short_note.velocity, 1);
  EXPECT_EQ(result->notes[0].startMs, 0u);
  EXPECT_EQ(result->notes[2].pitch, 28);

  // An empty take is an error with its own text, not a result without notes.
  auto none = convert_captured_midi(vst3::CapturedMidi{}, Tuning::Standard4);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "No MIDI bass notes were captured.");
}

TEST(JobSteps, InputsThatCannotBeTranscribed) {
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  const std::string nothing =
      "No audio was captured. Play bass audio through the track while Capture is active.";
  vst3::CapturedAudio empty;
  vst3::CapturedAudio rate_zero;
  rate_zero.samples.assign(1000, 0.5f);
  rate_zero.sample_rate = 0;
  // Samples with a rate of 0 have no duration, so they are treated like an empty take. The model
  // lookup is not isolated in this test, so this check has to answer first; on a machine without a
  // model the lookup's text would appear instead.
  for (const auto* take : {&empty, &rate_zero}) {
    auto r = transcribe_captured_audio(*take, Tuning::Standard4, pcm::CancelToken(), progress);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), nothing);
  }

  testing_support::TempDir dir;
  const fs::path missing = dir / "gone.wav";
  auto undecodable =
      transcribe_audio_file(missing, Tuning::Standard4, 120.0, pcm::CancelToken(), progress);
  ASSERT_FALSE(undecodable.has_value());
  // Only the prefix is compared, because the rest of the sentence is the decoder's own reason.
  EXPECT_TRUE(undecodable.error().starts_with("Failed to decode '" + missing.string() + "': "))
      << undecodable.error();
}

// Hostile files are refused by what their headers state, before a sample is
// decoded or a model looked for (the files are sparse: their data is a hole).
TEST(JobSteps, AudioFilesBeyondTheFileLimitsAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint64_t frames;
    const char* refusal;
  };
  // The numbers in the texts follow from the headers. 1801 s * 44100 = 79424100 frames against
  // 1800 s * 44100 = 79380000; at 4 bytes a frame that file stays under the byte limit, so the
  // duration check is the one that answers. The 4 GiB case is (2^30 + 1) * 4 bytes plus a 44-byte
  // header = 4294967344.
  const Case cases[] = {
      {"200 KB at 8 Hz", 1, 8, 100'000,
       "invalid input: decoded sample rate 8 Hz is outside 8000..=384000 Hz"},
      {"7999 Hz", 1, 7999, 7999,
       "invalid input: decoded sample rate 7999 Hz is outside 8000..=384000 Hz"},
      {"384001 Hz", 1, 384'001, 1000,
       "invalid input: decoded sample rate 384001 Hz is outside 8000..=384000 Hz"},
      {"a second over half an hour", 2, 44100, 1801 * 44100,
       "audio decoded duration frame count exceeds its limit (79424100 > 79380000)"},
      {"a header claiming 4 GiB", 2, 44100, (std::uint64_t{1} << 30) + 1,
       "audio encoded byte count exceeds its limit (4294967344 > 805306368)"},
      {"nine channels", 9, 44100, 1000, "audio decoded channel count exceeds its limit (9 > 8)"},
  };
  testing_support::TempDir dir;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / "bass.wav";
    testing_support::write_sparse_wav(path, c.channels, c.rate, c.frames);
    auto r = transcribe_audio_file(path, Tuning::Standard4, 120.0, pcm::CancelToken(), progress,
                                   {kUntrusted, kUntrusted});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Failed to decode '" + path.string() + "': " + c.refusal);
  }

  // At the limits the file decodes, and the step goes on to look for its model.
  test::ScopedEnv env;
  // The edge files pass the limits and do reach the lookup, so a model installed on the machine
  // would change the outcome. Isolation also has to come before the next lines, since error() may
  // only be read from a lookup that failed.
  test::isolate_model_lookup(env, dir.path());
  const TrustedModels trusted{kUntrusted, kUntrusted};
  const std::string no_model = resolve_transcription_models(trusted).error();
  // Both rate limits and the channel limit are inclusive. Reaching the lookup's error is the proof
  // that decoding was accepted.
  const Case edges[] = {{"8000 Hz", 1, 8000, 8000, nullptr},
                        {"384000 Hz", 2, 384'000, 1000, nullptr},
                        {"eight channels", 8, 44100, 1000, nullptr}};
  for (const Case& c : edges) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / "edge.wav";
    testing_support::write_sparse_wav(path, c.channels, c.rate, c.frames);
    auto r = transcribe_audio_file(path, Tuning::Standard4, 120.0, pcm::CancelToken(), progress,
                                   trusted);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), no_model);
  }
}

// With no model installed both audio steps end with the lookup's text; a MIDI
// take needs no model.
TEST(JobSteps, WithoutAModelAudioFailsAndMidiStillWorks) {
  testing_support::TempDir dir;
  test::ScopedEnv env;
  test::isolate_model_lookup(env, dir.path());
  const TrustedModels trusted{kUntrusted, kUntrusted};
  const std::string text = resolve_transcription_models(trusted).error();
  // Pins what the lookup says before that text is used as the expected value below; otherwise two
  // equal but unrelated errors would pass.
  ASSERT_TRUE(text.starts_with("Basic Pitch ONNX model missing: ")) << text;

  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  vst3::CapturedAudio take;
  // One second of a constant level: enough to get past the check for an empty take, so the model
  // lookup is what fails.
  take.samples.assign(22050, 0.25f);
  take.sample_rate = 22050;
  auto captured_audio =
      transcribe_captured_audio(take, Tuning::Standard4, pcm::CancelToken(), progress, trusted);
  ASSERT_FALSE(captured_audio.has_value());
  EXPECT_EQ(captured_audio.error(), text);
  // This has to be a real, decodable file, since a decoding error would come before the lookup.
  auto file = transcribe_audio_file(sox_line(dir.path()), Tuning::Standard4, 120.0,
                                    pcm::CancelToken(), progress, trusted);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), text);

  vst3::CapturedMidi midi;
  midi.notes = {captured(0, 400, 33)};
  EXPECT_TRUE(convert_captured_midi(midi, Tuning::Standard4).has_value());
}

// The pitch-following stand-ins carry a sox-made line through the whole road
// on both paths: wiring, not transcription quality.
TEST(JobSteps, SoxLineThroughTheStandInsOnBothPaths) {
  const fs::path models(GRUMBOLT_PITCH_MODELS_DIR);
  const fs::path basic_pitch = models / "basic_pitch_pitched.onnx";
  const fs::path crepe = models / "crepe_pitched.onnx";
  testing_support::TempDir dir;
  const fs::path line = sox_line(dir.path());
  const TrustedModels trusted{identity_of(basic_pitch), identity_of(crepe)};
  // Each round builds its own environment: isolation first, then the variables naming the test
  // models. The first round leaves the CREPE variable unset, and the check on resolved->crepe
  // confirms that the intended path is really taken.
  for (const bool with_crepe : {false, true}) {
    SCOPED_TRACE(with_crepe ? "CREPE path" : "energy-gate path");
    test::ScopedEnv env;
    test::isolate_model_lookup(env, dir.path());
    env.set("GRUMBOLT_BASIC_PITCH_ONNX", basic_pitch.string());
    if (with_crepe) env.set("ORVATH_SOFTWARE_CREPE_ONNX", crepe.string());
    auto resolved = resolve_transcription_models(trusted);
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    ASSERT_EQ(resolved->crepe.has_value(), with_crepe);

    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    // The NaN tempo must come out as 120, which shows that the step cleans the tempo it is given.
    auto result = transcribe_audio_file(line, Tuning::Standard4, std::nan(""), pcm::CancelToken(),
                                        progress, trusted);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->title, "bass line");
    EXPECT_EQ(result->tempo, 120.0f);
    std::vector<std::int32_t> pitches;
    for (const EditorNote& n : result->notes) pitches.push_back(n.pitch);
    // All three pitches lie within 28..67, so fingering leaves them alone and the list shows what
    // was transcribed. An extra, missing or reordered note fails the comparison.
    EXPECT_EQ(pitches, (std::vector<std::int32_t>{33, 38, 28}));
    const auto snapshot = progress.snapshot();
    // The step's own last report is stage 3 at 0.92; it returns a result without reporting 1.
    EXPECT_EQ(snapshot.stage, 3);
    EXPECT_NEAR(snapshot.fraction, 0.92f, 1e-3f);
  }
}

// On a user's machine a transcription on the real runtime, with the CREPE pass,
// leaves nothing in the home folder: no device id or usage record of the
// runtime, nothing of the product's own.
TEST(JobSteps, ATranscriptionWritesNothingAtHome) {
  testing_support::expect_nothing_written_at_home([](const fs::path&) {
    const fs::path models(GRUMBOLT_PITCH_MODELS_DIR);
    const fs::path basic_pitch = models / "basic_pitch_pitched.onnx";
    const fs::path crepe = models / "crepe_pitched.onnx";
    ::setenv("GRUMBOLT_BASIC_PITCH_ONNX", basic_pitch.c_str(), 1);
    ::setenv("ORVATH_SOFTWARE_CREPE_ONNX", crepe.c_str(), 1);
    testing_support::TempDir dir;
    std::atomic<std::uint64_t> changes{0};
    vst3::JobProgress progress(changes);
    auto result =
        transcribe_audio_file(sox_line(dir.path()), Tuning::Standard4, 120.0, pcm::CancelToken(),
                              progress, {identity_of(basic_pitch), identity_of(crepe)});
    // A failed ASSERT leaves only this lambda, not the test body around it. The success and the
    // note count matter here: an untouched home folder proves nothing unless the transcription ran
    // to its end.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->notes.size(), 3u);
  });
}

}  // namespace
}  // namespace grumbolt
