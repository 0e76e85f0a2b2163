// The piano model and the piano passage classifier on the real ONNX Runtime
// with the generated stand-ins embedded in this binary. The piano stand-in's
// only key is MIDI 60: frame t of every output is the mean |x| of the
// segment's samples 160t .. 160t + 159, times 1 (onsets), 0.5 (offsets), 2
// (activity) and 0.25 (velocity). The classifier's piano score of hop r is the
// mean |x| of that hop, every competitor 0.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "base/sha256.h"
#include "onnx/packed_model.h"
#include "pitch/transcription/basic_pitch_transcriber.h"
#include "pitch/transcription/piano.h"
#include "pitch_test/fixtures.h"
#include "testing/temp_dir.h"

std::span<const std::byte> pitch_piano_stand_in() noexcept;
std::span<const std::byte> pitch_piano_1000_frames() noexcept;
std::span<const std::byte> pitch_piano_slow() noexcept;
std::span<const std::byte> pitch_sound_class_stand_in() noexcept;

namespace pitch {
namespace {

namespace fs = std::filesystem;

StoredModel packed(std::span<const std::byte> bytes) {
  return {bytes, true, {1u << 24, std::nullopt}};
}

// A signal whose frame energy (mean |x| of 160 samples) is `level(frame)`.
std::vector<float> levels(std::size_t samples, const std::function<float(std::size_t)>& level) {
  std::vector<float> x(samples);
  // The sign flips on every sample, so the signal averages to zero while its mean |x| is exactly
  // the level. Samples 160 to 319 belong to frame 1.
  for (std::size_t i = 0; i < samples; ++i) x[i] = (i % 2 ? -1.0f : 1.0f) * level(i / 160);
  return x;
}

// An onset at `onset` (level 0.9), sounding at 0.3 until `end` (exclusive).
std::function<float(std::size_t)> note(std::size_t onset, std::size_t end) {
  // Captured by value, because the returned function outlives the two parameters.
  return [=](std::size_t f) { return f == onset ? 0.9f : (f > onset && f < end ? 0.3f : 0.0f); };
}

class PianoModel : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes googletest skip the test body, so no test goes on with an
    // unbound or unmeasured runtime.
    ASSERT_NE(pitch_test::bind_real_runtime(), nullptr);
    auto measured = onnx::RuntimeIdentity::measure(pitch_test::real_runtime_path());
    ASSERT_TRUE(measured);
    runtime = *measured;
  }
  std::expected<std::vector<TranscribedNote>, TranscriptionError> transcribe(
      std::vector<float> x, std::vector<float>* progress = nullptr, float threshold = 0.5f,
      StoredModel model = packed(pitch_piano_stand_in())) {
    return PianoTranscriber::transcribe(
        pitch_test::mono(std::move(x), kPianoRate), runtime, threshold, pcm::CancelToken(),
        [&](float p) {
          // Callers that pass no vector simply drop the events.
          if (progress) progress->push_back(p);
        },
        model, 4);
  }
  onnx::RuntimeIdentity runtime;
};

