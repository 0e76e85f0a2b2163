// The export writers checked by outside readers: sox, ffprobe and the reference
// FLAC tools read what we write, written through the atomic writer as an export is.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "codec/export_writers.h"
#include "codec_test_support.h"
#include "memory_sink.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using codec::Dither;
using codec::WavSampleFormat;
using codec_test::MemorySink;
using pcm::AudioBuffer;
using pcm::ChannelLayout;
using testing_support::checked_output;
using testing_support::shell_quoted;

using Writer = std::function<std::expected<void, codec::AudioDecodeError>(codec::SeekableSink&)>;

// Writes a file the way an export does: into the atomic writer's temporary through
// a buffered file sink, renamed into place only when the writer succeeded.
std::expected<void, std::string> export_file(const fs::path& target, const Writer& writer) {
  // The lambda is handed the temporary's path, not the target's, so nothing in it may write to
  // target directly. Each early return makes the whole export fail with that step's text.
  auto written = base::write_file_atomically_at(
      target, [&](const fs::path& temporary) -> std::expected<void, std::string> {
        auto sink = codec::FileSink::open(temporary);
        if (!sink) return std::unexpected(sink.error().text);
        if (auto r = writer(*sink); !r) return std::unexpected(r.error().message());
        // Closing is a checked step of its own because the sink is buffered: bytes still held back
        // can fail to reach the disk here, and the error has to surface before the rename.
        if (auto r = sink->close(); !r) return std::unexpected(r.error().text);
        return {};
      });
  // The inner text is passed on as it is; AFailedExportLeavesNoFile compares it with the encoder's
  // own message word for word.
  if (!written) return std::unexpected(written.error().message);
  return {};
}

// The returned closure holds the buffer by reference and the format and dither by value, so the
// buffer must outlive the Writer. The tests run it at once inside export_file.
Writer wav_writer(const AudioBuffer& buffer, WavSampleFormat format,
                  Dither dither = Dither::none()) {
  return [&buffer, format, dither](codec::SeekableSink& sink) {
    return codec::write_wav(sink, buffer, format, dither, pcm::CancelToken());
  };
}
// The same lifetime rule holds as for wav_writer. The depth is handed to the encoder unchecked.
Writer flac_writer(const AudioBuffer& buffer, unsigned bits, Dither dither = Dither::none()) {
  return [&buffer, bits, dither](codec::SeekableSink& sink) {
    return codec::encode_flac(sink, buffer, bits, dither, pcm::CancelToken());
  };
}

// Left is a tone and right is noise, so swapped or mixed channels would change the output. The
// arguments are fixed: two calls with the same frame count give the same audio, in either layout,
// which the planar test relies on.
AudioBuffer test_stereo(std::size_t frames, bool planar = false) {
  const auto left = testing_support::sine(440.0, 48000, frames, 0.6);
  const auto right = testing_support::noise(frames, 11, 0.4);
  if (!planar)
    return AudioBuffer(ChannelLayout::stereo(), testing_support::interleave({left, right}), 48000);
  // Planar order is the whole left channel followed by the whole right one: two frames are stored
  // as L0 L1 R0 R1, where the interleaved form has L0 R0 L1 R1.
  std::vector<float> planes(left);
  planes.insert(planes.end(), right.begin(), right.end());
  return AudioBuffer(ChannelLayout::stereo(), std::move(planes), 48000, true);
}

// The data chunk of a WAV file we wrote (its size field gives its length).
std::vector<unsigned char> wav_data(const fs::path& file, std::size_t header_bytes) {
  const auto bytes = codec_test::read_bytes(file);
  // The data size is the last field of both header forms, so it starts four bytes before the
  // samples: at 40 for a 44-byte header, at 64 for a 68-byte one. Passing the wrong header length
  // would read some other field as the size.
  const std::uint32_t size = codec_test::u32_at({bytes.begin(), bytes.end()}, header_bytes - 4);
  return {bytes.begin() + static_cast<std::ptrdiff_t>(header_bytes),
          bytes.begin() + static_cast<std::ptrdiff_t>(header_bytes + size)};
}

