/*
 * Tests the decoder through its public entry points, with audio files that are either encoded by
 * command-line tools or built byte by byte in memory. The encoder-based tests make one stereo
 * source file per suite, convert it, decode the result and compare format, length, level or exact
 * bits with a probe or a second decoder. The byte builders feed each other: a header or chunk
 * builder supplies the framing, the test adds samples or damage, and the decoder reads the file
 * back from a temporary directory. The tools must therefore be installed, and files within the
 * shared directory need distinct names unless a test means to replace or reuse one. The last test
 * drives the snapshot source directly, without decoding anything.
 */
#include "codec/decode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "codec/file_snapshot_source.h"
#include "codec_test_support.h"
#include "testing/temp_dir.h"

using codec::AudioDecodeError;
using codec::AudioDecodeLimits;
using codec::decode_audio_file;
using codec::decode_audio_file_with_limits;
using namespace codec_test;

namespace {

// The RMS of one channel of interleaved samples.
double channel_rms(const std::vector<float>& s, std::size_t channels, std::size_t channel) {
  double sum = 0;
  std::size_t n = 0;
  // Starts at the wanted channel and steps one whole frame at a time. The product is taken in
  // double, so many small squares add up without float rounding.
  for (std::size_t i = channel; i < s.size(); i += channels, ++n) sum += double{s[i]} * s[i];
  // With no samples the sum is 0 and the divisor becomes 1, so the result is 0 instead of the NaN
  // of 0 / 0.
  return std::sqrt(sum / std::max<std::size_t>(n, 1));
}

// The directory and the source file are static and shared by every test of the suite. A file that
// one test writes is still there for the next.
class DecodeFormats : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Scaling the channels to 0.5 and 0.125 gives a
  // ratio of 4, which is the 12 dB that the level checks rely on.
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    source_ = dir_->path() / "source.wav";
    // The channels differ in pitch and by 12 dB in level, so that a decoder that
    // swaps or duplicates them is seen.
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + q(source_) +
                    " synth 1 sine 440 sine 660 remix 1v0.5 2v0.125"));
  }
  static void TearDownTestSuite() { delete dir_; }
  // Runs an encoder command whose {out} is `out`; the command as run, or empty
  // when it failed.
  static std::string encode(std::string command, const std::filesystem::path& out) {
    // Only the first {out} is replaced, and 5 is its length. A command without the placeholder
    // makes find return npos, and replace then throws std::out_of_range.
    command.replace(command.find("{out}"), 5, q(out));
    // Success gives an empty string and failure gives the command text, so comparing the result
    // with "" prints the failing command in the test output.
    return run(command) ? std::string() : command;
  }
  static inline testing_support::TempDir* dir_ = nullptr;
  static inline std::filesystem::path source_;
};

