// Asset links: fingerprints under the resource limit, importing audio files as
// assets and re-verifying a linked file.

#include "ludmark/infra/project/asset_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "codec/wav_writer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ludmark::ProjectError;
using testing_support::checked_output;
using testing_support::shell_quoted;

// Checks fingerprinting, importing and re-verifying against real files in a temporary directory.
// Expected values come from outside the code under test where possible: sha256sum and stat for
// fingerprints, and sox, flac, lame and oggenc to produce the other containers, so these commands
// must be installed. Refusals are mostly compared by their exact text. Where a test covers
// cancelling, it does so last, because the token is shared by the calls before it. Writing to an
// existing path replaces its content, which the re-verification test uses to change a linked file.
void write_bytes(const fs::path& path, std::size_t count, char fill = 'a') {
  std::ofstream(path, std::ios::binary) << std::string(count, fill);
}

// A float WAV file of interleaved samples.
void write_float_wav(const fs::path& path, std::uint16_t channels, std::uint32_t rate,
                     const std::vector<float>& samples) {
  // The last two values ask for 32-bit float samples, so a NaN put into the vector survives into
  // the file.
  auto wav = codec::WavWriter::create(path, {channels, rate, 32, true});
  ASSERT_TRUE(wav);
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

std::vector<float> tone(std::size_t frames, std::size_t channels) {
  std::vector<float> s(frames * channels);
  // The phase follows the sample index, not the frame, so the channels differ slightly: stereo
  // frame 0 holds sin(0) and sin(0.01), each times 0.25.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
  return s;
}

std::string text_of(const ProjectError& e) {
  return e.text();
}

TEST(FingerprintFile, MatchesSha256sumAndTheLimitIsInclusive) {
  testing_support::TempDir dir;
  const fs::path file = dir / "take.bin";
  write_bytes(file, 70000);  // more than one chunk
  pcm::CancelToken cancel;

  auto print = ludmark::fingerprint_file(file, 70000, cancel);
  ASSERT_TRUE(print) << text_of(print.error());
  // sha256sum prints 64 hex digits and then the file name, so only the digits are compared.
  EXPECT_EQ(print->sha256, checked_output("sha256sum " + shell_quoted(file)).substr(0, 64));
  // The newline is added because stat ends its output with one.
  EXPECT_EQ(std::to_string(print->encoded_bytes) + "\n",
            checked_output("stat -c %s " + shell_quoted(file)));
  EXPECT_TRUE(print->is_valid());

  // One byte less than the file's size is refused, while 70000 above was accepted: the limit
  // itself is still allowed.
  auto over = ludmark::fingerprint_file(file, 69999, cancel);
  ASSERT_FALSE(over);
  EXPECT_EQ(text_of(over.error()),
            "invalid project: file is not a regular source or exceeds the project resource limit");
}

TEST(FingerprintFile, RefusesWhatIsNotARegularSource) {
  testing_support::TempDir dir;
  const fs::path file = dir / "take.bin";
  write_bytes(file, 10);
  // The link points at a readable regular file, so its refusal is about the link and not about the
  // target.
  fs::create_symlink(file, dir / "link.bin");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  pcm::CancelToken cancel;
  struct Case {
    fs::path path;
    std::string text;
  };
  const Case cases[] = {
      {dir / "folder", "invalid project: file is not a regular source"},
      {dir / "link.bin", "invalid project: file is not a regular source"},
      // Opened without waiting for a writer, then refused by its own metadata.
      {dir / "pipe",
       "invalid project: file is not a regular source or exceeds the project resource limit"},
      {dir / "missing.bin", "No such file or directory"},
      // Says 0 bytes and reads more: the file changed while it was read.
      {"/proc/self/status",
       "audio asset bytes differ from the recorded identity at /proc/self/status"},
  };
  for (const Case& c : cases) {
    // The limit of 1 MiB is far above the 10-byte file, so size is not what refuses the folder or
    // the link.
    auto print = ludmark::fingerprint_file(c.path, 1 << 20, cancel);
    ASSERT_FALSE(print) << c.path;
    EXPECT_EQ(text_of(print.error()), c.text) << c.path;
  }
  // The 10-byte file fits the limit of 100, which leaves the cancelled token as the only reason to
  // fail.
  cancel.cancel();
  auto cancelled = ludmark::fingerprint_file(file, 100, cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), ProjectError::cancelled());
}

