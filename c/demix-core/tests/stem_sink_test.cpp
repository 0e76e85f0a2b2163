/*
 * Tests stem writing through its three steps: open one sink per name, write samples while adding
 * up their energy, then finish the sinks to get paths and confidences. Finishing takes the sinks
 * by move, so no test uses them afterwards. The files are read back as bytes to compare the header
 * sizes with what was written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "demix/stem_sink.h"
#include "testing/temp_dir.h"

using namespace demix;

namespace {

const codec::WavSpec kStemFormat{2, 44100, 16, false};

std::vector<unsigned char> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A byte of 128 or more shifted by 24 as an int would reach the sign bit, so the top byte is
// widened to unsigned first.
std::uint32_t le32(const std::vector<unsigned char>& f, std::size_t at) {
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (std::uint32_t{f[at + 3]} << 24);
}

// The caller has to add to sum_of_squares itself, as the confidence is taken from it and not from
// the written samples. Two channels of equal size give 2 * level * level a frame.
void write_frames(StemSink& sink, float level, std::uint64_t frames) {
  for (std::uint64_t i = 0; i < frames; ++i) {
    ASSERT_TRUE(write_stem_sample(sink, level));
    ASSERT_TRUE(write_stem_sample(sink, -level));
    sink.sum_of_squares += 2.0 * level * level;
  }
}

TEST(StemSinks, WriteFilesAndConfidences) {
  testing_support::TempDir dir;
  // The old content must be replaced, not kept or appended to.
  std::ofstream(dir / "drums.wav") << "stale";
  const std::vector<std::string> names = {"drums", "bass", "other", "vocals", "guitar", "piano"};
  auto sinks = open_stem_sinks(dir.path(), names, kStemFormat);
  ASSERT_TRUE(sinks) << sinks.error();
  // 1.5 lies beyond full scale on purpose: it is clipped in the file but counts in full for the
  // confidence.
  const float levels[] = {0.5f, 0.25f, 0.0f, 0.5f, 1.5f, 0.1f};
  constexpr std::uint64_t kFrames = 3000;
  for (std::size_t k = 0; k < sinks->size(); ++k) write_frames((*sinks)[k], levels[k], kFrames);
  auto files = finish_stem_sinks(std::move(*sinks), kFrames, SeparationRequest{});
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 6u);
  EXPECT_EQ((*files)[0].path, dir / "drums.wav");
  EXPECT_EQ((*files)[5].stem.label, SeparatorStem::Label::Piano);
  EXPECT_EQ((*files)[4].confidence, 1.0f);   // loudest
  EXPECT_EQ((*files)[2].confidence, 0.0f);   // silent
  // Confidence is a ratio of root mean squares: the sums 1500 and 13500 give sqrt(1 / 9), a third.
  EXPECT_NEAR(*(*files)[0].confidence, 0.5f / 1.5f, 1e-6);
  for (const auto& f : *files) {
    auto bytes = read_file(f.path);
    ASSERT_EQ(bytes.size(), 44 + 4 * kFrames);
    // The RIFF size leaves out its own first 8 bytes: 12044 - 8 = 12036.
    EXPECT_EQ(le32(bytes, 4), 36 + 4 * kFrames);
    EXPECT_EQ(le32(bytes, 40), 4 * kFrames);
  }
  auto guitar = read_file((*files)[4].path);
  EXPECT_EQ(static_cast<std::int16_t>(guitar[44] | guitar[45] << 8), 32767);
  // Clipping is symmetric, so the negative side stops at -32767 and not at -32768.
  EXPECT_EQ(static_cast<std::int16_t>(guitar[46] | guitar[47] << 8), -32767);
}

TEST(StemSinks, AllSilentGivesZeroConfidence) {
  testing_support::TempDir dir;
  const std::vector<std::string> names = {"a", "b"};
  auto sinks = open_stem_sinks(dir.path(), names, kStemFormat);
  ASSERT_TRUE(sinks);
  // With no frames and no energy a plain ratio would be 0 / 0, so the result must be set to 0.
  auto files = finish_stem_sinks(std::move(*sinks), 0, SeparationRequest{});
  ASSERT_TRUE(files);
  for (const auto& f : *files) EXPECT_EQ(f.confidence, 0.0f);
  EXPECT_EQ(std::filesystem::file_size(dir / "a.wav"), 44u);
}

TEST(StemSinks, CancelledFinishLeavesValidFiles) {
  testing_support::TempDir dir;
  const std::vector<std::string> names = {"drums", "bass"};
  auto sinks = open_stem_sinks(dir.path(), names, kStemFormat);
  ASSERT_TRUE(sinks);
  // Only the second sink gets data, so its header must come out right even though the cancel was
  // there before the first was finished.
  write_frames((*sinks)[1], 0.5f, 10);
  SeparationRequest request;
  request.cancel = pcm::CancelToken();
  request.cancel->cancel();
  auto files = finish_stem_sinks(std::move(*sinks), 10, request);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().kind, SeparationError::Kind::Cancelled);
  auto bass = read_file(dir / "bass.wav");
  ASSERT_EQ(bass.size(), 44u + 40);
  EXPECT_EQ(le32(bass, 40), 40u);
}

TEST(StemSinks, UnwritableFolderIsAnEncodeError) {
  testing_support::TempDir dir;
  const std::vector<std::string> names = {"drums"};
  auto sinks = open_stem_sinks(dir / "missing", names, kStemFormat);
  ASSERT_FALSE(sinks);
  EXPECT_EQ(sinks.error().kind, SeparationError::Kind::Encode);
  EXPECT_EQ(sinks.error().message(), "encode failed: No such file or directory");
}

}  // namespace