// Checks each container against three independent facts: what ffprobe says about the stream, the
// known length of the source, and the known level of each channel.
TEST_F(DecodeFormats, EveryContainerDecodesWithProbedFormatLengthAndLevel) {
  auto reference = decode_audio_file(source_);
  ASSERT_TRUE(reference) << reference.error();
  // One second at 44100 Hz. The frame bounds for every container below are built on this number.
  ASSERT_EQ(reference->frames(), 44100u);
  // Sines of amplitude 0.5 (left) and 0.125 (right) as synthesised.
  const double ref_left = 0.5 / std::sqrt(2.0);
  // A sine of amplitude A has an RMS of A / sqrt(2), so the right channel is expected at about
  // 0.0884 and the left at about 0.3536.
  const double ref_right = 0.125 / std::sqrt(2.0);
  const std::string in = q(source_);

  struct Case {
    const char* name;
    std::string command;    // {out} is replaced by the output path
    long max_extra_frames;  // codec padding allowed (lossy codecs may also trim a little)
  };
  const Case cases[] = {
      {"pcm.wav", "sox " + in + " {out}", 0},
      {"float.wav", "ffmpeg -y -i " + in + " -c:a pcm_f32le {out}", 0},
      {"u8.wav", "sox " + in + " -e unsigned -b 8 {out}", 0},
      {"adpcm.wav", "ffmpeg -y -i " + in + " -c:a adpcm_ms {out}", 2048},
      {"sound.aiff", "sox " + in + " {out}", 0},
      {"sound.aifc", "sox " + in + " -t aifc {out}", 0},
      {"sound.caf", "ffmpeg -y -i " + in + " -f caf {out}", 0},
      {"sound.flac", "flac -s -f -o {out} " + in, 0},
      {"sound.mp3", "lame --quiet " + in + " {out}", 2400},
      {"sound.ogg", "oggenc -Q -o {out} " + in, 2048},
      {"aac.m4a", "ffmpeg -y -i " + in + " -c:a aac {out}", 2048},
      {"alac.m4a", "ffmpeg -y -i " + in + " -c:a alac {out}", 0},
      {"sound.mp4", "ffmpeg -y -i " + in + " -c:a aac {out}", 2048},
      {"vorbis.webm", "ffmpeg -y -i " + in + " -c:a libvorbis {out}", 2048},
      {"flac.mka", "ffmpeg -y -i " + in + " -c:a flac {out}", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir_->path() / c.name;
    ASSERT_EQ(encode(c.command, out), "");
    const std::string probe = capture(
        "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of "
        "csv=p=0 " +
        q(out));
    auto decoded = decode_audio_file(out);
    ASSERT_TRUE(decoded) << decoded.error();
    // ffprobe can end the row with extra commas, so "44100,2," is cut to "44100,2". For empty
    // output npos + 1 wraps to 0, which leaves an empty string that fails the comparison below.
    std::string probed = probe.substr(0, probe.find_last_not_of(',') + 1);  // side-data columns
    EXPECT_EQ(probed,
              std::to_string(decoded->sample_rate) + "," + std::to_string(decoded->channels()));
    EXPECT_FALSE(decoded->planar);
    EXPECT_TRUE(decoded->layout.is_stereo());
    const long frames = static_cast<long>(decoded->frames());
    // A padding of 0 marks a case that must be exact: both bounds are then 44100. Any other case
    // may lose up to 256 frames, so the MP3 case accepts 43844 to 46500.
    EXPECT_GE(frames, 44100 - (c.max_extra_frames > 0 ? 256 : 0));
    EXPECT_LE(frames, 44100 + c.max_extra_frames);
    // Half a decibel is about 6 percent in amplitude, far less than the 12 dB between the
    // channels, so swapped channels fail. A silent channel gives minus infinity, whose absolute
    // value also fails the check.
    const double left_db = 20.0 * std::log10(channel_rms(decoded->samples, 2, 0) / ref_left);
    const double right_db = 20.0 * std::log10(channel_rms(decoded->samples, 2, 1) / ref_right);
    EXPECT_LT(std::fabs(left_db), 0.5);
    EXPECT_LT(std::fabs(right_db), 0.5);
  }
}

// Decodes each file twice, once whole and once in packets, and requires the joined packets to
// equal the whole. It then checks that bad settings are refused when the stream is opened.
TEST_F(DecodeFormats, StreamedPacketsAreTheWholeFileDecodeInBoundedPieces) {
  const std::string in = q(source_);
  struct Case {
    const char* name;
    std::string command;
    codec::ContainerKind kind;
  };
  const Case cases[] = {
      {"stream.wav", "sox " + in + " {out}", codec::ContainerKind::Wav},
      {"stream.aiff", "sox " + in + " {out}", codec::ContainerKind::Aiff},
      {"stream.flac", "flac -s -f -o {out} " + in, codec::ContainerKind::Flac},
      {"stream.mp3", "lame --quiet " + in + " {out}", codec::ContainerKind::Mp3},
      {"stream.ogg", "oggenc -Q -o {out} " + in, codec::ContainerKind::Ogg},
      {"stream.caf", "ffmpeg -y -i " + in + " -f caf {out}", codec::ContainerKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir_->path() / c.name;
    ASSERT_EQ(encode(c.command, out), "");
    auto whole = decode_audio_file(out);
    ASSERT_TRUE(whole) << whole.error();
    // The last argument is the largest number of frames per packet. At two channels, 1000 frames
    // are at most 2000 interleaved samples, which is the bound checked in the loop.
    auto stream = codec::StreamingDecoder::open(out, AudioDecodeLimits{}, 1000);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->container(), c.kind);
    EXPECT_EQ(stream->sample_rate(), 44100u);
    EXPECT_EQ(stream->channels(), 2u);
    std::vector<float> joined;
    for (;;) {
      auto packet = stream->next_packet();
      ASSERT_TRUE(packet) << packet.error();
      // next_packet has three outcomes: an error, a packet, or an empty value at the end of the
      // stream. Only the empty value ends the loop normally.
      if (!*packet) break;
      EXPECT_LE((*packet)->samples.size(), 2000u);
      // An odd count would mean a packet that splits a stereo frame, and a consumer handling
      // packets one by one would then see the channels swapped.
      EXPECT_EQ((*packet)->samples.size() % 2, 0u);
      joined.insert(joined.end(), (*packet)->samples.begin(), (*packet)->samples.end());
    }
    // Exact comparison without a tolerance: a sample lost, repeated or converted differently at a
    // packet boundary fails here.
    EXPECT_TRUE(joined == whole->samples);
  }
  // Reuses the WAV file written by the first case of the loop above, so this part has to come
  // after it.
  const auto out = dir_->path() / "stream.wav";
  AudioDecodeLimits short_limit;
  // Zero does not mean "no limit": the limits themselves are refused as invalid input.
  short_limit.max_duration_seconds = 0;
  EXPECT_EQ(codec::StreamingDecoder::open(out, short_limit, 1000).error().message(),
            "invalid input: audio decode limits must be non-zero and have an ordered sample-rate "
            "range");
  EXPECT_EQ(codec::StreamingDecoder::open(out, AudioDecodeLimits{}, 0).error().message(),
            "invalid input: packet frame limit must be positive");
  AudioDecodeLimits mono;
  mono.max_channels = 1;
  // The limits are valid here, but the file has two channels. The error comes from open, before a
  // packet is requested.
  EXPECT_EQ(codec::StreamingDecoder::open(out, mono, 1000).error().message(),
            "audio decoded channel count exceeds its limit (2 > 1)");
}

TEST_F(DecodeFormats, AiffFrameCountMatchesSox) {
  const auto out = dir_->path() / "count.aiff";
  ASSERT_TRUE(run("sox " + q(source_) + " " + q(out)));
  auto decoded = decode_audio_file(out);
  ASSERT_TRUE(decoded) << decoded.error();
  // Compares text with text, so capture has to return the bare number without a line end.
  EXPECT_EQ(std::to_string(decoded->frames()), capture("soxi -s " + q(out)));
}

// Each case changes one field of the default limits, so the message received identifies the limit
// that was hit.
TEST_F(DecodeFormats, LimitsAreCheckedBeforeDecoding) {
  const auto six = dir_->path() / "six.wav";
  ASSERT_TRUE(run("sox -n -r 44100 -c 6 -b 16 " + q(six) + " synth 0.1 sine 440"));
  // Decoding with the default limits first proves that the file is good. The failure of the
  // channel case below can then come only from its limit.
  auto unlimited = decode_audio_file(six);
  ASSERT_TRUE(unlimited);
  EXPECT_TRUE(unlimited->layout.is_multi());
  EXPECT_EQ(unlimited->channels(), 6u);

  struct Case {
    const char* name;
    std::filesystem::path path;
    AudioDecodeLimits limits;
    std::string message;
  };
  AudioDecodeLimits channels2;
  channels2.max_channels = 2;
  AudioDecodeLimits rate48k;
  // Only the lower bound is raised. The upper bound keeps its default, which appears in the
  // expected message as 4294967295.
  rate48k.min_sample_rate = 48000;
  AudioDecodeLimits no_bytes;
  no_bytes.max_encoded_bytes = 0;
  AudioDecodeLimits small_file;
  // This limit concerns the size of the file on disk, not the decoded audio, so the expected
  // message takes its number from file_size.
  small_file.max_encoded_bytes = 100;
  AudioDecodeLimits frames;
  frames.max_frames = 1000;
  AudioDecodeLimits seconds;
  seconds.max_duration_seconds = 0;
  AudioDecodeLimits samples;
  // Samples are counted over all channels: 44100 frames of 2 channels are 88200 samples. The frame
  // limit above counts the same audio as 44100.
  samples.max_samples = 10000;
  const Case cases[] = {
      {"channels", six, channels2, "audio decoded channel count exceeds its limit (6 > 2)"},
      {"rate", source_, rate48k,
       "invalid input: decoded sample rate 44100 Hz is outside 48000..=4294967295 Hz"},
      {"zero limit", source_, no_bytes,
       "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range"},
      {"encoded bytes", source_, small_file,
       "audio encoded byte count exceeds its limit (" +
           std::to_string(std::filesystem::file_size(source_)) + " > 100)"},
      {"frames", source_, frames, "audio decoded frame count exceeds its limit (44100 > 1000)"},
      {"samples", source_, samples, "audio decoded sample count exceeds its limit (88200 > 10000)"},
  };
  for (const auto& c : cases) {
    auto r = decode_audio_file_with_limits(c.path, c.limits);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
  (void)seconds;
}

TEST(Decode, RejectsNonFilesAndGarbage) {
  testing_support::TempDir dir;
  auto folder = decode_audio_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(),
            "invalid input: audio source '" + dir.path().string() + "' is not a regular file");

  auto missing = decode_audio_file(dir / "missing.wav");
  ASSERT_FALSE(missing);
  // Only the kind of the error is checked for a missing file, not its text.
  EXPECT_EQ(missing.error().kind, AudioDecodeError::Kind::Io);

  write_bytes(dir / "garbage.mp3", std::vector<unsigned char>(5000, 0x11));
  auto garbage = decode_audio_file(dir / "garbage.mp3");
  ASSERT_FALSE(garbage);
  // rfind with position 0 can match only at the start of the string, so this is a prefix test. The
  // wording after the prefix is left open.
  EXPECT_EQ(garbage.error().message().rfind("decode failed: ", 0), 0u) << garbage.error();
}

// Most significant byte first, as AIFF stores its sizes: 54 becomes 00 00 00 36 in hexadecimal.
std::vector<unsigned char> be32(std::uint32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// FORM/AIFF with the given chunks (id, body).
std::vector<unsigned char> aiff(
    const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks) {
  // The form type belongs to the body, so its 4 bytes count towards the FORM size.
  std::vector<unsigned char> body = {'A', 'I', 'F', 'F'};
  for (const auto& [id, data] : chunks) {
    body.insert(body.end(), id.begin(), id.end());
    auto size = be32(static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), size.begin(), size.end());
    body.insert(body.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte is missing from the chunk's own size but included
    // in the FORM size: the one-byte NAME chunk states 1 and occupies 10 bytes with its header and
    // padding.
    if (data.size() % 2) body.push_back(0);
  }
  std::vector<unsigned char> out = {'F', 'O', 'R', 'M'};
  // Taken after all chunks are in place, and without the 8 bytes of the FORM header itself.
  auto size = be32(static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), size.begin(), size.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Chunk order must not matter, while a missing, short or cut-off chunk must give one fixed error
// text.
TEST(Decode, AiffChunkErrors) {
  testing_support::TempDir dir;
  // COMM: 1 channel, 4 frames, 16 bits, 44100 Hz as 80-bit extended.
  const std::vector<unsigned char> comm = {0,    1,    0,    0, 0, 4, 0, 16, 0x40,
                                           0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0,  0};
  // The first 8 bytes are the offset and block size, both zero. The four big-endian samples
  // 0x0100, 0x0200, 0x0300 and 0x0400 follow.
  const std::vector<unsigned char> ssnd = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool ok;
  };
  auto truncated_form = aiff({{"COMM", comm}, {"SSND", ssnd}});
  // The sizes in the headers stay as they were: FORM still states 54 bytes, but only 50 follow its
  // header.
  truncated_form.resize(truncated_form.size() - 4);
  // The short sound chunk holds 4 bytes, fewer than the 8 that its offset and block size fields
  // take, so it ends before any sample could start.
  const Case cases[] = {
      {"valid", aiff({{"COMM", comm}, {"SSND", ssnd}}), true},
      {"sound before common", aiff({{"SSND", ssnd}, {"COMM", comm}}), true},
      {"sound between other chunks", aiff({{"NAME", {'x'}}, {"SSND", ssnd}, {"COMM", comm}}), true},
      {"no sound chunk", aiff({{"COMM", comm}}), false},
      {"short sound chunk", aiff({{"COMM", comm}, {"SSND", {0, 0, 0, 0}}}), false},
      {"form larger than file", truncated_form, false},
  };
  for (const auto& c : cases) {
    const auto path = dir / "case.aiff";
    write_bytes(path, c.bytes);
    auto r = decode_audio_file(path);
    if (c.ok) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      // Chunk order is free in AIFF: what outside decoders read is what we read.
      EXPECT_EQ(std::to_string(r->frames()),
                capture("ffprobe -v error -count_frames -show_entries stream=duration_ts "
                        "-of csv=p=0 " +
                        q(path)))
          << c.name;
      // The fixed count is needed as well, since the comparison above would also pass if both
      // decoders agreed on a wrong length.
      EXPECT_EQ(r->frames(), 4u) << c.name;
      EXPECT_FLOAT_EQ(r->samples[1], 512.0f / 32768.0f) << c.name;  // big-endian 0x0200
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), "decode failed: invalid or truncated AIFF chunk") << c.name;
    }
  }
}