TEST(ImportAudioAsset, LearnsTheGeometryOfAProjectFile) {
  testing_support::TempDir dir;
  const fs::path file = dir / "lead.wav";
  write_float_wav(file, 2, 48000, tone(100000, 2));
  codec::AudioDecodeLimits limits;
  limits.max_encoded_bytes = 1 << 30;
  limits.max_channels = 2;
  limits.max_duration_seconds = 14400;
  limits.min_sample_rate = 8000;
  limits.max_sample_rate = 192000;
  pcm::CancelToken cancel;

  // A path with a detour resolves to the canonical one; small packets change nothing.
  auto asset = ludmark::import_audio_asset(dir / "." / "lead.wav", 1 << 30, limits, 4096, cancel);
  ASSERT_TRUE(asset) << text_of(asset.error());
  EXPECT_EQ(asset->path, fs::canonical(file).string());
  EXPECT_FALSE(asset->id.is_nil());
  EXPECT_EQ(asset->sample_rate, 48000u);
  EXPECT_EQ(asset->channels, 2u);
  EXPECT_EQ(asset->source_frames, 100000u);
  // The import must record the same identity that fingerprinting the file on its own gives.
  EXPECT_EQ(asset->fingerprint, *ludmark::fingerprint_file(file, 1 << 30, cancel));
  EXPECT_TRUE(asset->verify_file(cancel));

  // The other project containers: the frame count is what the decoder yields.
  const std::string in = shell_quoted(dir / "lead16.wav");
  // One 16-bit WAV made from the float file feeds all the encoders below.
  checked_output("sox " + shell_quoted(file) + " -b 16 " + in);
  const std::pair<const char*, std::string> encoders[] = {
      {"lead.flac", "flac -s -f -o {out} " + in},
      {"lead.mp3", "lame --quiet " + in + " {out}"},
      {"lead.aiff", "sox " + in + " {out}"},
      {"lead.ogg", "oggenc -Q -o {out} " + in},
  };
  for (const auto& [name, command] : encoders) {
    std::string line = command;
    // Each command holds the placeholder once, and 5 is the length of "{out}"; a command without
    // it would make replace throw.
    line.replace(line.find("{out}"), 5, shell_quoted(dir / name));
    checked_output(line);
    auto encoded = ludmark::import_audio_asset(dir / name, 1 << 30, limits, 65536, cancel);
    ASSERT_TRUE(encoded) << name << ": " << text_of(encoded.error());
    auto decoded = codec::decode_audio_file(dir / name);
    ASSERT_TRUE(decoded) << name;
    // Compared with a full decode and not with 100000, since a lossy codec such as MP3 may add
    // padding frames.
    EXPECT_EQ(encoded->source_frames, decoded->frames()) << name;
    EXPECT_EQ(encoded->channels, 2u) << name;
    EXPECT_EQ(encoded->sample_rate, 48000u) << name;
  }
}

TEST(ImportAudioAsset, RefusesUnusableAudio) {
  testing_support::TempDir dir;
  std::vector<float> with_nan = tone(1000, 1);
  // A single NaN halfway through, so checking only the first samples would miss it.
  with_nan[500] = std::nanf("");
  write_float_wav(dir / "nan.wav", 1, 44100, with_nan);
  write_float_wav(dir / "three.wav", 3, 44100, tone(1000, 3));
  // One hertz below the minimum set in the limits.
  write_float_wav(dir / "slow.wav", 1, 7999, tone(1000, 1));
  // 8000 Hz mono is within the limits, so only the container can be refused.
  checked_output("sox -n -r 8000 -c 1 " + shell_quoted(dir / "tone.au") + " synth 0.1 sine 440");
  write_bytes(dir / "empty.wav", 0);
  codec::AudioDecodeLimits limits;
  limits.max_channels = 2;
  limits.max_duration_seconds = 14400;
  limits.min_sample_rate = 8000;
  limits.max_sample_rate = 192000;
  pcm::CancelToken cancel;
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"nan.wav", "invalid project: original audio contains nonfinite samples"},
      {"three.wav", "audio decoded channel count exceeds its limit (3 > 2)"},
      {"slow.wav", "invalid input: decoded sample rate 7999 Hz is outside 8000..=192000 Hz"},
      {"tone.au", "invalid project: project assets must be WAV, FLAC, MP3, AIFF or Ogg audio"},
      {"missing.wav", "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto asset = ludmark::import_audio_asset(dir / c.name, 1 << 30, limits, 65536, cancel);
    ASSERT_FALSE(asset) << c.name;
    EXPECT_EQ(text_of(asset.error()), c.text) << c.name;
  }
  auto empty = ludmark::import_audio_asset(dir / "empty.wav", 1 << 30, limits, 65536, cancel);
  ASSERT_FALSE(empty);
  // Only the kind is pinned here: a file of 0 bytes must fail as an audio error, whatever its
  // wording.
  EXPECT_EQ(empty.error().kind, ProjectError::Kind::Audio);

  cancel.cancel();
  // This file was refused above for its three channels; now the cancel must win over that refusal.
  auto cancelled = ludmark::import_audio_asset(dir / "three.wav", 1 << 30, limits, 65536, cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), ProjectError::cancelled());
}

TEST(VerifyAssetFile, MissingAndChangedFiles) {
  testing_support::TempDir dir;
  const fs::path file = dir / "lead.bin";
  write_bytes(file, 5000);
  pcm::CancelToken cancel;
  ludmark::AudioAsset asset;
  // A fixed id, because the message for a missing file spells it out.
  asset.id = ludmark::AssetId{base::Uuid{0x67e5504410b1426full, 0x9247bb680e5fe0c8ull}};
  // The detour through "." separates two spellings: a changed file is reported by its canonical
  // path, a missing one by the path as stored, since a file that is gone can no longer be
  // resolved.
  asset.path = (dir / "." / "lead.bin").string();
  // Plain bytes are enough, as verification compares the fingerprint and does not decode audio;
  // the sample geometry is left unset.
  asset.fingerprint = *ludmark::fingerprint_file(file, 5000, cancel);
  ASSERT_TRUE(asset.verify_file(cancel));
  const std::string canonical = fs::canonical(file).string();

  // With the length unchanged, only the digest can reveal the difference.
  write_bytes(file, 5000, 'b');  // the same length, other bytes
  EXPECT_EQ(asset.verify_file(cancel).error(), ProjectError::asset_changed(canonical));
  write_bytes(file, 4999);
  EXPECT_EQ(asset.verify_file(cancel).error(), ProjectError::asset_changed(canonical));
  fs::remove(file);
  auto missing = asset.verify_file(cancel);
  ASSERT_FALSE(missing);
  EXPECT_EQ(text_of(missing.error()),
            "audio asset 67e55044-10b1-426f-9247-bb680e5fe0c8 is missing at " + asset.path);
}

}  // namespace
