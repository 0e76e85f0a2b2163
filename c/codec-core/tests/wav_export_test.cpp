/*
 * Tests the 16-bit WAV file export and the streaming WavWriter on real files in a temporary
 * directory, reading the bytes back and, for float data, asking sox and ffprobe as well. The
 * export converts with float_to_pcm16, which scales by 32767 and cuts off the fraction, so the
 * expected samples differ from those of a rounding quantiser. WavWriter completes its header when
 * it is destroyed, so the tests close its scope before they read the file.
 */
#include "codec/wav_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "codec/decode.h"
#include "codec/wav_writer.h"
#include "codec_test_support.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

using pcm::AudioBuffer;
using pcm::ChannelLayout;

namespace {

// Valid for the 44-byte header only. The loop condition leaves out an odd last byte instead of
// reading past the end.
std::vector<std::int16_t> data_samples(const std::vector<unsigned char>& file) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 44; i + 1 < file.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(file[i] | (file[i + 1] << 8)));
  return out;
}

// The top byte is widened first, since shifting a value of 128 or more by 24 would not fit a
// signed int.
std::uint32_t le32_at(const std::vector<unsigned char>& f, std::size_t at) {
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (std::uint32_t{f[at + 3]} << 24);
}

TEST(Pcm16, ConversionClampsAndNeverReachesMinimum) {
  struct Case {
    float in;
    std::int16_t out;
  };
  // The product is cut, not rounded: 0.5 * 32767 = 16383.5 gives 16383, and 0.99999 gives 32766.
  // The scale is the same on both sides, so -1 is -32767, and NaN becomes silence.
  const Case cases[] = {{1.0f, 32767},   {-1.0f, -32767},   {0.5f, 16383}, {1.5f, 32767},
                        {-1.5f, -32767}, {0.99999f, 32766}, {NAN, 0},      {-0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(codec::float_to_pcm16(c.in), c.out) << c.in;
}

TEST(WavExport, WritesMonoAndStereo) {
  testing_support::TempDir dir;
  ASSERT_TRUE(codec::write_wav_export(dir / "m.wav",
                                      AudioBuffer(ChannelLayout::mono(), {1, -1, 0.5f}, 44100)));
  auto m = codec_test::read_bytes(dir / "m.wav");
  EXPECT_EQ(data_samples(m), (std::vector<std::int16_t>{32767, -32767, 16383}));
  EXPECT_EQ(le32_at(m, 4), 36u + 6);
  EXPECT_EQ(le32_at(m, 40), 6u);

  // The input is planar, left 0.5 1.0 and right -0.5 -1.0, so the file must alternate between the
  // two.
  ASSERT_TRUE(codec::write_wav_export(
      dir / "s.wav",
      AudioBuffer(ChannelLayout::stereo(), {0.5f, 1.0f, -0.5f, -1.0f}, 48000, true)));
  EXPECT_EQ(data_samples(codec_test::read_bytes(dir / "s.wav")),
            (std::vector<std::int16_t>{16383, -16383, 32767, -32767}));
  auto back = codec::decode_audio_file(dir / "s.wav");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->sample_rate, 48000u);
  EXPECT_EQ(back->frames(), 2u);

  ASSERT_TRUE(
      codec::write_wav_export(dir / "e.wav", AudioBuffer(ChannelLayout::mono(), {}, 44100)));
  EXPECT_EQ(std::filesystem::file_size(dir / "e.wav"), 44u);
  // The highest rate stereo can have: 1073741823 * 4 = 4294967292 bytes per second, just within 32
  // bits.
  EXPECT_TRUE(codec::write_wav_export(dir / "fast.wav",
                                      AudioBuffer(ChannelLayout::stereo(), {}, 1073741823)));

  // Longer than the blocks the samples are converted in: every sample, in order.
  const auto noise = testing_support::noise(2 * 40001, 3, 1.2);
  ASSERT_TRUE(codec::write_wav_export(dir / "long.wav",
                                      AudioBuffer(ChannelLayout::stereo(), noise, 44100)));
  std::vector<std::int16_t> expected;
  for (float v : noise) expected.push_back(codec::float_to_pcm16(v));
  EXPECT_EQ(data_samples(codec_test::read_bytes(dir / "long.wav")), expected);
}

TEST(WavExport, RefusesBadBuffersBeforeCreatingTheFile) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    AudioBuffer buffer;
    std::string message;
  };
  const std::string invalid =
      "invalid input: WAV export needs a valid sample rate, complete channel frames, and "
      "RIFF-bounded length";
  // Three samples cannot form whole stereo frames, and the last rate times two bytes no longer
  // fits in 32 bits.
  const Case cases[] = {
      {"six channels", AudioBuffer(ChannelLayout::multi(6), std::vector<float>(12), 44100),
       "unsupported channel layout: Only mono and stereo are supported for WAV export"},
      {"odd stereo", AudioBuffer(ChannelLayout::stereo(), {0, 0, 0}, 44100), invalid},
      {"no rate", AudioBuffer(ChannelLayout::mono(), {0}, 0), invalid},
      {"byte rate overflow", AudioBuffer(ChannelLayout::mono(), {0}, 4294967295u), invalid},
  };
  for (const auto& c : cases) {
    const auto path = dir / "x.wav";
    auto r = codec::write_wav_export(path, c.buffer);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    // All cases share one path, so a file created by any of them would be noticed here.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }
  // The buffer is valid this time; the missing parent directory makes opening fail, which is
  // reported as an I/O error instead of bad input.
  auto r = codec::write_wav_export(dir / "missing" / "x.wav",
                                   AudioBuffer(ChannelLayout::mono(), {0}, 8000));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, codec::AudioDecodeError::Kind::Io);
}