// Builds the 44 bytes that precede the samples of a WAV file; the caller appends the samples.
// data_bytes is written as given and is not checked against what is appended.
std::vector<unsigned char> wav_header(std::uint16_t format, std::uint16_t channels,
                                      std::uint32_t rate, std::uint16_t bits,
                                      std::uint32_t data_bytes) {
  auto le16 = [](std::vector<unsigned char>& v, std::uint16_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
  };
  auto le32 = [](std::vector<unsigned char>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
  };
  std::vector<unsigned char> h = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the data
  // header make 36, plus the samples.
  le32(h, 36 + data_bytes);
  for (char ch : std::string("WAVEfmt ")) h.push_back(static_cast<unsigned char>(ch));
  le32(h, 16);
  le16(h, format);
  le16(h, channels);
  le32(h, rate);
  // Bytes per second, multiplied before dividing: 44100 * 2 * 16 / 8 is 176400.
  le32(h, rate * channels * bits / 8);
  le16(h, static_cast<std::uint16_t>(channels * bits / 8));
  le16(h, bits);
  for (char ch : std::string("data")) h.push_back(static_cast<unsigned char>(ch));
  le32(h, data_bytes);
  return h;
}

TEST(Decode, IntegerSamplesMapToUnitRange) {
  testing_support::TempDir dir;
  auto u8 = wav_header(1, 1, 8000, 8, 2);
  // 8-bit WAV samples are unsigned with their centre at 128, so 0 maps to (0 - 128) / 128 = -1 and
  // 128 maps to 0.
  u8.insert(u8.end(), {0, 128});
  write_bytes(dir / "u8.wav", u8);
  auto a = decode_audio_file(dir / "u8.wav");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->samples, (std::vector<float>{-1.0f, 0.0f}));
  EXPECT_TRUE(a->layout.is_mono());

  auto s16 = wav_header(1, 1, 8000, 16, 4);
  // Little-endian 0x8000 and 0x7FFF, that is -32768 and 32767. The divisor is 32768 for both
  // signs, so the largest positive sample stays just below 1.
  s16.insert(s16.end(), {0x00, 0x80, 0xFF, 0x7F});
  write_bytes(dir / "s16.wav", s16);
  auto b = decode_audio_file(dir / "s16.wav");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->samples[0], -1.0f);
  EXPECT_FLOAT_EQ(b->samples[1], 32767.0f / 32768.0f);
}