TEST_F(PianoModel, SegmentsTileTheRecording) {
  struct Case {
    const char* what;
    // onset and end count frames of 160 samples, 10 ms each at 16 kHz, and end is exclusive. An
    // end of 2000 lies past the audio in both cases that use it, so the note is still sounding
    // when the recording stops.
    std::size_t samples, onset, end;
    std::uint64_t start_ms, end_ms;
    // One event per segment, as the share of frames finished. 160001 samples make 1001 frames, of
    // which the first segment settles 750, so the note over frames 745 to 759 crosses from one
    // segment's part into the other's.
    std::vector<float> progress;
  } cases[] = {
      // The onset leans 2 ms late: (0.3 - 0) / (2 x 0.9) of a frame.
      {"one full segment, flushed at 10 s", 160000, 990, 2000, 9902, 10000, {1.0f}},
      {"two segments: a note across their seam",
       160001,
       745,
       760,
       7452,
       7600,
       {750.0f / 1001, 1.0f}},
      {"3 s, one padded segment", 48000, 290, 2000, 2902, 3000, {1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> progress;
    // Only the 0.9 frame passes the onset threshold of 0.5. The 0.3 frames after it give an onset
    // of 0.3 but an activity of 2 x 0.3 = 0.6, so the note sounds on without a second attack.
    auto notes = transcribe(levels(c.samples, note(c.onset, c.end)), &progress);
    ASSERT_TRUE(notes) << notes.error();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0].pitch, 60);
    EXPECT_EQ((*notes)[0].start_ms, c.start_ms);
    // A note still sounding is closed at the length of the recording, not of the padded segment:
    // 48000 samples end it at 3000 ms, not at 10 s.
    EXPECT_EQ((*notes)[0].end_ms, c.end_ms);
    EXPECT_EQ((*notes)[0].velocity, 29);  // round(0.9 x 0.25 x 128)
    EXPECT_EQ(progress, c.progress);
  }
}

TEST_F(PianoModel, ThresholdsEmptyAudioShapesAndCancel) {
  for (float bad : {std::nanf(""), 1.1f, -0.1f, INFINITY}) {
    auto r = transcribe(levels(1000, note(2, 5)), nullptr, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "analysis failed: invalid piano onset threshold");
  }
  // The threshold is checked before the audio: a buffer without a rate fails it first.
  auto first =
      PianoTranscriber::transcribe(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.1f}, 0), runtime,
                                   2.0f, pcm::CancelToken(), {}, StoredModel{}, 4);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, TranscriptionError::Kind::Analysis);
  // The same buffer with a valid threshold gets as far as the resampler. The empty model is not
  // what is reported, so the rate is looked at first.
  auto rate = PianoTranscriber::transcribe(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.1f}, 0),
                                           runtime, 0.5f, pcm::CancelToken(), {}, StoredModel{}, 4);
  ASSERT_FALSE(rate);
  EXPECT_EQ(rate.error().kind, TranscriptionError::Kind::Resample);
  // Both ends belong to the allowed range.
  for (float edge : {0.0f, 1.0f}) EXPECT_TRUE(transcribe(levels(1000, note(2, 5)), nullptr, edge));

  // Nothing is bound or unpacked for empty audio: an unusable runtime and no model pass.
  auto empty =
      PianoTranscriber::transcribe(pitch_test::mono({}, kPianoRate), onnx::RuntimeIdentity{}, 0.5f,
                                   pcm::CancelToken(), {}, StoredModel{}, 4);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());

  // The output shape can only be checked after the model has run, so this is an analysis error,
  // while the absent model below is a backend error.
  auto shape =
      transcribe(levels(1000, note(2, 5)), nullptr, 0.5f, packed(pitch_piano_1000_frames()));
  ASSERT_FALSE(shape);
  EXPECT_EQ(error_text(shape.error()),
            "analysis failed: invalid piano output reg_onset_output shape [1, 1000, 88]");

  auto none = transcribe(levels(1000, note(2, 5)), nullptr, 0.5f, StoredModel{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, TranscriptionError::Kind::Backend);

  // Two segments of the slow model, cancelled on the event that the first is done: the
  // second never runs.
  pcm::CancelToken cancel;
  std::vector<float> progress;
  auto slow = PianoTranscriber::transcribe(
      pitch_test::mono(levels(kPianoSegment + 1, note(2, 5)), kPianoRate), runtime, 0.5f, cancel,
      [&](float done) {
        progress.push_back(done);
        cancel.cancel();
      },
      packed(pitch_piano_slow()), 4);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), TranscriptionError::cancelled());
  // An uncancelled run of this length reports twice, as the two-segment case above shows.
  EXPECT_EQ(progress.size(), 1u);
  // The count is held between 1 and 4: 0 is raised to 1, 2 is kept and 16 is cut to 4.
  EXPECT_EQ(piano_threads(0), 1);
  EXPECT_EQ(piano_threads(2), 2);
  EXPECT_EQ(piano_threads(16), 4);
}

