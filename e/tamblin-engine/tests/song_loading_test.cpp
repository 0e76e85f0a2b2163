/*
 * Checks how a song file is decoded and described: its metadata, its waveform overview, its limits
 * on length and sample rate, and the error texts a user sees. Most tests write a small file to a
 * temporary folder and pass it to load_song_file, which returns audio, metadata and overview
 * together, or to decode_song_file when only the decoding matters. The last test calls
 * song_metadata directly with buffers made in memory, so format and duration rules are tested
 * without files.
 */
#include "tamblin/song_loading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "codec/wav_writer.h"
#include "testing/signals.h"
#include "testing/sparse_wav.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes the same 440 Hz tone to each channel as 16-bit samples. The ASSERTs end only this helper,
// so a caller goes on after a failed write and then fails at its own checks.
void write_wav(const fs::path& path, std::uint16_t channels, std::uint32_t rate,
               std::size_t frames) {
  auto writer = codec::WavWriter::create(path, codec::WavSpec{channels, rate, 16, false});
  ASSERT_TRUE(writer);
  const auto tone = testing_support::sine(440, rate, frames, 0.5);
  for (float s : tone) {
    for (std::uint16_t c = 0; c < channels; ++c)
      ASSERT_TRUE(writer->write_i16(codec::float_to_pcm16(s)));
  }
  ASSERT_TRUE(writer->finalize());
}

TEST(SongLoading, LoadsMetadataAndOverview) {
  testing_support::TempDir dir;
  const fs::path path = dir / "Take.WAV";
  write_wav(path, 2, 44100, 88200);
  auto loaded = tamblin::load_song_file(path.string());
  ASSERT_TRUE(loaded) << loaded.error();
  const tamblin::AudioMetadata& m = loaded->audioMetadata;
  EXPECT_EQ(m.path, path.string());
  // 88200 frames at 44100 Hz are 2 seconds.
  EXPECT_EQ(m.durationMs, 2000u);
  EXPECT_EQ(m.channels, 2u);
  EXPECT_EQ(m.sampleRate, 44100u);
  EXPECT_EQ(m.format, "wav");
  EXPECT_EQ(m.fileSize, fs::file_size(path));
  ASSERT_TRUE(loaded->decodedAudio);
  EXPECT_EQ(loaded->decodedAudio->frames(), 88200u);
  EXPECT_EQ(loaded->waveform->size(), 640u);
  // Compares pointers: the first overview level shares the waveform's points and is not a copy of
  // them.
  EXPECT_EQ(loaded->overviewLevels->front().points.get(), loaded->waveform.get());
  // With 88200 frames spread over 640 points, a point covers about 138 frames, more than the
  // roughly 100 frames of one 440 Hz cycle, so the first one already contains the peak of 0.5.
  EXPECT_NEAR(loaded->waveform->front().max, 0.5f, 0.01f);
}

TEST(SongLoading, ReportsMissingAndUnreadableFiles) {
  testing_support::TempDir dir;
  // A folder exists but is not a file, and it gets the same text as a missing path.
  EXPECT_EQ(tamblin::decode_song_file(dir.path().string()).error(),
            "Could not find audio file: " + dir.path().string());
  EXPECT_EQ(tamblin::load_song_file((dir / "none.mp3").string()).error(),
            "Could not find audio file: " + (dir / "none.mp3").string());
  {
    std::ofstream out(dir / "a.mp3", std::ios::binary);
    out << std::string(4096, '\x5a');
  }
  const auto error = tamblin::load_song_file((dir / "a.mp3").string()).error();
  // rfind with position 0 tests for a prefix. The decoder's own reason in the brackets is left
  // open, so only the start and the closing bracket are checked.
  EXPECT_EQ(error.rfind("Could not read a.mp3. Choose a valid MP3, WAV, or FLAC file. (", 0), 0u)
      << error;
  EXPECT_EQ(error.back(), ')');
}