TEST(WavWriter, DroppedWriterLeavesValidFile) {
  testing_support::TempDir dir;
  {
    auto w = codec::WavWriter::create(dir / "d.wav", codec::WavSpec{2, 44100, 16, false});
    ASSERT_TRUE(w);
    // The writer counts single samples, not frames: 5000 values are 2500 stereo frames and 10000
    // bytes.
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(w->write_i16(static_cast<std::int16_t>(i)));
  }
  auto f = codec_test::read_bytes(dir / "d.wav");
  ASSERT_EQ(f.size(), 44u + 10000);
  EXPECT_EQ(le32_at(f, 4), 36u + 10000);
  EXPECT_EQ(le32_at(f, 40), 10000u);
  EXPECT_EQ(data_samples(f)[4999], 4999);
}

// Float data in the standard non-PCM form (18-byte format chunk with a zero
// extension size, then a fact chunk with the frame count): other programs read it
// without a warning.
TEST(WavWriter, FloatFilesCarryTheExtendedFormatChunkAndAFrameCount) {
  testing_support::TempDir dir;
  const auto path = dir / "f.wav";
  const float samples[] = {0.25f, -0.5f, 1.5f, -1.0f, 0.0f, 0.125f};
  {
    auto w = codec::WavWriter::create(path, codec::WavSpec{2, 48000, 32, true});
    ASSERT_TRUE(w);
    for (float v : samples)
      ASSERT_TRUE(w->write_bytes(reinterpret_cast<const std::uint8_t*>(&v), sizeof v));
  }  // dropped: finalises itself
  const auto f = codec_test::read_bytes(path);
  // The 58 bytes are 12 for the RIFF start, 8 + 18 for the format chunk, 8 + 4 for the fact chunk
  // and 8 for the data tag and size.
  ASSERT_EQ(f.size(), 58u + sizeof samples);
  const auto le16_at = [&](std::size_t at) { return f[at] | (f[at + 1] << 8); };
  EXPECT_EQ(std::string(f.begin() + 12, f.begin() + 16), "fmt ");
  EXPECT_EQ(le32_at(f, 16), 18u);
  EXPECT_EQ(le16_at(20), 3);   // IEEE float
  EXPECT_EQ(le16_at(32), 8);   // block align
  EXPECT_EQ(le16_at(34), 32);  // bits
  EXPECT_EQ(le16_at(36), 0);   // no extension
  EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "fact");
  EXPECT_EQ(le32_at(f, 42), 4u);
  // Six values in two channels make three frames; the fact chunk counts frames, not values.
  EXPECT_EQ(le32_at(f, 46), 3u);  // frames
  EXPECT_EQ(std::string(f.begin() + 50, f.begin() + 54), "data");
  EXPECT_EQ(le32_at(f, 54), sizeof samples);
  EXPECT_EQ(le32_at(f, 4), 50u + sizeof samples);

  // Both channels' stderr goes into the capture: no warning may appear.
  const std::string sox = codec_test::capture("sox --i " + codec_test::q(path) + " 2>&1 | cat");
  EXPECT_EQ(sox.find("WARN"), std::string::npos) << sox;
  EXPECT_NE(sox.find("32-bit Floating Point PCM"), std::string::npos) << sox;
  EXPECT_NE(sox.find("= 3 samples"), std::string::npos) << sox;
  // ffprobe prints the fields in its own order, not in the requested one, so the rate comes before
  // the channels in the expected line.
  const std::string probe = codec_test::capture(
      "ffprobe -v warning -show_entries stream=codec_name,channels,sample_rate,duration_ts -of "
      "compact " +
      codec_test::q(path) + " 2>&1 | cat");
  EXPECT_EQ(probe, "stream|codec_name=pcm_f32le|sample_rate=48000|channels=2|duration_ts=3");
}

}  // namespace
