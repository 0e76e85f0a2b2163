// Decoding from memory, and the AIFF chunk check that runs on the bytes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/decode.h"
#include "codec_test_support.h"
#include "testing/temp_dir.h"

using codec::AudioDecodeLimits;
using codec::check_aiff_chunks;
using codec::decode_audio_bytes;
using namespace codec_test;

namespace {

using Bytes = std::vector<unsigned char>;

// The high byte goes first, with shifts of 24, 16, 8 and 0, as AIFF stores its sizes.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// The declared size is kept apart from the data so that a case can claim more bytes than the chunk
// holds.
struct Chunk {
  std::string id;
  Bytes data;
  std::uint32_t declared;  // the size field as written
};

// Builds an honest chunk, whose declared size equals its data; a case that lies about the size
// fills in Chunk directly.
Chunk chunk(std::string id, Bytes data) {
  const auto size = static_cast<std::uint32_t>(data.size());
  return {std::move(id), std::move(data), size};
}

// FORM/AIFF of the chunks, each padded to an even length; `form_extra` is added
// to the form size written.
Bytes form(const std::vector<Chunk>& chunks, std::int64_t form_extra = 0) {
  // The form type belongs to the body because the form size counts it, but not the eight bytes of
  // FORM and the size itself.
  Bytes body = {'A', 'I', 'F', 'F'};
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    // The claimed size is written, while the bytes and padding that follow come from the real
    // data.
    put_be32(body, c.declared);
    body.insert(body.end(), c.data.begin(), c.data.end());
    // The pad byte is not counted in the chunk's own size but is counted in the form's: a 5-byte
    // NAME declares 5 and takes 8 + 5 + 1 = 14 bytes.
    if (c.data.size() % 2) body.push_back(0);
  }
  Bytes out = {'F', 'O', 'R', 'M'};
  // For COMM and SSND the body is 4 + 26 + 24 = 54 bytes; an extra of 2 writes 56, two more than
  // follow the size field.
  put_be32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(body.size()) + form_extra));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// COMM: 1 channel, 4 frames, 16 bits, 44100 Hz as 80-bit extended.
const Bytes kComm = {0, 1, 0, 0, 0, 4, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
// SSND: offset and block size, then four 16-bit frames.
const Bytes kSsnd = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};

// The span borrows the vector's storage, so the vector must outlive its use.
std::span<const std::uint8_t> view(const Bytes& b) {
  return {b.data(), b.size()};
}

TEST(AiffChunkCheck, TableOfChunkLists) {
  // One byte short of the 18 that COMM needs. form() pads it to even length, so the SSND header
  // after it stays in place and only the COMM size is at fault.
  Bytes short_comm(kComm.begin(), kComm.begin() + 17);
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
  };
  // Cut to one byte less than the 12 that hold FORM, its size and the form type. The check lets
  // such input through, as it does bytes that are not a form.
  Bytes eleven = form({chunk("COMM", kComm), chunk("SSND", kSsnd)});
  eleven.resize(11);
  const Case cases[] = {
      {"common then sound", form({chunk("COMM", kComm), chunk("SSND", kSsnd)}), true},
      {"sound before common", form({chunk("SSND", kSsnd), chunk("COMM", kComm)}), false},
      {"17-byte common", form({chunk("COMM", short_comm), chunk("SSND", kSsnd)}), false},
      {"form size above the length", form({chunk("COMM", kComm), chunk("SSND", kSsnd)}, 2), false},
      {"padded 5-byte name first",
       form({chunk("NAME", {'m', 'e', 'l', 'o', 'd'}), chunk("COMM", kComm), chunk("SSND", kSsnd)}),
       true},
      {"no sound chunk", form({chunk("COMM", kComm)}), false},
      {"7-byte sound chunk", form({chunk("COMM", kComm), chunk("SSND", Bytes(7, 0))}), false},
      {"chunk past the form end", form({chunk("COMM", kComm), Chunk{"SSND", kSsnd, 100}}), false},
      {"only eleven bytes pass unlooked at", eleven, true},
      {"not a form", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0}, true},
  };
  // Every refused case must give the same message, whichever rule it breaks.
  for (const Case& c : cases) {
    auto r = check_aiff_chunks(view(c.bytes));
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (!r) {
      EXPECT_EQ(r.error().message(), "decode failed: invalid or truncated AIFF chunk") << c.name;
    }
  }
}