// A small FLAC whose stream info claims four hours: refused by the song limits
// before a sample is decoded, not reserved or decoded until memory runs out.
TEST(SongLoading, DecodesUnderTheStatedSongLimits) {
  testing_support::TempDir dir;
  write_wav(dir / "short.wav", 2, 44100, 4410);
  const fs::path flac = dir / "long.flac";
  // Needs the flac command-line tool on the machine; without it the test stops here.
  ASSERT_EQ(
      std::system(
          ("flac -s -f -o '" + flac.string() + "' '" + (dir / "short.wav").string() + "'").c_str()),
      0);
  std::fstream f(flac, std::ios::in | std::ios::out | std::ios::binary);
  // Stream info follows "fLaC" and its block header; its total sample count is
  // the low 4 bits of byte 21 and bytes 22..25 (big-endian).
  const std::uint64_t four_hours = 4ull * 3600 * 44100;
  f.seekg(21);
  // The high 4 bits of this byte belong to another field and are kept. The low 4 bits, the top of
  // the 36-bit count, become 0, which is right because 635040000 fits in the 32 bits written
  // below.
  const char nibble = static_cast<char>(f.get() & 0xF0);
  // Reading moved the position to byte 22, so it goes back to 21. A seek is also required when a
  // file stream switches from reading to writing.
  f.seekp(21);
  f.put(nibble);
  for (int shift = 24; shift >= 0; shift -= 8) f.put(static_cast<char>(four_hours >> shift));
  // Flushes the edit, so that the decoder sees the new count.
  f.close();
  // 4 hours at 44100 Hz are 635040000 frames; the limit of 476280000 is 3 hours at that rate.
  EXPECT_EQ(tamblin::decode_song_file(flac.string()).error(),
            "Could not read long.flac. Choose a valid MP3, WAV, or FLAC file. (audio decoded "
            "duration frame count exceeds its limit (635040000 > 476280000))");

  // 200 KB at 8 Hz (a sparse file: its data is a hole) would be played and
  // separated at 44.1 kHz; the lowest rate the player renders at still loads.
  testing_support::write_sparse_wav(dir / "slow.wav", 1, 8, 100'000);
  // 100000 frames at 8 Hz last 12500 seconds, which would be 551250000 frames at 44.1 kHz.
  EXPECT_EQ(tamblin::decode_song_file((dir / "slow.wav").string()).error(),
            "Could not read slow.wav. Choose a valid MP3, WAV, or FLAC file. (invalid input: "
            "decoded sample rate 8 Hz is outside 8000..=4294967295 Hz)");
  // 8000 Hz is the lower bound itself and is accepted.
  write_wav(dir / "low.wav", 1, 8000, 800);
  EXPECT_TRUE(tamblin::decode_song_file((dir / "low.wav").string()).has_value());
}

TEST(SongLoading, WorksOutFormatAndDuration) {
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), std::vector<float>(2 * 88200), 44100);
  struct Case {
    const char* path;
    const char* format;
  };
  // The extension is put in lower case and passed on even if it is not a known audio format. A
  // name without one, a name that only starts with a stop, and an extension that is not valid
  // UTF-8 give "unknown".
  const Case cases[] = {{"/m/Track.FLAC", "flac"},
                        {"/m/take", "unknown"},
                        {"/m/.hidden", "unknown"},
                        {"/m/song.xyz", "xyz"},
                        {"/m/bad.\xff", "unknown"}};
  for (const Case& c : cases) {
    EXPECT_EQ(tamblin::song_metadata(c.path, stereo, 1).format, c.format) << c.path;
  }
  EXPECT_EQ(tamblin::song_metadata("/m/a.wav", stereo, 1).durationMs, 2000u);
  const pcm::AudioBuffer no_rate(pcm::ChannelLayout::mono(), std::vector<float>(100), 0);
  // A rate of 0 gives a duration of 0 instead of a division by zero.
  EXPECT_EQ(tamblin::song_metadata("/m/a.wav", no_rate, 1).durationMs, 0u);
  const pcm::AudioBuffer six(pcm::ChannelLayout::multi(6), std::vector<float>(6 * 4800), 48000);
  // 28800 samples over 6 channels are 4800 frames, or 100 ms at 48000 Hz; counting samples as
  // frames would give 600.
  EXPECT_EQ(tamblin::song_metadata("/m/a.wav", six, 1).durationMs, 100u);
  EXPECT_EQ(tamblin::song_metadata("/m/a.wav", six, 1).channels, 6u);
}

}  // namespace