// A mono 8 kHz WAV file holding `values` as little-endian samples of type T.
template <class T>
std::vector<unsigned char> wav_of(std::uint16_t format, std::uint16_t bits,
                                  const std::vector<T>& values) {
  const std::size_t width = bits / 8;
  auto bytes = wav_header(format, 1, 8000, bits, static_cast<std::uint32_t>(values.size() * width));
  for (const T& v : values) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    // Copies only the low bytes of each value, which lets 24-bit samples travel in a 32-bit type:
    // -1 is written as FF FF FF. This takes the bytes in memory order and so depends on a
    // little-endian host.
    bytes.insert(bytes.end(), raw, raw + width);
  }
  return bytes;
}

// Every integer and float sample format of a PCM file comes out with the bits of
// the defining quotient (integer full scale: 8-bit ÷ 128 after re-centring,
// 16-bit ÷ 32768, 24-bit ÷ 2^23, 32-bit ÷ 2^31, 64-bit ÷ 2^63, each in double and
// rounded once to float; doubles narrowed; non-finite results stored as 0).
TEST(Decode, PcmSamplesConvertWithTheBitsOfTheQuotient) {
  testing_support::TempDir dir;
  // The fixed seed makes every run test the same values, so a reported sample index can be
  // reproduced.
  std::mt19937_64 rng(77);
  // Values that round at every magnitude: random bits shifted down by 0..63.
  auto random_bits = [&](int bits) {
    // Drawn in a statement of its own, so the order of the two calls to rng is fixed.
    const std::uint64_t raw = rng();
    // The first shift keeps the top bits of the draw and the second removes 0 to bits - 1 more.
    // Two separate shifts keep each count below 64, as the language requires.
    return raw >> (64 - bits) >> (rng() % static_cast<unsigned>(bits));
  };
  auto quotient = [](double v, double scale) { return static_cast<float>(v / scale); };
  auto narrowed = [](double v) {
    const float f = static_cast<float>(v);
    // The test follows the narrowing, so a finite double that is too large for a float, such as
    // 1e300, also becomes 0.
    return std::isfinite(f) ? f : 0.0f;
  };

  std::vector<std::uint8_t> u8;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end. The 16-bit loop below needs it for the same reason.
  for (int v = 0; v < 256; ++v) u8.push_back(static_cast<std::uint8_t>(v));
  std::vector<std::int16_t> s16;
  for (int v = -32768; v < 32768; ++v) s16.push_back(static_cast<std::int16_t>(v));
  std::vector<std::int32_t> s24 = {-8388608, -8388607, -1, 0, 1, 8388607};
  // 16777217 is 2^24 + 1, the first positive integer that float cannot hold. It lies halfway
  // between two floats and rounds down to 16777216, while 16777219 rounds up to 16777220, so both
  // directions of a tie are covered.
  std::vector<std::int32_t> s32 = {INT32_MIN, INT32_MIN + 1, -16777217, -1,       0,
                                   1,         16777217,      16777219,  33554434, INT32_MAX - 64,
                                   INT32_MAX};
  // 2^62 + 2^38 + 1 rounds to a tie in double and then down, but up when rounded
  // to float at once.
  std::vector<std::int64_t> s64 = {INT64_MIN,
                                   -1,
                                   0,
                                   1,
                                   (std::int64_t{1} << 53) + 1,
                                   (std::int64_t{1} << 62) + (std::int64_t{1} << 38) + 1,
                                   INT64_MAX};
  std::vector<float> f32 = {0.5f,
                            -0.0f,
                            1e-45f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -3.4e38f};
  // The third value lies halfway between the largest float and 2^128, so it rounds to infinity and
  // is expected as 0. The second is too small for a float and becomes -0, which is finite and
  // keeps its sign.
  std::vector<double> f64 = {1e300, -1e-310, 3.4028235677973366e38, 0.1,
                             -std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 20000; ++i) {
    // The arithmetic shift right by 8 keeps the sign and brings the value into the 24-bit range of
    // -8388608 to 8388607.
    s24.push_back(static_cast<std::int32_t>(random_bits(32)) >> 8);
    s32.push_back(static_cast<std::int32_t>(random_bits(32)));
    s64.push_back(static_cast<std::int64_t>(random_bits(64)));
    const std::uint64_t bits = rng();
    float f;
    // The float reuses the low half of the bits that form the double. Arbitrary bit patterns
    // include NaNs, infinities and subnormal numbers.
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, 4);
    f32.push_back(f);
    double d;
    std::memcpy(&d, &bits, 8);
    f64.push_back(d);
  }

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::vector<float> expected;
  };
  std::vector<Case> cases;
  auto expect = [](const auto& values, auto convert) {
    std::vector<float> out;
    for (const auto& v : values) out.push_back(convert(v));
    return out;
  };
  cases.push_back({"unsigned 8-bit", wav_of(1, 8, u8), expect(u8, [&](std::uint8_t v) {
                     return quotient(static_cast<double>(v) - 128.0, 128.0);
                   })});
  cases.push_back({"16-bit", wav_of(1, 16, s16),
                   expect(s16, [&](std::int16_t v) { return quotient(v, 32768.0); })});
  cases.push_back({"24-bit", wav_of(1, 24, s24),  // the low three bytes of each
                   expect(s24, [&](std::int32_t v) { return quotient(v, 8388608.0); })});
  cases.push_back({"32-bit", wav_of(1, 32, s32),
                   expect(s32, [&](std::int32_t v) { return quotient(v, 2147483648.0); })});
  cases.push_back({"64-bit", wav_of(1, 64, s64), expect(s64, [&](std::int64_t v) {
                     return quotient(static_cast<double>(v), 9223372036854775808.0);
                   })});
  cases.push_back({"32-bit float", wav_of(3, 32, f32), expect(f32, narrowed)});
  cases.push_back({"64-bit float", wav_of(3, 64, f64), expect(f64, narrowed)});

  for (const Case& c : cases) {
    write_bytes(dir / "pcm.wav", c.bytes);
    auto r = decode_audio_file(dir / "pcm.wav");
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    // The sizes must match before the loop below may index both vectors with the same counter.
    ASSERT_EQ(r->samples.size(), c.expected.size()) << c.name;
    // The comparison is on bits, so 0 and -0 count as different. The increment runs only for a
    // differing sample, and its old value is 0 only once, so first keeps the earliest mismatch.
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      if (std::bit_cast<std::uint32_t>(r->samples[i]) !=
              std::bit_cast<std::uint32_t>(c.expected[i]) &&
          differing++ == 0)
        first = i;
    EXPECT_EQ(differing, 0u) << c.name << ": first at sample " << first << ", " << r->samples[first]
                             << " instead of " << c.expected[first];
  }
}

