/*
 * Checks that stereo float samples survive the way into a project bundle and back. SampleReader
 * offers samples as a seekable byte stream, which write_bundle reads once to hash and once to
 * copy, and SampleSink rebuilds samples from byte pieces and judges them in finish. A progress
 * callback on the reader can stop a save by returning false. The first tests drive reader and sink
 * alone on short ramps; the later ones use the file that Saved writes in its constructor.
 */
#include "nattle/infra/sample_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "project/bundle/bundle_reader.h"
#include "project/bundle/bundle_writer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

namespace bundle = project::bundle;

// Steps of 0.25 from -3 are exact in a float at the lengths used here and no two samples are
// equal, so results can be compared bit for bit. ramp(4) is -3, -2.75, -2.5, -2.25.
std::shared_ptr<const std::vector<float>> ramp(std::size_t n) {
  auto v = std::make_shared<std::vector<float>>(n);
  for (std::size_t i = 0; i < n; ++i) (*v)[i] = static_cast<float>(i) * 0.25f - 3.0f;
  return v;
}

std::vector<std::byte> image_of(const std::vector<float>& samples) {
  std::vector<std::byte> bytes(samples.size() * 4);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

TEST(SampleStreams, ReadsSplitAcrossSamplesGiveTheSameBytes) {
  const auto samples = ramp(4);
  const auto image = image_of(*samples);
  SampleReader reader(samples, nullptr, 0, 2);
  std::byte piece[8];
  // The first read stops 3 bytes into sample 0 and the second ends after sample 1, so the reader
  // has to keep its place in bytes, not samples.
  ASSERT_EQ(reader.read(std::span(piece, 3)).value(), 3u);
  ASSERT_EQ(reader.read(std::span(piece + 3, 5)).value(), 5u);
  EXPECT_EQ(std::memcmp(piece, image.data(), 8), 0);
  std::byte rest[100];
  // With 8 of the 16 bytes left, a request for 100 gives a short read of 8. After that, 0 means
  // the end and is not an error.
  EXPECT_EQ(reader.read(rest).value(), 8u);
  EXPECT_EQ(std::memcmp(rest, image.data() + 8, 8), 0);
  EXPECT_EQ(reader.read(rest).value(), 0u);
  EXPECT_EQ(reader.read(std::span(rest, 0)).value(), 0u);

  using W = bundle::AssetStream::Whence;
  EXPECT_EQ(reader.seek(0, W::End).value(), 16u);
  EXPECT_EQ(reader.seek(-16, W::Current).value(), 0u);
  EXPECT_EQ(reader.seek(16, W::Start).value(), 16u);
  // The targets are 17, 17, -1 and -1, just outside the valid 0 to 16. The end itself, 16, is a
  // valid place, as the seeks above show.
  for (auto [offset, whence] : {std::pair{17, W::Start}, std::pair{1, W::End},
                                std::pair{-17, W::End}, std::pair{-1, W::Start}}) {
    auto r = reader.seek(offset, whence);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::errc::invalid_argument);
    EXPECT_EQ(reader.position(), 16u);  // unchanged
  }
}

