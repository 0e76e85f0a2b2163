/*
 * Checks the sample quantiser, the WAV export writer and the JSON form of the dither setting in
 * memory, without files or outside tools. Small buffers go through write_wav into a MemorySink,
 * and the tests then read header fields and samples at fixed byte offsets. The quantiser is held
 * against a plain reference formula, with a second noise generator stepped in parallel from the
 * same seed. Later tests rely on the writer's order of work: input checks, header, chunks of 4096
 * frames, each preceded by a poll, then the final sizes.
 */
#include "codec/export_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/dither.h"
#include "memory_sink.h"

namespace {

using codec::Dither;
using codec::DitherState;
using codec::WavSampleFormat;
using codec_test::MemorySink;
using codec_test::u16_at;
using codec_test::u32_at;
using pcm::AudioBuffer;
using pcm::ChannelLayout;

AudioBuffer mono(std::vector<float> s, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::mono(), std::move(s), rate);
}
// With planar set, the vector holds the left channel and then the right: {1, 2, 3, 4} means left 1
// 2 and right 3 4.
AudioBuffer stereo(std::vector<float> s, bool planar = false, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::stereo(), std::move(s), rate, planar);
}

// The token passed is fresh, so these writes cannot be cancelled. Tests of cancellation or of the
// progress callback call write_wav directly.
std::expected<void, codec::AudioDecodeError> wav(MemorySink& sink, const AudioBuffer& b,
                                                 WavSampleFormat f, Dither d = Dither::none()) {
  return codec::write_wav(sink, b, f, d, pcm::CancelToken());
}

// The quantiser as defined: std::round (half away from zero), then the clamp.
std::int32_t reference_quantize(float x, unsigned bits, double d) {
  // Full scale is 2^(bits-1): 32768 for 16 bits and 8388608 for 24.
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
  // The dither is given in steps of the target depth and joins before the rounding. Working in
  // double keeps the product exact, since a float is only scaled by a power of two, so half steps
  // stay exact ties.
  const double r = std::round(static_cast<double>(x) * full + d);
  // The range is lopsided: -1.0 maps to -32768, but 1.0 would give 32768 and is cut to 32767. The
  // clamp has to come before the cast, because converting a double outside the integer's range is
  // undefined.
  return static_cast<std::int32_t>(std::clamp(r, -full, full - 1.0));
}

