// Damaged files of every container must give an error or a buffer, never a crash.
// SUITE_FUZZ_ITERATIONS raises the number of mutations per container (for sanitizer runs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "codec/decode.h"
#include "codec_test_support.h"
#include "testing/temp_dir.h"

using namespace codec_test;

namespace {

// Encodes one short tone into each container, then decodes damaged copies of it. The test judges
// no audio: a decode may succeed or fail, but a buffer must hold whole frames and an error must
// have a text.
TEST(DecodeFuzz, TruncatedAndBitFlippedFilesNeverCrash) {
  testing_support::TempDir dir;
  const auto src = dir / "src.wav";
  ASSERT_TRUE(run("sox -n -r 22050 -c 2 -b 16 " + q(src) + " synth 0.2 sine 300"));
  const std::vector<std::pair<std::string, std::string>> encoders = {
      {"a.wav", "sox {in} {out}"},
      {"a.aiff", "sox {in} {out}"},
      {"a.flac", "flac -s -f -o {out} {in}"},
      {"a.mp3", "lame --quiet {in} {out}"},
      {"a.ogg", "oggenc -Q -o {out} {in}"},
      {"a.m4a", "ffmpeg -y -i {in} -c:a aac {out}"},
      {"a.caf", "ffmpeg -y -i {in} -f caf {out}"},
      {"a.mka", "ffmpeg -y -i {in} -c:a flac {out}"},
      {"adpcm.wav", "ffmpeg -y -i {in} -c:a adpcm_ima_wav {out}"},
  };
  const char* env = std::getenv("SUITE_FUZZ_ITERATIONS");
  const int iterations = env ? std::atoi(env) : 12;
  // The fixed seed repeats the same random sequence on each run, so a failing mutation can be
  // reproduced from the same encoded files.
  std::mt19937 rng(1234);
  for (const auto& [name, pattern] : encoders) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    std::string cmd = pattern;
    // 4 and 5 are the lengths of the placeholders. Each is searched for just before it is
    // replaced, so the patterns that name the output first work too.
    cmd.replace(cmd.find("{in}"), 4, q(src));
    cmd.replace(cmd.find("{out}"), 5, q(file));
    ASSERT_TRUE(run(cmd)) << cmd;
    const auto original = read_bytes(file);
    const auto damaged = dir / ("damaged-" + name);
    for (int i = 0; i < iterations; ++i) {
      // Each round starts from the intact file, so damage does not build up.
      auto bytes = original;
      if (i % 2 == 0) {
        // Even rounds truncate; both ends of the range are possible, from an empty file to the
        // whole one.
        bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
      } else {
        // Odd rounds flip one bit at 1 to 16 random places, keeping the length.
        const int flips = 1 + static_cast<int>(rng() % 16);
        for (int f = 0; f < flips; ++f)
          bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
      }
      write_bytes(damaged, bytes);
      auto r = codec::decode_audio_file(damaged);
      if (r) {
        EXPECT_EQ(r->samples.size() % r->channels(), 0u);
      } else {
        EXPECT_FALSE(r.error().message().empty());
      }
    }
  }
}

}  // namespace