// Codecs that decode to planar samples or to more than two channels reach the
// buffer with the bits of the decoding library's own conversion to interleaved
// float, as its command line writes it.
TEST_F(DecodeFormats, PlanarAndMultichannelSamplesMatchTheLibraryConversion) {
  // Every channel has its own pitch, so channels delivered in the wrong order change the samples.
  const auto six = dir_->path() / "six-24.wav";
  ASSERT_TRUE(run("sox -n -r 44100 -c 6 -b 24 " + q(six) +
                  " synth 0.5 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 vol 0.7"));
  const auto mono = dir_->path() / "mono.wav";
  ASSERT_TRUE(run("sox " + q(source_) + " " + q(mono) + " remix 1"));
  const std::string in = q(source_);
  struct Case {
    const char* name;  // the decoded sample format, then the container
    std::string command;
    std::size_t channels;
  };
  const Case cases[] = {
      {"s16p.m4a", "ffmpeg -y -i " + in + " -c:a alac {out}", 2},
      {"s32p.m4a", "ffmpeg -y -i " + q(six) + " -ac 2 -c:a alac {out}", 2},
      {"fltp.mp3", "lame --quiet " + in + " {out}", 2},
      {"fltp-mono.m4a", "ffmpeg -y -i " + q(mono) + " -c:a aac {out}", 1},
      {"fltp-six.ogg", "ffmpeg -y -i " + q(six) + " -c:a libvorbis {out}", 6},
      {"s32-six.flac", "flac -s -f -o {out} " + q(six), 6},
      {"s16-six.flac", "ffmpeg -y -i " + q(six) + " -sample_fmt s16 -c:a flac {out}", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir_->path() / c.name;
    ASSERT_EQ(encode(c.command, out), "");
    const auto raw = dir_->path() / "reference.f32";
    // The reference is decoded from the encoded file and not from the source, so losses of the
    // codec affect both sides alike. The -y option lets each case overwrite the reference of the
    // one before.
    ASSERT_TRUE(run("ffmpeg -y -threads 1 -i " + q(out) + " -f f32le " + q(raw)));
    const auto bytes = read_bytes(raw);
    std::vector<float> reference(bytes.size() / 4);
    // The file holds little-endian floats and is copied unchanged, which depends on the host
    // having the same byte order.
    std::memcpy(reference.data(), bytes.data(), reference.size() * 4);

    auto decoded = decode_audio_file(out);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->channels(), c.channels);
    ASSERT_EQ(decoded->samples.size(), reference.size());
    // Compares raw bytes, which is stricter than comparing floats because 0 and -0 differ here.
    EXPECT_EQ(std::memcmp(decoded->samples.data(), reference.data(), reference.size() * 4), 0);
  }
}