TEST(SampleStreams, SinkRebuildsSamplesFromPiecesAndRefusesExtraBytesWhole) {
  const auto samples = ramp(2);
  const auto image = image_of(*samples);
  SampleSink sink(2, nullptr);
  ASSERT_TRUE(sink.write(std::span(image).subspan(0, 1)).has_value());
  ASSERT_TRUE(sink.write(std::span(image).subspan(1, 3)).has_value());
  ASSERT_TRUE(sink.write(std::span(image).subspan(4, 3)).has_value());
  // Seven bytes are in: one whole sample and 3 bytes held until a later piece completes them.
  EXPECT_EQ(sink.collected(), 1u);
  std::vector<std::byte> two{image[7], std::byte{0}};
  // 7 + 2 bytes would make 9 where 8 are expected. The piece is refused before its good first byte
  // is used, so sending that byte alone afterwards still completes the sample.
  auto over = sink.write(two);  // one byte beyond the expected samples
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), std::errc::illegal_byte_sequence);
  EXPECT_EQ(sink.collected(), 1u);
  ASSERT_TRUE(sink.write(std::span(image).subspan(7, 1)).has_value());
  auto audio = std::move(sink).finish(48000);
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(*audio->samples, *samples);

  struct Case {
    const char* name;
    std::vector<float> samples;
    std::size_t expected;
    std::uint32_t rate;
    FailureKind failure;
  };
  // Project stands for a stream that ended short of the expected count, Invalid for one that is
  // complete but cannot be stereo audio at that rate.
  const Case cases[] = {
      {"missing samples", {0.5f, 0.5f}, 4, 48000, FailureKind::Project},
      {"odd count", {0.5f}, 1, 48000, FailureKind::Invalid},
      {"NaN", {0.5f, std::nanf("")}, 2, 48000, FailureKind::Invalid},
      {"rate 7999", {0.5f, 0.5f}, 2, 7999, FailureKind::Invalid},
      {"rate 384001", {0.5f, 0.5f}, 2, 384001, FailureKind::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleSink s(c.expected, nullptr);
    // The write accepts even a NaN or an odd count; those checks wait for finish, which is called
    // on an rvalue and uses up the sink.
    ASSERT_TRUE(s.write(image_of(c.samples)).has_value());
    EXPECT_EQ(std::move(s).finish(c.rate).error(), c.failure);
  }
  // 7 of 8 bytes leave the last sample unfinished, which counts as missing data.
  SampleSink partial(2, nullptr);
  ASSERT_TRUE(partial.write(std::span(image).subspan(0, 7)).has_value());
  EXPECT_EQ(std::move(partial).finish(48000).error(), FailureKind::Project);
  // 72000001 stereo frames, one more than 25 minutes at 48 kHz. The vector takes about 576 MB
  // while this runs.
  EXPECT_EQ(build_stereo_audio(std::vector<float>(144000002, 0.0f), 48000).error(),
            FailureKind::TooLarge);
}

// A saved project of a 1 kHz sine (one second, amplitude 0.5) and a reference.
struct Saved {
  testing_support::TempDir dir;
  std::shared_ptr<const std::vector<float>> source;
  std::shared_ptr<const std::vector<float>> reference;
  std::vector<std::pair<int, float>> reports;  // (asset, fraction)
  std::expected<std::filesystem::path, bundle::BundleError> path;

  // A negative cancel_after never cancels. Otherwise that many reports, counted over both assets,
  // return true and the next returns false: with 2, the third one stops the save.
  explicit Saved(int cancel_after = -1) {
    auto sine = std::make_shared<std::vector<float>>(96000);
    for (std::size_t i = 0; i < 48000; ++i) {
      const float v =
          0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
      (*sine)[2 * i] = v;
      (*sine)[2 * i + 1] = v;
    }
    source = sine;
    reference = ramp(20000);
    auto progress = [this, cancel_after](int asset) {
      return [this, asset, cancel_after](float f) {
        reports.emplace_back(asset, f);
        return cancel_after < 0 || static_cast<int>(reports.size()) <= cancel_after;
      };
    };
    // The last two reader arguments place an asset's progress: first stretch 0 or 1, out of 4,
    // because two assets are each read twice.
    std::vector<bundle::AssetSource> assets;
    assets.push_back({"audio/source.f32", "source.f32", "audio/x-interleaved-stereo-f32le",
                      std::make_unique<SampleReader>(source, progress(0), 0, 4)});
    assets.push_back({"audio/reference.f32", "reference.f32", "audio/x-interleaved-stereo-f32le",
                      std::make_unique<SampleReader>(reference, progress(1), 1, 4)});
    path = bundle::write_bundle(
        bundle::BundleSpec::make("nattle", "ntlproject", 1), dir / "mix",
        [] {
          return std::expected<std::string, base::json::JsonError>(
              R"({"product":"nattle","schemaVersion":1})");
        },
        std::move(assets));
  }
};

