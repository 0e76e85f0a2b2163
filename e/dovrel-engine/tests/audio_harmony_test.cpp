// Chords and key from a mix: the key of feature frames, the chord model's
// chunks on the stand-in models, and the chord spans placed on the project.

#include "dovrel/service/audio_harmony.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

#include "dovrel/infra/resource_locator.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = 22050;

// Adds one sine per frequency, each with peak `amp`. Four tones at the default level stay within
// 0.6.
std::vector<float> chord_tone(std::initializer_list<float> hz, double seconds, float amp = 0.15f) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.0f);
  for (float f : hz)
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / kRate));
  return x;
}

// The end goes through the project's own clock, so `seconds` holds at the default tempo.
Project project_until(double seconds) {
  Project p("T");
  p.end_tick = p.clock.tick_at_seconds(seconds);
  return p;
}

// Roots count semitones up from C, so the default 9 is A, 0 is C and 7 is G.
tonality::ChordEvent span(float start, float end, harmony::ChordType type, float confidence,
                          harmony::PitchClass root = 9) {
  tonality::ChordEvent e;
  e.start = start;
  e.end = end;
  e.root = root;
  e.chord_type = type;
  e.confidence = confidence;
  return e;
}

TEST(ChordsOnClock, SpansAreCutJoinedAndDropped) {
  const Project p = project_until(4.0);
  // The two A minor spans touch and become one, with the lower confidence 0.6. The NoChord span
  // leaves a gap. The C span is cut from 5.0 s to the project's end at 4.0 and its confidence is
  // capped at 1. The G span starts at the end, so nothing of it is left.
  const std::vector<tonality::ChordEvent> events = {
      span(0.0f, 1.0f, harmony::ChordType::Minor, 0.9f),
      span(1.0f, 2.0f, harmony::ChordType::Minor, 0.6f),
      span(2.0f, 2.5f, harmony::ChordType::NoChord, 0.9f),
      span(2.5f, 5.0f, harmony::ChordType::Major, 1.4f, 0),
      span(4.0f, 6.0f, harmony::ChordType::Major, 0.9f, 7),
  };
  const auto chords = chords_on_clock(events, p);
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0], (Chord{0, p.clock.tick_at_seconds(2.0), "Am", 0.6f}));
  EXPECT_EQ(chords[1].label, "C");
  EXPECT_EQ(chords[1].end, p.end_tick);
  EXPECT_EQ(chords[1].confidence, 1.0f);
}

TEST(ChordModelFolder, BothFilesEachPlainOrPacked) {
  testing_support::TempDir dir;
  // The files hold one character, so the lookup tested here has to go by names and not by content.
  auto touch = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  };
  touch(dir / "a/btc-170-cqt.onnx");
  // One file of the pair isn't enough.
  EXPECT_EQ(chord_model_in_folder(dir / "a"), std::nullopt);
  touch(dir / "b/btc-170-log-cqt.onnx.opak");
  touch(dir / "b/btc-170-cqt.onnx");
  // The packed and the plain form may be mixed, and the path returned is the log-cqt file in the
  // form found.
  EXPECT_EQ(chord_model_in_folder(dir / "b"), dir / "b/btc-170-log-cqt.onnx.opak");
}

TEST(FrameKey, MinorTriadGivesItsKeyAndWindowsFollowTheDuration) {
  // An A minor triad with a low A beneath it to settle the tonic.
  const auto signal = chord_tone({220.0f, 261.63f, 329.63f, 110.0f}, 6.0);
  const auto frames =
      spectrum::FeatureExtractor(spectrum::FrameSpec{4096, 512, kRate}).extract(signal);
  ASSERT_TRUE(frames);
  const auto key = analyze_frame_key(*frames, 6.0f);
  EXPECT_EQ(key.key.label, "dovrel-mix");
  EXPECT_EQ(key.key.mode, tonality::KeyMode::Minor);
  EXPECT_EQ(key.key.tonic, 9);
  // Windows of 4 s start every 2 s and are cut at the 9 s end, which leaves the last one a single
  // second long.
  const auto windows = tonality::make_key_windows(9.0f, 4.0f);
  EXPECT_EQ(windows, (std::vector<std::pair<float, float>>{
                         {0.0f, 4.0f}, {2.0f, 6.0f}, {4.0f, 8.0f}, {6.0f, 9.0f}, {8.0f, 9.0f}}));
  // A duration shorter than one window gives one window of that duration.
  EXPECT_EQ(tonality::make_key_windows(3.0f, 4.0f),
            (std::vector<std::pair<float, float>>{{0.0f, 3.0f}}));
  // Without frames the result has no segments.
  EXPECT_TRUE(analyze_frame_key({}, 0.0f).segments.empty());
}