// Zeroes everything after a FLAC file's metadata blocks: the stream info still
// states the length, but no frame decodes.
std::vector<unsigned char> flac_without_frames(std::vector<unsigned char> bytes) {
  std::size_t pos = 4;  // "fLaC"
  // Each metadata block has a 4-byte header: the top bit of the first byte marks the last block,
  // and the other three bytes give the length. A first block of 34 bytes moves pos from 4 to 42.
  for (bool last = false; !last && pos + 4 <= bytes.size();) {
    last = (bytes[pos] & 0x80) != 0;
    pos += 4 + ((std::size_t{bytes[pos + 1]} << 16) | (std::size_t{bytes[pos + 2]} << 8) |
                bytes[pos + 3]);
  }
  // A damaged length could carry pos past the end, so it is limited to the file size before the
  // fill.
  std::fill(bytes.begin() + static_cast<long>(std::min(pos, bytes.size())), bytes.end(), 0);
  return bytes;
}

// Breaks the frame sync code of every FLAC frame inside a Matroska file's clusters:
// the container stays intact, but every packet is malformed and skipped.
std::vector<unsigned char> matroska_with_broken_frames(std::vector<unsigned char> bytes) {
  const unsigned char cluster[] = {0x1F, 0x43, 0xB6, 0x75};
  const unsigned char sync[] = {0xFF, 0xF8};
  // The search starts at the first cluster, which leaves the headers before it untouched. Without
  // a cluster, at is the end and the loop does not run.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(cluster), std::end(cluster));
  // Each match is overwritten, so the next search from the same place moves on and the loop ends.
  // The pair is also cleared where it occurs by chance inside compressed data; the file keeps its
  // length, so the container sizes remain valid.
  while ((at = std::search(at, bytes.end(), std::begin(sync), std::end(sync))) != bytes.end()) {
    at[0] = 0;
    at[1] = 0;
  }
  return bytes;
}

