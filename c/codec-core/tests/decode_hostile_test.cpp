// Small files whose headers claim huge sizes: each is refused with its text while
// the decode's address space stays within a budget. The decoding library's own
// allocations do not pass through operator new, so the decode runs in a child
// whose address space is limited; the largest operator-new request is watched too
// (a reservation the limit refuses would otherwise go unseen).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "codec_test_support.h"
#include "testing/allocation_counter.h"
#include "testing/temp_dir.h"

using namespace codec_test;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint64_t kBudget = 300'000'000;  // bytes of address space

void append(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}
void le16(Bytes& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// RIFF/WAVE with a 16-bit mono fmt chunk, then `chunks` as given (id, stated
// size, body).
struct Chunk {
  std::string id;
  std::uint32_t size;
  Bytes body;
};
Bytes wave(const std::vector<Chunk>& chunks) {
  Bytes body;
  append(body, "WAVEfmt ");
  le32(body, 16);
  le16(body, 1);
  le16(body, 1);
  le32(body, 8000);
  le32(body, 16000);
  le16(body, 2);
  le16(body, 16);
  for (const Chunk& c : chunks) {
    append(body, c.id);
    le32(body, c.size);
    body.insert(body.end(), c.body.begin(), c.body.end());
  }
  Bytes out;
  append(out, "RIFF");
  le32(out, static_cast<std::uint32_t>(body.size()));
  body.insert(body.begin(), out.begin(), out.end());
  return body;
}

// A LIST/INFO chunk whose entry claims `entry` bytes and the list `list` bytes.
Chunk info_list(std::uint32_t list, std::uint32_t entry) {
  Bytes body;
  append(body, "INFOINAM");
  le32(body, entry);
  append(body, "song");
  return {"LIST", list, body};
}

// The decode's message in a child whose address space may grow by kBudget bytes;
// `largest` receives its largest operator-new request.
std::string message_within_budget(const std::filesystem::path& file, std::size_t& largest) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::uint64_t vm = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) vm = std::stoull(line.substr(7)) * 1024;
    const rlimit limit{vm + kBudget, vm + kBudget};
    ::setrlimit(RLIMIT_AS, &limit);
    std::string message;
    std::size_t request = 0;
    {
      testing_support::AllocationCounter counter;
      auto r = codec::decode_audio_file(file);
      message = r ? "decoded " + std::to_string(r->frames()) + " frames" : r.error().message();
      request = counter.largest_request();
    }
    ssize_t ignored = ::write(pipe_fds[1], &request, sizeof request);
    ignored = ::write(pipe_fds[1], message.data(), message.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || out.size() < sizeof largest) return "child ended abnormally";
  std::memcpy(&largest, out.data(), sizeof largest);
  return out.substr(sizeof largest);
}