TEST(SampleStreams, TwoAssetsReportHashingThenCopyingInTheirOwnQuarters) {
  Saved saved;
  ASSERT_TRUE(saved.path.has_value()) << saved.path.error();
  // Hashing: source 0..0.25, reference 0.25..0.5; copying in entry order:
  // reference 0.75..1, then source 0.5..0.75.
  const float bounds[4][2] = {{0.0f, 0.25f}, {0.25f, 0.5f}, {0.75f, 1.0f}, {0.5f, 0.75f}};
  const int assets[4] = {0, 1, 1, 0};
  std::size_t stretch = 0;
  float last = -1.0f;
  for (auto [asset, f] : saved.reports) {
    // Each report continues its stretch or opens the next one, in order.
    while (stretch < 4 && !(asset == assets[stretch] && f >= bounds[stretch][0] &&
                            f <= bounds[stretch][1] && f >= last)) {
      ++stretch;
      // The fraction may fall between stretches, as from 1 back to 0.5 when the source is copied
      // last, so the rising order is checked within a stretch only.
      last = -1.0f;
    }
    ASSERT_LT(stretch, 4u) << asset << " " << f;
    last = f;
  }
  EXPECT_EQ(stretch, 3u);
  // The source is copied last and its share ends at 0.75, so the final report is not 1.
  EXPECT_EQ(saved.reports.back(), (std::pair<int, float>{0, 0.75f}));
}

TEST(SampleStreams, ACancelledSaveLeavesNoFile) {
  // The third report comes while the first asset is still being hashed. The directory must be
  // empty afterwards, with no partial file under another name either.
  Saved saved(2);
  ASSERT_FALSE(saved.path.has_value());
  EXPECT_EQ(saved.path.error().message(),
            "I/O error while hashing a local asset at source.f32: cancelled");
  EXPECT_TRUE(std::filesystem::is_empty(saved.dir.path()));
}

TEST(SampleStreams, ASavedSourceReadsInSoxAndBackIntoASink) {
  Saved saved;
  ASSERT_TRUE(saved.path.has_value()) << saved.path.error();
  const std::string file = testing_support::shell_quoted(*saved.path);
  const std::string raw = testing_support::shell_quoted(saved.dir / "s.f32");
  const std::string wav = testing_support::shell_quoted(saved.dir / "s.wav");
  // Needs unzip and sox. The raw entry is declared as 48 kHz stereo little-endian float, so a
  // wrong byte order or layout would change the level or the length.
  const std::string stats = testing_support::checked_output(
      "unzip -p " + file + " audio/source.f32 > " + raw + " && sox -t f32 -r 48000 -c 2 -L " + raw +
      " " + wav + " && sox " + wav + " -n stats 2>&1");
  // 20 * log10(0.5) = -6.02. At 48 samples a cycle, sample 12 falls on the crest, so the sample
  // peak is the full amplitude.
  EXPECT_NE(stats.find("Pk lev dB      -6.02"), std::string::npos) << stats;
  const auto length = stats.find("Length s");
  ASSERT_NE(length, std::string::npos) << stats;
  EXPECT_EQ(stats.substr(stats.find_first_not_of(' ', length + 8), 5), "1.000") << stats;

  const bundle::BundleSpec spec = bundle::BundleSpec::make("nattle", "ntlproject", 1);
  auto read = bundle::read_bundle(spec, *saved.path);
  ASSERT_TRUE(read.has_value()) << read.error();
  std::vector<float> fractions;
  // The progress is mapped to the range 0 to 0.5, so a complete read ends at 0.5.
  SampleSink sink(saved.source->size(), Progress{[&](float f) {
                                                   fractions.push_back(f);
                                                   return true;
                                                 },
                                                 0.0f, 0.5f});
  auto copied = bundle::read_bundle_asset(
      spec, *saved.path, read->manifest, "audio/source.f32",
      [&](std::span<const std::byte> piece) { return sink.write(piece); });
  ASSERT_TRUE(copied.has_value()) << copied.error();
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.back(), 0.5f);
  auto audio = std::move(sink).finish(48000);
  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(*audio->samples, *saved.source);
}

}  // namespace
}  // namespace nattle
