/*
 * Writes short synthetic sine tracks through write_export_file and checks the files from outside,
 * with ffprobe, soxi, cmp and directory listings. Each call gets the progress cell and throttle of
 * an Observed, whose seen list holds the reported progress and whose on_report hook lets a test
 * cancel during a write. The cancel test holds the writer to one rule: a target is either replaced
 * by a complete export or left as it was, with no extra file beside it.
 */
#include "nattle/infra/export_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "infra/worker_checks.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

namespace fs = std::filesystem;
using testing_support::checked_output;
using testing_support::shell_quoted;
using testing_support::TempDir;
using worker_checks::Observed;

SharedTrack sine_track(std::uint64_t frames, std::uint32_t rate, float amplitude = 0.5f) {
  // Samples are interleaved left then right, so n frames need 2n floats. The right channel is the
  // left one inverted.
  std::vector<float> samples(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const float x = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) /
                                         static_cast<float>(rate));
    samples[2 * i] = x;
    samples[2 * i + 1] = -x;
  }
  return TrackAudio::create(rate, std::move(samples)).value();
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  // Directory iteration has no defined order, so the names are sorted before a caller compares
  // them.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportFile, WritesEachFormatThatOutsideToolsRead) {
  struct Case {
    ExportFormat format;
    const char* label;
    const char* codec;
  };
  const Case cases[] = {
      {ExportFormat::Int16, "16-bit", "pcm_s16le"},
      {ExportFormat::Int24, "24-bit", "pcm_s24le"},
      {ExportFormat::Float32, "32-bit float", "pcm_f32le"},
  };
  TempDir dir;
  const auto track = sine_track(10000, 44100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(export_format_label(c.format), c.label);
    Observed o;
    const fs::path target = dir / (std::string(c.codec) + ".wav");
    ASSERT_TRUE(write_export_file(*track, target, c.format, o.cell, o.throttle));
    const std::string probe =
        checked_output("ffprobe -v error -show_streams " + shell_quoted(target));
    EXPECT_NE(probe.find(std::string("codec_name=") + c.codec), std::string::npos) << probe;
    // soxi -s counts samples per channel, so the 20000 interleaved floats read back as 10000. The
    // newline is part of the tool's output.
    EXPECT_EQ(checked_output("soxi -s " + shell_quoted(target)), "10000\n");
    EXPECT_EQ(checked_output("soxi -r " + shell_quoted(target)), "44100\n");
    // Progress starts at 0.88, never exceeds 1 and ends at exactly 1.
    ASSERT_FALSE(o.seen.empty());
    EXPECT_FLOAT_EQ(o.seen.front(), 0.88f);
    for (float p : o.seen) EXPECT_LE(p, 1.0f);
    EXPECT_EQ(o.seen.back(), 1.0f);
    EXPECT_EQ(o.cell.progress(), 1.0f);
  }
  EXPECT_EQ(listing(dir.path()).size(), 3u);  // no temporary left
}

TEST(ExportFile, SameRenderTwiceGivesIdenticalFiles) {
  TempDir dir;
  const auto track = sine_track(20000, 48000);
  for (const char* name : {"a.wav", "b.wav"}) {
    Observed o;
    ASSERT_TRUE(write_export_file(*track, dir / name, ExportFormat::Int24, o.cell, o.throttle));
  }
  // cmp exits with 0 only when both files match in every byte, so a timestamp or unseeded dither
  // in the output could fail here.
  EXPECT_EQ(testing_support::run_shell("cmp " + shell_quoted(dir / "a.wav") + " " +
                                       shell_quoted(dir / "b.wav"))
                .status,
            0);
}

TEST(ExportFile, CancelOrFailureLeavesTheEarlierFileByteForByte) {
  TempDir dir;
  const fs::path target = dir / "mix.wav";
  { std::ofstream(target, std::ios::binary) << "the earlier export"; }
  const auto track = sine_track(30000, 48000);
  struct Case {
    const char* name;
    float cancel_at;  // the progress at which the user cancels
  };
  const Case cases[] = {
      {"mid-write", 0.9f},
      {"after the last frame", 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Observed per case starts without a cancel; reusing one would carry the last case's
    // cancel into the next write.
    Observed o;
    // With cancel_at at 1.0 the flag is set by the final progress report, so the writer has to
    // look at it once more before it replaces the target.
    o.on_report = [&](float p) {
      if (p >= c.cancel_at) o.cell.set_cancel(true);
    };
    auto r = write_export_file(*track, target, ExportFormat::Int16, o.cell, o.throttle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FailureKind::Cancelled);
    EXPECT_EQ(contents(target), "the earlier export");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"mix.wav"});
  }
  // A complete export does replace it.
  Observed o;
  ASSERT_TRUE(write_export_file(*track, target, ExportFormat::Int16, o.cell, o.throttle));
  // 44 header bytes plus 30000 frames of two channels at two bytes each: 44 + 120000 = 120044.
  EXPECT_EQ(fs::file_size(target), 44u + 30000u * 4u);
}

TEST(ExportFile, MissingFolderIsWriteBeforeAnyAudio) {
  TempDir dir;
  Observed o;
  auto r = write_export_file(*sine_track(5000, 48000), dir / "nope" / "mix.wav",
                             ExportFormat::Float32, o.cell, o.throttle);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), FailureKind::Write);
  EXPECT_TRUE(o.seen.empty());  // no frame was reported
  // The writer must not create the missing folder on its way to the failure.
  EXPECT_FALSE(fs::exists(dir / "nope"));
}

}  // namespace
}  // namespace nattle