// Inputs that once hung, or loaded as a song of 0 ms: each fails at once with its
// own text. A FIFO without a writer would block a plain open forever.
TEST(Decode, BadInputFailsWithoutHangingOrLoadingAsSilence) {
  testing_support::TempDir dir;
  const auto src = dir / "src.wav";
  ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + q(src) + " synth 0.5 sine 440"));
  ASSERT_TRUE(run("flac -s -f -o " + q(dir / "good.flac") + " " + q(src)));
  ASSERT_TRUE(run("ffmpeg -y -i " + q(src) + " -c:a flac " + q(dir / "good.mka")));
  write_bytes(dir / "corrupt.flac", flac_without_frames(read_bytes(dir / "good.flac")));
  write_bytes(dir / "corrupt.mka", matroska_with_broken_frames(read_bytes(dir / "good.mka")));
  // A complete header that announces no samples: the file is not empty, so it passes the
  // empty-file check and must fail for lack of frames.
  write_bytes(dir / "empty-data.wav", wav_header(1, 2, 44100, 16, 0));
  write_bytes(dir / "empty.wav", {});
  // Creates the pipe without opening it, so no writer exists while the decoder is given the path.
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);

  const std::string no_frames = "decode failed: decoded audio contains no frames";
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string message;
  };
  const Case cases[] = {
      {"FIFO", dir / "fifo.wav",
       "invalid input: audio source '" + (dir / "fifo.wav").string() + "' is not a regular file"},
      {"/dev/zero", "/dev/zero", "invalid input: audio source '/dev/zero' is not a regular file"},
      {"empty file", dir / "empty.wav",
       "invalid input: audio source '" + (dir / "empty.wav").string() + "' is empty"},
      {"WAV with an empty data chunk", dir / "empty-data.wav", no_frames},
      {"FLAC without a frame", dir / "corrupt.flac", no_frames},
      {"Matroska with broken frames", dir / "corrupt.mka", no_frames},
  };
  for (const Case& c : cases) {
    auto r = decode_audio_file(c.path);
    // The frame count is read only when the assertion fails, which is when a result exists.
    ASSERT_FALSE(r) << c.name << " decoded " << r->frames() << " frames";
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

// Takes doubles for both widths, so one list can hold values beyond the range of float. The bits
// argument selects whether 4 or 8 bytes per sample are written.
std::vector<unsigned char> float_wav(const std::vector<double>& samples, std::uint16_t bits) {
  auto bytes = wav_header(3, 1, 8000, bits, static_cast<std::uint32_t>(samples.size() * bits / 8));
  for (double v : samples) {
    unsigned char raw[8];
    if (bits == 32) {
      const float f = static_cast<float>(v);
      std::memcpy(raw, &f, 4);
    } else {
      std::memcpy(raw, &v, 8);
    }
    bytes.insert(bytes.end(), raw, raw + bits / 8);
  }
  return bytes;
}

TEST(Decode, NonFiniteFloatSamplesBecomeZeroAndAreCounted) {
  testing_support::TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::vector<float> samples;
    std::uint64_t non_finite;
  };
  // The 64-bit case counts 2: the NaN, and 1e300, which is finite as a double but not after
  // conversion to float.
  const Case cases[] = {
      {"32-bit", float_wav({0.5, nan, inf, -inf, -0.25}, 32), {0.5f, 0, 0, 0, -0.25f}, 3},
      {"64-bit beyond the float range", float_wav({1e300, 0.125, nan}, 64), {0, 0.125f, 0}, 2},
      {"all finite", float_wav({0.5, -1.0}, 32), {0.5f, -1.0f}, 0},
  };
  for (const Case& c : cases) {
    write_bytes(dir / "float.wav", c.bytes);
    // A new report for each case, so no count is carried over from the previous file.
    codec::DecodeReport report;
    auto r = decode_audio_file_with_limits(dir / "float.wav", AudioDecodeLimits{}, report);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(r->samples, c.samples) << c.name;
    EXPECT_EQ(report.non_finite_samples, c.non_finite) << c.name;
  }
}