TEST(DecodeHostile, SmallFilesClaimingHugeSizesAreRefusedWithinTheBudget) {
  testing_support::TempDir dir;
  const auto src = dir / "src.wav";
  ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + q(src) + " synth 0.05 sine 440"));

  // An MP3 of a few frames whose Info frame's count is patched to 2^31 - 1: about
  // 5 × 10^12 samples claimed by 1.7 kB. Both it and the FLAC below decode to what
  // they hold, reserving no more than their size can.
  ASSERT_TRUE(run("lame --quiet -b 128 " + q(src) + " " + q(dir / "full.mp3")));
  Bytes mp3 = read_bytes(dir / "full.mp3");
  std::size_t tag = 0;
  for (std::size_t i = 0; i + 12 < mp3.size() && tag == 0; ++i)
    if (std::memcmp(mp3.data() + i, "Info", 4) == 0 || std::memcmp(mp3.data() + i, "Xing", 4) == 0)
      tag = i;
  ASSERT_NE(tag, 0u);
  ASSERT_TRUE(mp3[tag + 7] & 1);  // the frame count is present
  for (int i = 0; i < 4; ++i) mp3[tag + 8 + i] = i == 0 ? 0x7f : 0xff;

  // A FLAC stream of its STREAMINFO, claiming 2^36 - 1 samples, and its frames
  // (the other metadata blocks dropped).
  ASSERT_TRUE(run("flac -s -f -o " + q(dir / "full.flac") + " " + q(src)));
  const Bytes encoded = read_bytes(dir / "full.flac");
  ASSERT_EQ(std::memcmp(encoded.data(), "fLaC", 4), 0);
  std::size_t frames_at = 4;
  for (bool last = false; !last;) {
    last = (encoded[frames_at] & 0x80) != 0;
    frames_at += 4 + (std::size_t{encoded[frames_at + 1]} << 16) +
                 (std::size_t{encoded[frames_at + 2]} << 8) + encoded[frames_at + 3];
  }
  Bytes flac(encoded.begin(), encoded.begin() + 8 + 34);  // "fLaC" and STREAMINFO
  flac.insert(flac.end(), encoded.begin() + static_cast<long>(frames_at), encoded.end());
  flac[4] |= 0x80;   // STREAMINFO is the last metadata block
  flac[21] |= 0x0f;  // the total's top 4 bits, then its 32 low bits
  for (int i = 22; i < 26; ++i) flac[i] = 0xff;

  // AIFF whose sound is complete and whose name chunk after it claims 200 MB.
  Bytes aiff_body;
  append(aiff_body, "AIFFCOMM");
  be32(aiff_body, 18);
  const unsigned char comm[] = {0, 1, 0, 0, 0, 2, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  aiff_body.insert(aiff_body.end(), std::begin(comm), std::end(comm));
  append(aiff_body, "SSND");
  be32(aiff_body, 12);
  aiff_body.insert(aiff_body.end(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0});
  append(aiff_body, "NAME");
  be32(aiff_body, 200'000'000);
  append(aiff_body, "name");
  Bytes aiff;
  append(aiff, "FORM");
  be32(aiff, static_cast<std::uint32_t>(aiff_body.size()));
  aiff.insert(aiff.end(), aiff_body.begin(), aiff_body.end());

  const std::string riff = "decode failed: invalid or truncated RIFF chunk";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      // The list claims 1.6 GB; its one entry claims what fits in the claim.
      {"WAV whose LIST/INFO claims 1.6 GB", wave({info_list(1'600'000'000, 1'599'999'980)}), riff},
      {"WAV whose INFO entry claims more than its list",
       wave({info_list(16, 1'000'000'000), {"data", 2, {0, 0}}}), riff},
      {"WAV with a chunk beyond the file", wave({{"bext", 200'000'000, {1, 2, 3}}}), riff},
      {"AIFF with a chunk beyond the form after its sound", aiff,
       "decode failed: invalid or truncated AIFF chunk"},
      {"MP3 claiming 2^31 frames", mp3, "decoded 2351 frames"},
      {"FLAC claiming 2^36 samples", flac, "decoded 2205 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extension a user's file would have steers the format probe.
    const std::string_view name = c.name;
    const auto path = dir / (name.starts_with("MP3")    ? "hostile.mp3"
                             : name.starts_with("FLAC") ? "hostile.flac"
                             : name.starts_with("AIFF") ? "hostile.aiff"
                                                        : "hostile.wav");
    write_bytes(path, c.bytes);
    ASSERT_LT(c.bytes.size(), 10'000u);
    std::size_t largest = 0;
    EXPECT_EQ(message_within_budget(path, largest), c.message);
    EXPECT_LT(largest, kBudget);
  }

  // What a complete file holds still decodes, its sound data cut short or not.
  const Case good[] = {
      {"WAV with a list", wave({info_list(16, 4), {"data", 4, {1, 0, 2, 0}}}), "decoded 2 frames"},
      {"WAV whose data runs past the end", wave({{"data", 1000, {1, 0, 2, 0}}}),
       "decoded 2 frames"},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "good.wav", c.bytes);
    std::size_t largest = 0;
    EXPECT_EQ(message_within_budget(dir / "good.wav", largest), c.message);
  }
}

}  // namespace