TEST(PianoPassages, SmoothingAndScores) {
  using Marks = std::vector<std::uint8_t>;
  // The pairs fit a strict majority over up to five marks centred on each hop, with fewer at the
  // ends. In the first, hop 2 sees 1, 1, 0, 0, 1 and turns on; in the second, hop 3 sees 1, 1, 0,
  // 0, 0 and stays off. A tie, as in {1, 0}, gives 0.
  const std::pair<Marks, Marks> cases[] = {
      {{1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}},
      {{1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}},
      {{0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
      {{1, 0}, {0, 0}},
      {{1, 1}, {1, 1}},
      {{1}, {1}},
      {{}, {}},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(smooth_passage_marks(raw), want);
  EXPECT_FALSE(any_flag_set(Marks{0, 0}));
  EXPECT_TRUE(any_flag_set(Marks{0, 1}));

  // The steps build on one another: the not-a-number at 196 and the 0.9 at 147 are still in the
  // row for the last check.
  std::vector<float> row(521, 0.0f);
  // 0.4 is 0.1 times a power of two, so 4 x 0.1f equals 0.4f exactly and the first check tests a
  // true tie, not rounding.
  row[148] = 0.4f;
  row[30] = 0.1f;
  EXPECT_FALSE(piano_dominates(row));  // 4 x 0.1 is not below 0.4
  row[30] = 0.099f;
  EXPECT_TRUE(piano_dominates(row));
  row[196] = std::nanf("");
  EXPECT_TRUE(piano_dominates(row));  // not a number: ignored
  row[147] = 0.9f;                    // no competitor column
  EXPECT_TRUE(piano_dominates(row));
  row[148] = 0.099f;
  row[30] = 0.0f;
  EXPECT_FALSE(piano_dominates(row));  // below 0.1
}

// Derives from PianoModel only to reuse its runtime setup; googletest does not run the base
// fixture's tests again for it.
class PianoPassageRun : public PianoModel {
 protected:
  std::expected<std::vector<std::uint8_t>, TranscriptionError> detect(std::vector<float> x) {
    return PianoPassageDetector::detect(pitch_test::mono(std::move(x), kPianoRate), runtime,
                                        pcm::CancelToken(),
                                        {pitch_sound_class_stand_in(), false, {}});
  }
};

TEST_F(PianoPassageRun, OneMarkPerHopInChunksOfSixteen) {
  // One sample in a hop of 7680 averages to 0.5 / 7680, about 0.00007, far below the floor of 0.1,
  // so the hop is not marked.
  auto one = detect({0.5f});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(*one, std::vector<std::uint8_t>{0});
  // 122881 is 16 x 7680 + 1, so a 17th hop with a single sample falls into a second chunk. Its own
  // score is too low, but smoothing sees 1, 1, 0 at the end and marks it.
  auto chunks = detect(std::vector<float>(122881, 0.5f));
  ASSERT_TRUE(chunks) << chunks.error();
  EXPECT_EQ(*chunks, std::vector<std::uint8_t>(17, 1));
  // Quiet from hop 8 on: the marks follow the level.
  std::vector<float> x(7680 * 20, 0.5f);
  // 0.01 is below the floor of 0.1. Smoothing does not move the edge: hop 7 sees three marks of
  // five and hop 8 only two.
  std::fill(x.begin() + 7680 * 8, x.end(), 0.01f);
  auto half = detect(x);
  ASSERT_TRUE(half);
  std::vector<std::uint8_t> want(20, 0);
  std::fill(want.begin(), want.begin() + 8, 1);
  EXPECT_EQ(*half, want);

  auto empty = PianoPassageDetector::detect(
      pitch_test::mono({}, kPianoRate), onnx::RuntimeIdentity{}, pcm::CancelToken(), StoredModel{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  pcm::CancelToken cancel;
  cancel.cancel();
  auto cancelled = PianoPassageDetector::detect(pitch_test::mono({0.5f}, kPianoRate), runtime,
                                                cancel, {pitch_sound_class_stand_in(), false, {}});
  ASSERT_FALSE(cancelled);
  // Cancelling has its own text, without the "analysis failed" prefix of the other errors.
  EXPECT_EQ(error_text(cancelled.error()), "operation cancelled");
}

TEST_F(PianoModel, NoteModelForTheKeyboard) {
  const fs::path model = pitch_test::model_path("basic_pitch_stand_in.onnx");
  const auto bytes = [&] {
    std::ifstream in(model, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  }();
  // Size and digest are taken from the file itself, so the unchanged model must open, and the
  // altered copies below are measured against the same pair.
  const ModelFileIdentity trusted{
      bytes.size(), base::lower_hex(onnx::sha256_digest(std::as_bytes(std::span(bytes))))};
  auto session = BasicPitchTranscriber::open(model, runtime, trusted, 4);
  ASSERT_TRUE(session) << session.error();
  // 100 samples at 22050 Hz are under 5 ms; such short audio gives an empty list of notes, not an
  // error.
  auto tiny = BasicPitchTranscriber::run(
      *session, pitch_test::mono(std::vector<float>(100, 0.1f), 22050), pcm::CancelToken(), {});
  ASSERT_TRUE(tiny);
  EXPECT_TRUE(tiny->notes.empty());

  const fs::path short_model = pitch_test::model_path("basic_pitch_30_frames.onnx");
  std::ifstream in(short_model, std::ios::binary);
  const std::vector<char> short_bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  // The identity is made from this file's own bytes, so opening succeeds and the wrong shape shows
  // up only in run.
  auto thirty = BasicPitchTranscriber::open(
      short_model, runtime,
      {short_bytes.size(),
       base::lower_hex(onnx::sha256_digest(std::as_bytes(std::span(short_bytes))))},
      4);
  ASSERT_TRUE(thirty);
  auto failed = BasicPitchTranscriber::run(
      *thirty, pitch_test::mono(std::vector<float>(1000, 0.1f), 22050), pcm::CancelToken(), {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(
      error_text(failed.error()),
      "analysis failed: Basic Pitch output StatefulPartitionedCall:1 shape is not a note matrix");

  testing_support::TempDir dir;
  std::vector<char> changed = bytes;
  // Flipping one bit keeps the size, so only the digest can tell the files apart.
  changed[changed.size() / 3] ^= 1;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before open reads it.
  std::ofstream(dir / "model.onnx", std::ios::binary)
      .write(changed.data(), static_cast<std::streamsize>(changed.size()));
  auto digest = BasicPitchTranscriber::open(dir / "model.onnx", runtime, trusted, 4);
  ASSERT_FALSE(digest);
  EXPECT_EQ(error_text(digest.error()),
            "backend unavailable: model SHA-256 mismatch: " + (dir / "model.onnx").string());
  // Now both size and digest are wrong, and the size mismatch is the one reported, so the size is
  // compared first.
  changed.push_back(0);
  std::ofstream(dir / "long.onnx", std::ios::binary)
      .write(changed.data(), static_cast<std::streamsize>(changed.size()));
  auto size = BasicPitchTranscriber::open(dir / "long.onnx", runtime, trusted, 4);
  ASSERT_FALSE(size);
  EXPECT_EQ(error_text(size.error()),
            "backend unavailable: model size mismatch: " + (dir / "long.onnx").string());

  pcm::CancelToken cancel;
  cancel.cancel();
  // The output is empty as well, yet the cancelled token decides the result.
  auto cancelled = BasicPitchTranscriber::decode(BasicPitchOutput{}, {}, &cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), TranscriptionError::cancelled());
}

}  // namespace
}  // namespace pitch