TEST(Quantize, RoundsHalfAwayFromZeroAndSaturates) {
  struct Case {
    float x;
    std::int32_t q16, q24;
  };
  // A 24-bit step is 1/256 of a 16-bit step, which gives the second column: half a 16-bit step is
  // 128, and 0.49 of one is 125.44, rounded to 125.
  const Case cases[] = {
      {0.5f, 16384, 4194304},
      {1.0f, 32767, 8388607},
      {-1.0f, -32768, -8388608},
      {0.5f / 32768, 1, 128},  // exactly half a 16-bit step
      {-0.5f / 32768, -1, -128},
      {0.5f / 8388608, 0, 1},  // exactly half a 24-bit step
      {0.49f / 32768, 0, 125},
      {1.5f, 32767, 8388607},
      {-3.0e38f, -32768, -8388608},
      {0.0f, 0, 0},
      {-0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    DitherState off(Dither::none());
    EXPECT_EQ(codec::quantize_sample(c.x, 16, off), c.q16) << c.x;
    EXPECT_EQ(codec::quantize_sample(c.x, 24, off), c.q24) << c.x;
  }
}

TEST(Quantize, GivesTheBitsOfTheDefinitionWithAndWithoutDither) {
  std::mt19937_64 random(5);
  // The range goes past full scale on both sides so that the clamp is exercised too.
  std::uniform_real_distribution<float> wide(-1.2f, 1.2f);
  const std::uint64_t seed = 0x1234'5678'9ABC'DEF0ull;
  for (unsigned bits : {16u, 24u}) {
    DitherState dithered(Dither::tpdf(seed));
    // This generator mirrors the one inside the dither state. It must start from the same seed and
    // be stepped just as often as the quantiser steps its own, or all later samples disagree.
    base::SplitMix64 noise(seed);
    DitherState plain(Dither::none());
    for (int i = 0; i < 200000; ++i) {
      float x = wide(random);
      // Random values would hardly ever hit a tie. At 16 bits an x of 0.1 is 3276.8 steps and is
      // moved to 3276.5, which must round to 3277. Half of these values are then nudged up by one
      // float, to just past the tie.
      if (i % 4 == 0) {  // values on and next to half steps
        const double step = std::ldexp(1.0, -(static_cast<int>(bits) - 1));
        x = static_cast<float>((std::floor(x / step) + 0.5) * step);
        if (i % 8 == 0) x = std::nextafter(x, 2.0f);
      }
      ASSERT_EQ(codec::quantize_sample(x, bits, plain), reference_quantize(x, bits, 0.0)) << x;
      // The two draws are separate statements because their order matters: the operands of a
      // single subtraction may be evaluated in either order, which could flip the sign of the
      // noise.
      const double first = noise.next_unit();
      const double second = noise.next_unit();
      ASSERT_EQ(codec::quantize_sample(x, bits, dithered),
                reference_quantize(x, bits, first - second))
          << x;
    }
    EXPECT_EQ(dithered.generator.state(), noise.state());  // two steps per sample
    // The generator's state grows by a fixed increment per step, so 200000 samples with two draws
    // each advance it by 400000 increments, wrapping modulo 2^64. Both generators are rebuilt for
    // each depth, so the count starts anew.
    EXPECT_EQ(dithered.generator.state(), seed + 400000 * base::kSplitMix64Increment);
  }
}

TEST(WavWrite, HeadersHaveTheirLayoutAndSizes) {
  // In each row file_bytes is header_bytes plus data_bytes, for example 68 + 3 = 71 for one mono
  // 24-bit frame. The block_align column is the size of one frame over all channels.
  struct Case {
    const char* name;
    AudioBuffer buffer;
    WavSampleFormat format;
    std::size_t file_bytes, header_bytes, data_bytes;
    std::uint16_t block_align, bits;
  };
  const Case cases[] = {
      {"mono 16-bit, 3 frames", mono({0.1f, 0.2f, 0.3f}), WavSampleFormat::Int16, 50, 44, 6, 2, 16},
      {"stereo 24-bit, 1 frame", stereo({0.1f, 0.2f}), WavSampleFormat::Int24, 74, 68, 6, 6, 24},
      {"mono 24-bit, odd data chunk", mono({0.1f}), WavSampleFormat::Int24, 71, 68, 3, 3, 24},
      {"stereo float, 2 frames", stereo({0.1f, 0.2f, 0.3f, 0.4f}), WavSampleFormat::Float32, 84, 68,
       16, 8, 32},
      {"empty 16-bit", mono({}), WavSampleFormat::Int16, 44, 44, 0, 2, 16},
      {"empty 24-bit", mono({}), WavSampleFormat::Int24, 68, 68, 0, 3, 24},
      {"empty float", stereo({}), WavSampleFormat::Float32, 68, 68, 0, 8, 32},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    ASSERT_TRUE(wav(sink, c.buffer, c.format)) << c.name;
    const auto& b = sink.bytes;
    ASSERT_EQ(b.size(), c.file_bytes) << c.name;
    const std::uint16_t channels = static_cast<std::uint16_t>(c.buffer.channels());
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own tag and size field, eight bytes: a 50-byte file stores 42.
    EXPECT_EQ(u32_at(b, 4), c.file_bytes - 8) << c.name;
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16_at(b, 22), channels);
    EXPECT_EQ(u32_at(b, 24), 48000u);
    // Bytes per second are the rate times the frame size: 48000 * 6 = 288000 for 24-bit stereo.
    EXPECT_EQ(u32_at(b, 28), 48000u * c.block_align) << c.name;
    EXPECT_EQ(u16_at(b, 32), c.block_align) << c.name;
    EXPECT_EQ(u16_at(b, 34), c.bits) << c.name;
    // The tag and size of the data chunk take the last eight bytes of the header, so the tag is at
    // 36 or at 60.
    const std::size_t data_at = c.header_bytes - 8;
    EXPECT_EQ(std::memcmp(b.data() + data_at, "data", 4), 0) << c.name;
    EXPECT_EQ(u32_at(b, data_at + 4), c.data_bytes) << c.name;
    // The sizes are settled last, so the sink is not left at the end of the file. A caller that
    // went on writing from here would overwrite samples.
    EXPECT_EQ(sink.position(), c.header_bytes) << c.name;  // just after the data size
    EXPECT_GE(sink.flushes, 1);
    // 16-bit files use the plain form: a 16-byte format chunk with tag 1.
    if (c.header_bytes == 44) {
      EXPECT_EQ(u32_at(b, 16), 16u);
      EXPECT_EQ(u16_at(b, 20), 1);
    } else {
      // The other formats use the extensible form. Its chunk holds the 16 plain bytes, a 2-byte
      // extension size and the 22-byte extension, 40 in all; the speaker mask is 1 for mono and 3
      // for a stereo pair.
      const bool is_float = c.format == WavSampleFormat::Float32;
      EXPECT_EQ(u32_at(b, 16), 40u);
      EXPECT_EQ(u16_at(b, 20), 0xFFFE);
      EXPECT_EQ(u16_at(b, 36), 22);
      EXPECT_EQ(u16_at(b, 38), c.bits);
      EXPECT_EQ(u32_at(b, 40), channels == 1 ? 0x1u : 0x3u) << c.name;
      // Just the first byte depends on the format, 3 for float and 1 for integer samples; the
      // other fifteen are the same for both.
      const std::uint8_t guid[16] = {is_float ? std::uint8_t{3} : std::uint8_t{1},
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0x10,
                                     0,
                                     0x80,
                                     0,
                                     0,
                                     0xAA,
                                     0,
                                     0x38,
                                     0x9B,
                                     0x71};
      EXPECT_EQ(std::memcmp(b.data() + 44, guid, 16), 0) << c.name;
    }
  }
}