TEST(AiffChunkCheck, OddChunkWithoutItsPadByteIsRefused) {
  // Without the pad byte the next chunk header is read one byte early.
  Bytes bytes =
      form({chunk("NAME", {'m', 'e', 'l', 'o', 'd'}), chunk("COMM", kComm), chunk("SSND", kSsnd)});
  // The pad byte's index is 12 for the form header and type, 8 for the NAME header and 5 for the
  // name, which is 25.
  bytes.erase(bytes.begin() + 12 + 8 + 5);
  // The form size drops from 68 to 67 with the byte removed, so it still matches the length and
  // the refusal comes from the misplaced chunk header. Byte 7 is the size's lowest and not zero,
  // so no borrow is needed.
  bytes[7] = static_cast<unsigned char>(bytes[7] - 1);
  EXPECT_FALSE(check_aiff_chunks(view(bytes)).has_value());
}

TEST(DecodeBytes, HandMadeAiffDecodesAllItsFramesFromMemory) {
  const Bytes bytes =
      form({chunk("NAME", {'m', 'e', 'l', 'o', 'd'}), chunk("COMM", kComm), chunk("SSND", kSsnd)});
  auto r = decode_audio_bytes(view(bytes), AudioDecodeLimits{});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->frames(), 4u);
  EXPECT_FLOAT_EQ(r->samples[3], 1024.0f / 32768.0f);  // big-endian 0x0400

  // The same chunks in the wrong order show that decoding from memory reports the chunk check's
  // own error.
  const Bytes wrong_order = form({chunk("SSND", kSsnd), chunk("COMM", kComm)});
  auto refused = decode_audio_bytes(view(wrong_order), AudioDecodeLimits{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "decode failed: invalid or truncated AIFF chunk");
}

// Files of outside tools decode from memory to the frame count soxi gives, the
// AIFF ones with their sound size as stored; other kinds pass the check unchanged.
TEST(DecodeBytes, SoxFilesDecodeToTheirFrameCount) {
  testing_support::TempDir dir;
  const auto source = dir.path() / "source.wav";
  ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + q(source) + " synth 1 sine 440 sine 660"));
  const char* names[] = {"sound.aiff", "sound.aifc", "sound.wav", "sound.flac"};
  for (const char* name : names) {
    const auto path = dir.path() / name;
    ASSERT_TRUE(run("sox " + q(source) + " " + q(path))) << name;
    const Bytes bytes = read_bytes(path);
    EXPECT_TRUE(check_aiff_chunks(view(bytes))) << name;
    auto r = decode_audio_bytes(view(bytes), AudioDecodeLimits{});
    ASSERT_TRUE(r) << name << ": " << r.error();
    // soxi -s prints samples per channel, which is the frame count, and capture removes its line
    // end so the two texts compare equal.
    EXPECT_EQ(std::to_string(r->frames()), capture("soxi -s " + q(path))) << name;
    EXPECT_EQ(r->channels(), 2u) << name;
  }
}

TEST(DecodeBytes, LimitsAndEmptyBytes) {
  // A file of 62 bytes holding 4 frames: 8 bytes of form header and 54 of body. Each limit below
  // is set just to fail against these, with the other limits left at their defaults.
  const Bytes bytes = form({chunk("COMM", kComm), chunk("SSND", kSsnd)});
  AudioDecodeLimits small;
  small.max_encoded_bytes = 10;
  AudioDecodeLimits frames;
  frames.max_frames = 3;
  AudioDecodeLimits zero;
  // A zero limit is refused as invalid input and does not mean unlimited.
  zero.max_channels = 0;
  struct Case {
    const char* name;
    Bytes bytes;
    AudioDecodeLimits limits;
    std::string message;
  };
  const Case cases[] = {
      {"encoded bytes", bytes, small,
       "audio encoded byte count exceeds its limit (" + std::to_string(bytes.size()) + " > 10)"},
      {"frames", bytes, frames, "audio decoded frame count exceeds its limit (4 > 3)"},
      {"zero limit", bytes, zero,
       "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range"},
      {"empty", {}, AudioDecodeLimits{}, "invalid input: audio bytes are empty"},
  };
  for (const Case& c : cases) {
    auto r = decode_audio_bytes(view(c.bytes), c.limits);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

}  // namespace