TEST(DetectHarmony, WithoutTheChordModelTheSpectraDecide) {
  testing_support::TempDir dir;
  // A C major triad over a low C.
  const auto signal = chord_tone({261.63f, 329.63f, 392.0f, 130.81f}, 4.0);
  pcm::CancelToken cancel;
  // The folder is empty, so no chord model can be found; that is no error, and a chord and a key
  // are still expected.
  auto result = detect_harmony(signal, kRate, project_until(4.0), cancel, ChordModelSource{{dir.path()}});
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(result->chords.empty());
  EXPECT_EQ(result->chords.front().label, "C");
  ASSERT_TRUE(result->key.has_value());

  // An empty signal succeeds with nothing found instead of failing.
  auto empty = detect_harmony({}, kRate, project_until(0.0), cancel, ChordModelSource{{dir.path()}});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->chords.empty());
  EXPECT_FALSE(empty->key.has_value());

  // Set last because the runs above share this token and need it clear.
  cancel.cancel();
  auto cancelled = detect_harmony(signal, kRate, project_until(4.0), cancel, ChordModelSource{{dir.path()}});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Operation cancelled.");
}

// A root holding the stand-in chord models, and their identities.
struct StandInRoot {
  // Owns the copied files and removes them with the object, so a StandInRoot must live as long as
  // its path is in use.
  testing_support::TempDir dir;
  tonality::BtcModelIdentities ids;
  StandInRoot() {
    const fs::path models = DOVREL_CHORD_MODELS_DIR;
    // Lines in the list hold the digest before the name; the map turns that round so that digests
    // can be looked up by file name.
    std::map<std::string, std::string> digests;
    std::ifstream in(models / "btc.sha256");
    std::string digest, name;
    while (in >> digest >> name) digests[name] = digest;
    ids.classifier.sha256 = digests["btc/btc-170-log-cqt.onnx"];
    ids.front_end.sha256 = digests["btc/btc-170-cqt.onnx"];
    // The copies go to models/btc-170 below the root, where find_chord_model is expected to find
    // them.
    fs::create_directories(dir / "models/btc-170");
    for (const char* f : {"btc-170-log-cqt.onnx", "btc-170-cqt.onnx"})
      fs::copy_file(models / "btc" / f, dir / "models/btc-170" / f);
  }
};

TEST(DetectHarmony, ChordModelRunsInTenSecondChunks) {
  StandInRoot root;
  ASSERT_TRUE(find_chord_model({root.dir.path()}));
  auto runtime = locate_onnx_runtime({root.dir.path()});
  ASSERT_TRUE(runtime) << runtime.error();
  auto models = tonality::load_btc_models(*find_chord_model({root.dir.path()}), *runtime, root.ids);
  ASSERT_TRUE(models) << models.error();
  // 25 seconds makes two full chunks of ten seconds and a remainder of five.
  const auto signal = chord_tone({261.63f}, 25.0);
  pcm::CancelToken cancel;
  auto frames = chunked_posteriors(*models, signal, kRate, cancel);
  ASSERT_TRUE(frames) << frames.error();
  // A full chunk gives 108 frames and the five-second remainder 54, so no frames of padding are
  // left over.
  ASSERT_EQ(frames->size(), 108u + 108u + 54u);
  // Frame 216 is the first of the third chunk. Its start of 20 s shows that chunk times are
  // shifted onto the whole recording.
  EXPECT_FLOAT_EQ((*frames)[216].start, 20.0f);
  // The end is shifted by the same 20 s, so the frame is as long as the very first one.
  EXPECT_NEAR((*frames)[216].end, 20.0f + (*frames)[0].end, 1e-5f);
  // The joined chunks have to pass as one posterior, not just one by one.
  EXPECT_TRUE(tonality::validate_posterior(*frames));

  auto whole = detect_harmony(chord_tone({261.63f, 329.63f, 392.0f}, 12.0), kRate,
                              project_until(12.0), cancel, ChordModelSource{{root.dir.path()}, root.ids});
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_FALSE(whole->chords.empty());

  // A pair that is not the pinned one is refused with the loader's text.
  auto refused = detect_harmony(chord_tone({261.63f}, 2.0), kRate, project_until(2.0), cancel,
                                ChordModelSource{{root.dir.path()}, {}});
  // A missing model falls back to the spectra, but a pair that is present with the wrong digest is
  // an error.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("model SHA-256 mismatch"), std::string::npos) << refused.error();

  cancel.cancel();
  // The token is also checked when the chunks are run directly, without detect_harmony around
  // them.
  auto stopped = chunked_posteriors(*models, signal, kRate, cancel);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Operation cancelled.");
}

}  // namespace
}  // namespace dovrel