TEST(WavWrite, SamplesAreWrittenFrameByFrameInEveryFormat) {
  // Planar input comes out interleaved; float samples beyond full scale are kept.
  const AudioBuffer planar = stereo({0.5f, -1.0f, 1.5f, 0.25f}, true);  // L: .5 -1, R: 1.5 .25
  const AudioBuffer interleaved = stereo({0.5f, 1.5f, -1.0f, 0.25f});
  for (WavSampleFormat f :
       {WavSampleFormat::Int16, WavSampleFormat::Int24, WavSampleFormat::Float32}) {
    MemorySink a, b;
    ASSERT_TRUE(wav(a, planar, f));
    ASSERT_TRUE(wav(b, interleaved, f));
    EXPECT_EQ(a.bytes, b.bytes);
  }
  MemorySink s16, s24, f32;
  ASSERT_TRUE(wav(s16, planar, WavSampleFormat::Int16));
  const std::vector<std::uint8_t> pcm16(s16.bytes.begin() + 44, s16.bytes.end());
  // The frames are (0.5, 1.5) and (-1, 0.25). Low byte first, 16384 is 00 40, the clipped 1.5 is
  // FF 7F, -32768 is 00 80 and 8192 is 00 20.
  EXPECT_EQ(pcm16, (std::vector<std::uint8_t>{0x00, 0x40, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x20}));
  ASSERT_TRUE(wav(s24, planar, WavSampleFormat::Int24));
  const std::vector<std::uint8_t> pcm24(s24.bytes.begin() + 68, s24.bytes.end());
  EXPECT_EQ(pcm24, (std::vector<std::uint8_t>{0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80,
                                              0x00, 0x00, 0x20}));
  ASSERT_TRUE(wav(f32, planar, WavSampleFormat::Float32));
  // The name counts in the planar input, where 1.5 is the third value. In the file it is the
  // second, the right sample of the first frame, hence four bytes after the header.
  float third;
  std::memcpy(&third, f32.bytes.data() + 68 + 4, 4);
  EXPECT_EQ(third, 1.5f);
}

