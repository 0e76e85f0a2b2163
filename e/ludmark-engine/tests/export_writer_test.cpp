// Export writing: the destination changes only through a finished temporary
// file, a cancellation wins over the encoder's error, and each encoding makes
// the file its name says (checked by flac and soxi).

#include "ludmark/service/export_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "service/export/encoded_export.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

using ludmark::AudioEncoding;
using ludmark::EngineError;
using testing_support::TempDir;

// Runs exports in a fresh temporary folder, then checks the returned error kind, the bytes of the
// destination and the set of names in the folder. The name set is what reveals a leftover
// temporary file, which the destination's bytes alone would not show. One test passes its own
// encoder callback, to cancel or fail at a chosen moment; the others go through the audio and byte
// entry points. Finished audio files are measured with the external tools soxi and flac, which
// must be installed for that test to pass.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// Binary mode and stream-buffer iterators keep whitespace and line ends as they are. A file that
// can't be opened reads as an empty string, so a lost destination fails the comparison with "old
// bytes".
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the export under test starts.
void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A tenth of a second: 4800 frames at 48000 Hz, interleaved, with the same value in both channels.
// The peak of 0.5 stays clear of full scale, so no encoding has to clip.
pcm::AudioBuffer tone() {
  std::vector<float> s(2 * 4800);
  for (std::size_t f = 0; f < 4800; ++f)
    s[2 * f] = s[2 * f + 1] = 0.5f * std::sin(0.05f * static_cast<float>(f));
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(s), 48000);
}

// In each case the old destination survives with its bytes and nothing else is
// left in the folder.
TEST(ExportWriter, FailedOrCancelledExportsLeaveTheFolderAsItWas) {
  struct Case {
    const char* name;
    bool cancel_before;
    bool cancel_while_encoding;
    bool encoder_fails;
    EngineError::Kind kind;
  };
  const Case cases[] = {
      {"cancelled before the call", true, false, false, EngineError::Kind::Cancelled},
      {"cancelled while encoding, encoder fails too", false, true, true,
       EngineError::Kind::Cancelled},
      {"cancelled while encoding, encoder finishes", false, true, false,
       EngineError::Kind::Cancelled},
      {"encoder fails", false, false, true, EngineError::Kind::Codec},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto target = dir / "take.wav";
    put(target, "old bytes");
    pcm::CancelToken token;
    if (c.cancel_before) token.cancel();
    bool encoder_ran = false;
    auto r = ludmark::write_encoded_export(
        target, true, token,
        [&](codec::SeekableSink& sink,
            const pcm::CancelToken&) -> std::expected<void, codec::AudioDecodeError> {
          encoder_ran = true;
          const std::uint8_t partial[] = {'R', 'I', 'F', 'F'};
          (void)sink.write(partial);
          (void)sink.flush();
          // The token is set after some bytes were written and before the error is returned, so
          // with both flags on the writer meets both causes at once and must report Cancelled, not
          // Codec.
          if (c.cancel_while_encoding) token.cancel();
          if (c.encoder_fails)
            return std::unexpected(codec::AudioDecodeError::io("operation interrupted"));
          return {};
        });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    if (c.kind == EngineError::Kind::Codec) {
      EXPECT_EQ(r.error().text(), "io error: operation interrupted");
    }
    EXPECT_EQ(encoder_ran, !c.cancel_before);
    EXPECT_EQ(read_all(target), "old bytes");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"take.wav"});
  }
}

TEST(ExportWriter, FloatWavRefusesDitherAndKeepsTheDestination) {
  TempDir dir;
  const auto target = dir / "take.wav";
  put(target, "old bytes");
  pcm::CancelToken token;
  // Overwriting is allowed and the token is clear, which leaves the pairing of float output with
  // tpdf dither as the cause of the refusal.
  ludmark::AudioExportRequest request{codec::Dither::tpdf(7), target, 0, AudioEncoding::WavFloat};
  auto r = ludmark::write_audio_export(request, tone(), true, token);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::Codec);
  EXPECT_EQ(read_all(target), "old bytes");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"take.wav"});
}

TEST(ExportWriter, EachEncodingWritesItsFormat) {
  struct Case {
    AudioEncoding encoding;
    const char* file;
    const char* bits;  // as soxi -b shows them
  };
  const Case cases[] = {
      {AudioEncoding::Wav16, "a.wav", "16"},    {AudioEncoding::Wav24, "a.wav", "24"},
      {AudioEncoding::WavFloat, "a.wav", "32"}, {AudioEncoding::Flac16, "a.flac", "16"},
      {AudioEncoding::Flac24, "a.flac", "24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + c.bits);
    TempDir dir;
    const auto target = dir / c.file;
    put(target, "old bytes");
    pcm::CancelToken token;
    ludmark::AudioExportRequest request{std::nullopt, target, 0, c.encoding};
    auto r = ludmark::write_audio_export(request, tone(), true, token);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{c.file});
    const std::string quoted = testing_support::shell_quoted(target);
    EXPECT_EQ(testing_support::checked_output("soxi -b " + quoted), std::string(c.bits) + "\n");
    EXPECT_EQ(testing_support::checked_output("soxi -r " + quoted), "48000\n");
    // soxi reads the header, while flac -t decodes the whole stream and verifies it; status 0
    // means that no error was found.
    if (std::string(c.file).ends_with(".flac")) {
      EXPECT_EQ(testing_support::run_shell("flac -t -s " + quoted + " 2>&1").status, 0);
    }
  }
}

TEST(ExportWriter, OverwriteFlagAndByteExport) {
  TempDir dir;
  const auto target = dir / "notes.mid";
  pcm::CancelToken token;
  const std::vector<std::uint8_t> bytes = {'M', 'T', 'h', 'd'};
  ASSERT_TRUE(ludmark::write_bytes_export(target, bytes, false, token));
  EXPECT_EQ(read_all(target), "MThd");

  // One different byte tells the outcomes apart: the file must still read MThd after the refusal
  // and exactly x after the overwrite.
  const std::vector<std::uint8_t> other = {'x'};
  auto refused = ludmark::write_bytes_export(target, other, false, token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Io);
  EXPECT_EQ(read_all(target), "MThd");

  ASSERT_TRUE(ludmark::write_bytes_export(target, other, true, token));
  EXPECT_EQ(read_all(target), "x");

  token.cancel();
  // A new name is used so that anything a cancelled export created would show up in the folder
  // listing.
  auto cancelled = ludmark::write_bytes_export(dir / "new.mid", bytes, true, token);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"notes.mid"});
}

}  // namespace