TEST(FileSnapshotSource, NeverReadsOrSeeksPastTheSnapshot) {
  testing_support::TempDir dir;
  const auto path = dir / "grow.bin";
  // The file has 8 bytes while the source below is told 6, as if the file had grown after it was
  // inspected.
  write_bytes(path, {1, 2, 3, 4, 5, 6, 7, 8});
  const int fd = ::open(path.c_str(), O_RDONLY);
  codec::FileSnapshotSource src(fd, 6);  // the file had 6 bytes when inspected
  std::uint8_t buf[16] = {};
  auto n = src.read(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 6u);
  // At the end of the snapshot a read succeeds with 0 bytes, although the file itself has two
  // more.
  EXPECT_EQ(*src.read(buf), 0u);
  EXPECT_TRUE(src.seek(codec::SeekFrom::Start, 6));
  // Position 6, just behind the last byte, was accepted above; one step further is outside and
  // fails.
  auto past = src.seek(codec::SeekFrom::Current, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text,
            "audio decoder attempted to seek outside the inspected file snapshot");
  EXPECT_FALSE(src.seek(codec::SeekFrom::End, -7));
  // Position 6 plus INT64_MAX does not fit in a signed 64-bit integer. The seek has to report
  // failure and not wrap to some other position.
  EXPECT_FALSE(src.seek(codec::SeekFrom::Current, INT64_MAX));
  // Offsets from the end count from the snapshot size and not from the file size: 6 - 4 = 2.
  EXPECT_EQ(*src.seek(codec::SeekFrom::End, -4), 2u);

  // The patch replaces the bytes at positions 3 to 6 as they are read. Position 6 is outside the
  // snapshot.
  src.set_patch(codec::HeaderPatch{3, {0xA, 0xB, 0xC, 0xD}});
  ASSERT_TRUE(src.seek(codec::SeekFrom::Start, 1));
  std::uint8_t three[3];
  ASSERT_EQ(*src.read(three), 3u);  // positions 1..3: only position 3 is patched
  EXPECT_EQ(three[0], 2);
  EXPECT_EQ(three[1], 3);
  EXPECT_EQ(three[2], 0xA);
  // The buffer has room for 16 bytes, but the snapshot ends after position 5. The last patch byte,
  // 0xD, is not delivered, so a patch does not make the source longer.
  EXPECT_EQ(*src.read(buf), 2u);  // positions 4, 5
  EXPECT_EQ(buf[0], 0xB);
  EXPECT_EQ(buf[1], 0xC);
}

}  // namespace