TEST(WavWrite, DitherIsReproducibleAndTouchesOnlyTheLowBits) {
  std::vector<float> tone(20000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  const AudioBuffer buffer = mono(tone);
  MemorySink first, again, other, plain;
  ASSERT_TRUE(wav(first, buffer, WavSampleFormat::Int16, Dither::tpdf(42)));
  ASSERT_TRUE(wav(again, buffer, WavSampleFormat::Int16, Dither::tpdf(42)));
  ASSERT_TRUE(wav(other, buffer, WavSampleFormat::Int16, Dither::tpdf(43)));
  ASSERT_TRUE(wav(plain, buffer, WavSampleFormat::Int16));
  EXPECT_EQ(first.bytes, again.bytes);
  std::size_t differing = 0;
  // The walk goes straight over the 16-bit samples behind the 44-byte header. The cast restores
  // the sign: 0xFFFF is -1, not 65535, without which differences around zero would look huge.
  for (std::size_t at = 44; at < first.bytes.size(); at += 2) {
    const auto a = static_cast<std::int16_t>(u16_at(first.bytes, at));
    const auto b = static_cast<std::int16_t>(u16_at(other.bytes, at));
    const auto p = static_cast<std::int16_t>(u16_at(plain.bytes, at));
    differing += a != b;
    // Each dithered sample lies at most one step from the plain one, so two seeds can be at most
    // two steps apart.
    EXPECT_LE(std::abs(a - b), 2) << at;  // the dither is under one step either way
    EXPECT_LE(std::abs(a - p), 1) << at;
  }
  // Guards against dither that is accepted but has no effect: more than 5000 of the 20000 samples
  // must change with the seed.
  EXPECT_GT(differing, tone.size() / 4);
}

TEST(WavWrite, RefusesBadInputBeforeTheFirstByte) {
  struct Case {
    const char* name;
    AudioBuffer buffer;
    WavSampleFormat format;
    Dither dither;
    std::string message;
  };
  // In the NaN case below a good sample comes first. The sink still has to stay empty, so the
  // whole buffer must be checked before the header goes out.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"float with dither", mono({0.1f}), WavSampleFormat::Float32, Dither::tpdf(1),
       "invalid input: dither is only defined for integer PCM"},
      {"multichannel", AudioBuffer(ChannelLayout::multi(3), {0, 0, 0}, 48000),
       WavSampleFormat::Int16, Dither::none(),
       "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
      {"NaN", mono({0.1f, nan}), WavSampleFormat::Int24, Dither::none(),
       "invalid input: PCM contains a nonfinite sample"},
      {"no rate", mono({0.1f}, 0), WavSampleFormat::Int16, Dither::none(),
       "invalid input: PCM needs a sample rate and complete mono or stereo frames"},
      {"byte rate beyond 32 bits", stereo({0.1f, 0.2f}, false, 600'000'000),
       WavSampleFormat::Float32, Dither::none(),
       "invalid input: PCM payload or rate exceeds RIFF limits"},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    auto r = wav(sink, c.buffer, c.format, c.dither);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, codec::AudioDecodeError::Kind::InvalidInput);
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_TRUE(sink.bytes.empty()) << c.name;
  }
  // The highest rate that fits stereo float: 536870911 * 8 = 4294967288 is still within 32 bits,
  // while the 600000000 of the refused case gives 4800000000.
  MemorySink sink;
  EXPECT_TRUE(wav(sink, stereo({0.1f, 0.2f}, false, 536'870'911), WavSampleFormat::Float32));
}

TEST(WavWrite, CancelledOrFailingWritesStopWithTheSizesOfWhatWasWritten) {
  const AudioBuffer buffer = mono(std::vector<float>(10000, 0.25f));
  pcm::CancelToken cancelled;
  cancelled.cancel();
  MemorySink sink;
  // The header is written before the token is first looked at, so a cancelled export is still a
  // well-formed empty WAV: the RIFF size is 44 - 8 = 36 and the data size is 0.
  auto r = codec::write_wav(sink, buffer, WavSampleFormat::Int16, Dither::none(), cancelled);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "io error: operation interrupted");
  ASSERT_EQ(sink.bytes.size(), 44u);  // the header and no sample
  EXPECT_EQ(u32_at(sink.bytes, 4), 36u);
  EXPECT_EQ(u32_at(sink.bytes, 40), 0u);

  MemorySink full;
  // The limit is 8336 bytes. The first chunk ends at 44 + 8192 = 8236 and fits; the second would
  // end at 16428 and is refused whole. The size fields lie far below the limit, so they can still
  // be corrected on the full sink.
  full.capacity = 44 + 8192 + 100;  // room for one of the three 4096-frame chunks
  auto failed = wav(full, buffer, WavSampleFormat::Int16);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, codec::AudioDecodeError::Kind::Io);
  EXPECT_EQ(failed.error().message(), std::string("io error: ") + std::strerror(ENOSPC));
  EXPECT_EQ(u32_at(full.bytes, 40), 8192u);  // one chunk of 4096 frames made it
  EXPECT_EQ(u32_at(full.bytes, 4), 36u + 8192u);
}