TEST(ExportReaders, SoxAndFfprobeReadEveryWavFormat) {
  testing_support::TempDir dir;
  const AudioBuffer stereo = test_stereo(1000);
  const AudioBuffer odd_mono(ChannelLayout::mono(), {0.25f, -0.5f, 0.75f}, 44100);  // 9 data bytes
  // The buffer member is a reference, so the two buffers above must live as long as the table. In
  // "wav 48000 2 16 1000 Signed Integer PCM" the numbers are rate, channels, bits and samples per
  // channel.
  struct Case {
    const char* file;
    const AudioBuffer& buffer;
    WavSampleFormat format;
    const char* sox;      // soxi -t -r -c -b -s -e, one per line
    const char* ffprobe;  // codec, rate, channels
  };
  const Case cases[] = {
      {"s16.wav", stereo, WavSampleFormat::Int16, "wav 48000 2 16 1000 Signed Integer PCM",
       "pcm_s16le|48000|2"},
      {"s24.wav", stereo, WavSampleFormat::Int24, "wav 48000 2 24 1000 Signed Integer PCM",
       "pcm_s24le|48000|2"},
      {"odd24.wav", odd_mono, WavSampleFormat::Int24, "wav 44100 1 24 3 Signed Integer PCM",
       "pcm_s24le|44100|1"},
      {"f32.wav", stereo, WavSampleFormat::Float32, "wav 48000 2 32 1000 Floating Point PCM",
       "pcm_f32le|48000|2"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / c.file;
    ASSERT_TRUE(export_file(file, wav_writer(c.buffer, c.format))) << c.file;
    std::string sox;
    // The order of these flags is the order of the words in Case::sox. For the integer formats the
    // grep pattern is a lone '#', which soxi does not print, so a warning would stay in the text
    // and break the comparison.
    for (const char* flag : {"-t", "-r", "-c", "-b", "-s", "-e"}) {
      // A warning of sox would join its answer. Sox warns about every extensible float
      // file (it wants a longer extension than the 22 bytes the format defines) and
      // reads it correctly: that one warning alone is let through.
      std::string line = checked_output(
          "soxi " + std::string(flag) + " " + shell_quoted(file) + " 2>&1 | grep -v -x " +
          (c.format == WavSampleFormat::Float32
               ? "'soxi WARN wav: wave header missing extended part of fmt chunk'"
               : "'#'"));
      while (!line.empty() && line.back() == '\n') line.pop_back();
      // Answers are joined with single blanks and none in front, to match the one-line form in the
      // table.
      sox += (sox.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(sox, c.sox) << c.file;
    // Warnings are switched on and stderr is merged into the output, so a complaint from ffprobe
    // becomes part of the compared text and fails the test.
    std::string probe = checked_output(
        "ffprobe -v warning -show_entries stream=codec_name,sample_rate,channels "
        "-of default=nw=1:nk=1 " +
        shell_quoted(file) + " 2>&1");
    // Each value ends in a newline, so "pcm_s16le", "48000" and "2" become "pcm_s16le|48000|2|".
    // That is why a closing bar is added to the expected text.
    for (char& ch : probe) ch = ch == '\n' ? '|' : ch;
    EXPECT_EQ(probe, std::string(c.ffprobe) + "|") << c.file;
  }
  // sox reads the 16-bit samples back as we quantised them.
  const fs::path raw = dir / "s16.raw";
  // This reads the s16.wav left behind by the first case of the loop, so that case has to stay in
  // the table and the directory has to be still alive. Input and output are both 16 bits wide,
  // which makes a byte comparison possible.
  checked_output("sox " + shell_quoted(dir / "s16.wav") + " -t raw -e signed -b 16 " +
                 shell_quoted(raw));
  EXPECT_EQ(codec_test::read_bytes(raw), wav_data(dir / "s16.wav", 44));
}

TEST(ExportReaders, FlacToolsAcceptTheStreamAndDecodeTheWavSamples) {
  testing_support::TempDir dir;
  // One frame more than the 4096-sample block, so the stream must end in a short block of a single
  // sample per channel.
  const AudioBuffer buffer = test_stereo(4097);
  for (unsigned bits : {16u, 24u}) {
    const std::string name = std::to_string(bits);
    const fs::path flac = dir / (name + ".flac");
    const fs::path wav = dir / (name + ".wav");
    // Both writers get the same buffer, depth and seed. The byte comparisons below hold only
    // because the FLAC and WAV paths then quantise to identical integers; another seed on one side
    // would break the MD5 and the decoded samples.
    ASSERT_TRUE(export_file(flac, flac_writer(buffer, bits, Dither::tpdf(42))));
    ASSERT_TRUE(export_file(
        wav, wav_writer(buffer, bits == 16 ? WavSampleFormat::Int16 : WavSampleFormat::Int24,
                        Dither::tpdf(42))));
    // The 24-bit file uses the extensible format chunk, which is 24 bytes longer: 44 + 24 = 68.
    const std::size_t header = bits == 16 ? 44 : 68;

    checked_output("flac -s -t " + shell_quoted(flac));
    // Block 0 is the stream information, which FLAC requires to come first. Its minimum block size
    // leaves out the last block, so it stays 4096 although the final frame holds one sample.
    const std::string list =
        checked_output("metaflac --list --block-number=0 " + shell_quoted(flac));
    EXPECT_NE(list.find("minimum blocksize: 4096 samples"), std::string::npos) << list;
    EXPECT_NE(list.find("maximum blocksize: 4096 samples"), std::string::npos) << list;
    EXPECT_NE(list.find("total samples: 4097"), std::string::npos) << list;
    EXPECT_NE(list.find("bits-per-sample: " + name), std::string::npos) << list;
    // The signature is the MD5 of the little-endian samples: those of the WAV export.
    const fs::path data = dir / (name + ".pcm");
    codec_test::write_bytes(data, wav_data(wav, header));
    // md5sum prints 32 hex digits and then the file name; the cut keeps the digits.
    const std::string md5 = checked_output("md5sum " + shell_quoted(data)).substr(0, 32);
    EXPECT_NE(list.find("MD5 signature: " + md5), std::string::npos) << list;

    // Two frames: 4096 samples, then the one left over.
    const fs::path analysis = dir / (name + ".ana");
    checked_output("flac -s -a -o " + shell_quoted(analysis) + " " + shell_quoted(flac));
    // The analysis has one line per frame with more fields between the frame number and the block
    // size. The sed step replaces everything from the first blank up to "blocksize=" with a colon,
    // which leaves "frame=1:1" for the second frame.
    const std::string frames =
        checked_output("grep -o '^frame=[0-9]*.*blocksize=[0-9]*' " + shell_quoted(analysis) +
                       " | sed 's/[[:space:]].*blocksize=/:/'");
    EXPECT_EQ(frames, "frame=0:4096\nframe=1:1\n");

    const fs::path decoded = dir / (name + ".raw");
    // Raw little-endian signed output has the same byte layout as the WAV data chunk, so the two
    // can be compared without any conversion.
    checked_output("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " +
                   shell_quoted(decoded) + " " + shell_quoted(flac));
    EXPECT_EQ(codec_test::read_bytes(decoded), wav_data(wav, header)) << bits;
  }
}

TEST(FlacEncode, PlanarAndInterleavedGiveOneStreamAndSeedsRepeat) {
  // 5000 frames run past one 4096-sample block, so the comparison also covers the step from one
  // block to the next.
  const AudioBuffer interleaved = test_stereo(5000);
  const AudioBuffer planar = test_stereo(5000, true);
  MemorySink a, b, c;
  const pcm::CancelToken token;
  ASSERT_TRUE(codec::encode_flac(a, interleaved, 24, Dither::tpdf(7), token));
  ASSERT_TRUE(codec::encode_flac(b, planar, 24, Dither::tpdf(7), token));
  ASSERT_TRUE(codec::encode_flac(c, planar, 24, Dither::tpdf(8), token));
  // Equal bytes mean the dither noise is handed out in the same order for both layouts. Noise
  // drawn plane by plane for the planar buffer would give its samples other values and another
  // stream.
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_NE(a.bytes, c.bytes);
  // This differs from write_wav, which leaves its sink just after the header.
  EXPECT_EQ(a.position(), a.bytes.size());  // left at the end
  EXPECT_EQ(std::memcmp(a.bytes.data(), "fLaC", 4), 0);
}

TEST(FlacEncode, RefusesWhatItCannotEncodeBeforeTheFirstByte) {
  struct Case {
    const char* name;
    AudioBuffer buffer;
    unsigned bits;
    codec::AudioDecodeError::Kind kind;
    std::string message;
  };
  // One message covers both the unsupported depths and the empty buffer.
  const std::string limits =
      "invalid input: FLAC expects nonempty 16- or 24-bit PCM within the sample-count limit";
  // The last case has a different kind: its buffer passes the encoder's own input checks, and
  // libFLAC itself then refuses the rate, so the text is the name of a libFLAC status.
  const Case cases[] = {
      {"depth 20", test_stereo(10), 20, codec::AudioDecodeError::Kind::InvalidInput, limits},
      {"depth 32", test_stereo(10), 32, codec::AudioDecodeError::Kind::InvalidInput, limits},
      {"no frame", AudioBuffer(ChannelLayout::mono(), {}, 48000), 16,
       codec::AudioDecodeError::Kind::InvalidInput, limits},
      {"multichannel", AudioBuffer(ChannelLayout::multi(4), std::vector<float>(8), 48000), 16,
       codec::AudioDecodeError::Kind::InvalidInput,
       "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
      {"NaN", AudioBuffer(ChannelLayout::mono(), {0.0f, std::nanf("")}, 48000), 16,
       codec::AudioDecodeError::Kind::InvalidInput,
       "invalid input: PCM contains a nonfinite sample"},
      {"rate beyond FLAC", AudioBuffer(ChannelLayout::mono(), {0.0f}, 2'000'000), 16,
       codec::AudioDecodeError::Kind::Encode,
       "encode failed: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE"},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    auto r = codec::encode_flac(sink, c.buffer, c.bits, Dither::none(), pcm::CancelToken());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    // The sink stays empty even when libFLAC does the refusing, so a rejected export never leaves
    // a partial stream.
    EXPECT_TRUE(sink.bytes.empty()) << c.name;
  }
}

TEST(FlacEncode, CancellationAndSinkFailuresAreIoErrors) {
  const AudioBuffer buffer = test_stereo(10000);
  pcm::CancelToken cancelled;
  cancelled.cancel();
  MemorySink header_only;
  // The token is cancelled before the call, yet the metadata still goes out: cancellation takes
  // effect once the encoder has started, before the first audio frame.
  auto r = codec::encode_flac(header_only, buffer, 16, Dither::none(), cancelled);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "io error: operation interrupted");
  // The smallest possible size is 4 bytes of marker, 4 of block header and 34 of stream
  // information, 42 together.
  ASSERT_GE(header_only.bytes.size(), 42u);  // "fLaC" and the stream information
  EXPECT_EQ(std::memcmp(header_only.bytes.data(), "fLaC", 4), 0);
  MemorySink whole;
  ASSERT_TRUE(codec::encode_flac(whole, buffer, 16, Dither::none(), pcm::CancelToken()));
  EXPECT_LT(header_only.bytes.size(), 200u);  // metadata only: no frame was written
  EXPECT_GT(whole.bytes.size(), 10000u);

  MemorySink full;
  // This limit lies above the metadata, which the check before showed to be under 200 bytes, and
  // well below the full stream of more than 10000. The failure therefore strikes while frames are
  // written, and the sink's own error text must come through.
  full.capacity = 2000;
  auto failed = codec::encode_flac(full, buffer, 16, Dither::none(), pcm::CancelToken());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, codec::AudioDecodeError::Kind::Io);
  EXPECT_EQ(failed.error().message(), std::string("io error: ") + std::strerror(ENOSPC));
}

TEST(ExportReaders, AFailedExportLeavesNoFile) {
  testing_support::TempDir dir;
  const AudioBuffer bad(ChannelLayout::mono(), {std::nanf("")}, 48000);
  // The sample is checked inside the writer, after export_file has already opened the temporary.
  // The empty directory below thus shows that the temporary was removed, not that it was never
  // made.
  auto r = export_file(dir / "bad.flac", flac_writer(bad, 16));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid input: PCM contains a nonfinite sample");
  EXPECT_TRUE(fs::is_empty(dir.path()));  // neither the target nor a temporary
}

}  // namespace