TEST(WavWrite, ReportsFramesAtEveryPollAndMayStopThere) {
  const AudioBuffer buffer = mono(std::vector<float>(10000, 0.25f));
  std::vector<std::uint64_t> seen;
  MemorySink sink;
  ASSERT_TRUE(codec::write_wav(sink, buffer, WavSampleFormat::Int24, Dither::none(),
                               pcm::CancelToken(),
                               [&](std::uint64_t frames) { seen.push_back(frames); }));
  // The callback gets the number of frames already written, before each chunk and once more at the
  // end. The last step is the remaining 10000 - 8192 = 1808 frames.
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 4096, 8192, 10000}));

  // Cancelling from the observer stops before the chunk it was told about.
  pcm::CancelToken token;
  MemorySink stopped;
  auto r = codec::write_wav(stopped, buffer, WavSampleFormat::Int16, Dither::none(), token,
                            [&](std::uint64_t frames) {
                              // The callback must run before the token is looked at within the
                              // same poll. In the other order a second chunk would still be
                              // written and the data size would be 16384.
                              if (frames == 4096) token.cancel();
                            });
  ASSERT_FALSE(r);
  EXPECT_EQ(u32_at(stopped.bytes, 40), 8192u);  // exactly one chunk of 16-bit mono
}

TEST(DitherJson, ReadsAndWritesBothVariants) {
  namespace json = base::json;
  // A row uses either expected or message: without an expected value the read must fail with
  // exactly that text.
  struct Case {
    const char* text;
    std::optional<Dither> expected;
    const char* message;
  };
  // The accepted rows show how lenient reading is: none may be a string or a key with null, the
  // seed may come in an object or a one-element array, unknown fields are ignored, and the full
  // unsigned 64-bit range is allowed. The columns count from 1; for the missing seed, 10 is the
  // inner closing brace.
  const Case cases[] = {
      {R"("none")", Dither::none(), nullptr},
      {R"({"none":null})", Dither::none(), nullptr},
      {R"({"tpdf":{"seed":18446744073709551615}})", Dither::tpdf(UINT64_MAX), nullptr},
      {R"({"tpdf":{"seed":7,"depth":2}})", Dither::tpdf(7), nullptr},
      {R"({"tpdf":[9]})", Dither::tpdf(9), nullptr},
      {R"("tpdf")", std::nullopt,
       "invalid type: string \"tpdf\", expected struct variant Dither::Tpdf at line 1 column 1"},
      {R"({"tpdf":{}})", std::nullopt, "missing field `seed` at line 1 column 10"},
      {R"({"tpdf":{"seed":1,"seed":2}})", std::nullopt,
       "duplicate field `seed` at line 1 column 19"},
      {R"({"tpdf":{"seed":-1}})", std::nullopt,
       "invalid value: integer `-1`, expected u64 at line 1 column 17"},
      {R"("rect")", std::nullopt,
       "unknown variant `rect`, expected `none` or `tpdf` at line 1 column 1"},
      {R"({"none":1})", std::nullopt,
       "invalid type: integer `1`, expected unit variant at line 1 column 9"},
  };
  for (const Case& c : cases) {
    // The parse result is dereferenced unchecked, so each text in the table must be valid JSON.
    // The refusals tested here come from the codec, not from the parser.
    auto read = codec::DitherCodec::read(*json::parse(c.text));
    if (c.expected) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().text();
      EXPECT_EQ(*read, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error().text(), c.message);
    }
  }
  // Writing has one fixed form per variant, even though reading accepts several.
  EXPECT_EQ(json::to_text<codec::DitherCodec>(Dither::none()), R"("none")");
  EXPECT_EQ(json::to_text<codec::DitherCodec>(Dither::tpdf(42)), R"({"tpdf":{"seed":42}})");
}

}  // namespace
