/*
 * Builds packed-model containers byte by byte and checks what the library makes of them, first in
 * memory and then as files. A container is a 46-byte header (4 bytes magic, 1 version, 1 stride, 8
 * length, 32 SHA-256) followed by zstd frames of the shuffled model. Valid ones come from pack(),
 * which shuffles, splits, compresses and hands the result to container(); bad ones mostly call
 * container() directly with one part wrong. The tests then decode through unpack(), which sets no
 * caller limit, or through unpack_packed_model() where the limits are the point.
 */
#include "onnx/packed_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zstd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_files.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"

namespace {

using Bytes = std::vector<std::byte>;

// Cases about the container itself, not about what the caller expects.
const onnx::ModelExpectation kAnySize{UINT64_MAX, std::nullopt};

// Neither caller check can interfere here: no length exceeds UINT64_MAX and nullopt names no
// digest, so a refusal comes from the container's own content.
std::expected<Bytes, std::string> unpack(std::span<const std::byte> container) {
  return onnx::unpack_packed_model(container, kAnySize);
}

Bytes text_bytes(std::string_view text) {
  Bytes out(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = std::byte(text[i]);
  return out;
}

// The cast keeps the low 8 bits, giving 3, 10, 17 and so on. As 7 is odd, the values repeat only
// after 256 bytes, so a byte that lands in a neighbouring place shows up in a comparison.
Bytes counting_bytes(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::byte(i * 7 + 3);
  return out;
}

// Straightforward reference shuffle, independent of the library's.
Bytes reference_shuffle(const Bytes& data, std::size_t stride) {
  Bytes out;
  // Whole elements only. With 10 bytes and stride 4, k is 2: the planes take indexes 0 4, 1 5, 2
  // 6, 3 7, and the tail loop below adds 8 and 9 as they are. The stride must not be 0.
  const std::size_t k = data.size() / stride;
  for (std::size_t p = 0; p < stride; ++p)
    for (std::size_t i = 0; i < k; ++i) out.push_back(data[i * stride + p]);
  for (std::size_t i = stride * k; i < data.size(); ++i) out.push_back(data[i]);
  return out;
}

Bytes zstd_frame(const Bytes& data) {
  // The bound is the worst case for one call, so the buffer cannot be too small; n then cuts it to
  // the real frame. Empty data still gives a frame with some bytes in it.
  Bytes out(ZSTD_compressBound(data.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// The defaults describe a well-formed header of an empty model except for the digest, which stays
// zero. Tests fill it by position, so the order of the fields matters to each brace list below.
struct Header {
  std::string magic = "OPAK";
  std::uint8_t version = 1;
  std::uint8_t stride = 1;
  std::uint64_t length = 0;
  onnx::Sha256 digest{};
};

// Writes whatever it is given and checks nothing, which is what lets tests produce wrong magics,
// strides and lengths.
Bytes container(const Header& h, const Bytes& body) {
  Bytes out = text_bytes(h.magic);
  out.push_back(std::byte(h.version));
  out.push_back(std::byte(h.stride));
  // Lowest byte first, whatever the host's byte order: a length of 100 becomes 0x64 and seven zero
  // bytes.
  for (int i = 0; i < 8; ++i) out.push_back(std::byte((h.length >> (8 * i)) & 0xff));
  for (auto b : h.digest) out.push_back(std::byte(b));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A valid container of `model`: shuffled, compressed in `frames` frames.
Bytes pack(const Bytes& model, std::uint8_t stride, int frames = 1) {
  const Bytes shuffled = reference_shuffle(model, stride);
  Bytes body;
  // The last frame takes the remainder: 3 bytes in 2 frames are split 1 and 2. The cut ignores
  // plane borders, so a reader has to join the decoded frames before it can undo the shuffle.
  const std::size_t part = shuffled.size() / frames;
  for (int f = 0; f < frames; ++f) {
    const auto begin = shuffled.begin() + f * part;
    const auto end = f == frames - 1 ? shuffled.end() : begin + part;
    Bytes frame = zstd_frame(Bytes(begin, end));
    body.insert(body.end(), frame.begin(), frame.end());
  }
  // Length and digest describe the model before shuffling, so a reader can check the digest only
  // after unshuffling.
  return container({"OPAK", 1, stride, model.size(), onnx::sha256_digest(model)}, body);
}

// Here the containers are stored files rather than the output of pack(), so a mistake shared by
// pack() and the library would show.
TEST(PackedModel, ContainersMadeByExternalToolsUnpackByteIdentical) {
  const Bytes model = onnx_test::read_bytes(onnx_test::model_path("identity.onnx"));
  // Without this, an empty reference file could match empty results and the test would prove
  // nothing.
  ASSERT_FALSE(model.empty());
  for (const char* name :
       {"identity_stride1.onnx.opak", "identity_stride2.onnx.opak", "identity_stride4.onnx.opak"}) {
    SCOPED_TRACE(name);
    auto unpacked = unpack(onnx_test::read_bytes(onnx_test::model_path(name)));
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
    EXPECT_EQ(*unpacked, model);
  }
}

TEST(PackedModel, RoundTripsEveryStrideAndTailLength) {
  for (std::uint8_t stride : {1, 2, 4}) {
    // With stride 4, sizes 1 and 3 are all tail, 10 is two elements and a tail of 2, and 4097 is
    // 1024 elements and a tail of 1. Size 0 has neither elements nor tail.
    for (std::size_t n : {0u, 1u, 3u, 10u, 4097u}) {
      SCOPED_TRACE(testing::Message() << "stride " << int(stride) << " n " << n);
      const Bytes model = counting_bytes(n);
      // From 2 bytes on, two frames are used, so the cases also cover a stream that goes on after
      // its first frame ends.
      auto unpacked = unpack(pack(model, stride, n > 1 ? 2 : 1));
      ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
      EXPECT_EQ(*unpacked, model);
    }
  }
}

// The expected order is written out by hand, so this test pins the layout itself; a round trip
// alone would also pass if shuffle and unshuffle were wrong in matching ways.
TEST(PackedModel, StrideFourOverTenBytesKeepsElementOrderAndTail) {
  const Bytes model = counting_bytes(10);
  Bytes stored(10);
  onnx::shuffle_byte_planes(model, 4, stored);
  // planes of 2 bytes (elements 0..3 and 4..7), then the 2 tail bytes unchanged
  const Bytes expected = {model[0], model[4], model[1], model[5], model[2],
                          model[6], model[3], model[7], model[8], model[9]};
  EXPECT_EQ(stored, expected);
  Bytes restored(10);
  onnx::unshuffle_byte_planes(stored, 4, restored);
  EXPECT_EQ(restored, model);
}

// The body is not empty here: it holds one complete frame whose content has zero length, and the
// digest is that of no bytes.
TEST(PackedModel, EmptyModelInOneEmptyFrameUnpacksToNothing) {
  const Bytes empty;
  auto unpacked =
      unpack(container({"OPAK", 1, 1, 0, onnx::sha256_digest(empty)}, zstd_frame(empty)));
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_TRUE(unpacked->empty());
}

TEST(PackedModel, RefusesBadContainersWithTheirTexts) {
  const Bytes model = counting_bytes(100);
  // The same bytes as `model` without the last one. It serves as a stream that is one byte short
  // and as the source of a well-formed digest that does not fit.
  const Bytes short_model = counting_bytes(99);
  const Bytes body = zstd_frame(reference_shuffle(model, 1));
  const onnx::Sha256 digest = onnx::sha256_digest(model);
  Bytes truncated = pack(model, 2);
  // Cuts into the end of the only frame; the header stays whole, so the failure has to come from
  // the decoder.
  truncated.resize(truncated.size() - 3);

  struct Case {
    const char* name;
    Bytes input;
    std::string expected;
  };
  // Most cases spoil one part of a container that would otherwise unpack, so the text shows which
  // check answered. 45 bytes is one less than the header. The short stream also fails its digest,
  // yet the length text is expected: length is reported first. The claim of 2^60 must end as a
  // plain mismatch with 100 decoded bytes, so the claimed length cannot be used as an allocation
  // size.
  const Case cases[] = {
      {"too short", Bytes(45), "invalid packed-model header"},
      {"wrong magic", container({"OPAC", 1, 1, 100, digest}, body), "invalid packed-model header"},
      {"wrong version", container({"OPAK", 2, 1, 100, digest}, body),
       "invalid packed-model header"},
      {"stride 3", container({"OPAK", 1, 3, 100, digest}, body), "invalid packed-model stride: 3"},
      {"stride 0", container({"OPAK", 1, 0, 100, digest}, body), "invalid packed-model stride: 0"},
      {"stream shorter than header",
       container({"OPAK", 1, 1, 100, digest}, zstd_frame(short_model)),
       "packed-model length mismatch: expected 100, decoded 99"},
      {"stream longer than header", container({"OPAK", 1, 1, 99, digest}, body),
       "packed-model length mismatch: expected 99, decoded 100"},
      {"header claims far more than the stream",
       container({"OPAK", 1, 1, std::uint64_t{1} << 60, digest}, body),
       "packed-model length mismatch: expected 1152921504606846976, decoded 100"},
      {"empty body", container({"OPAK", 1, 1, 100, digest}, {}),
       "packed-model length mismatch: expected 100, decoded 0"},
      {"unfinished frame", truncated, "packed-model zstd decode failed: incomplete frame"},
      {"not zstd", container({"OPAK", 1, 1, 100, digest}, text_bytes("plain text, no frame")),
       "packed-model zstd decode failed: Unknown frame descriptor"},
      {"wrong digest", container({"OPAK", 1, 1, 100, onnx::sha256_digest(short_model)}, body),
       "packed-model SHA-256 verification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = unpack(c.input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(PackedModel, AFlippedBodyByteNeverYieldsBytes) {
  const Bytes model = counting_bytes(300);
  const Bytes good = pack(model, 4, 2);
  // Starts behind the header, so length, stride and digest stay correct and the damage is in the
  // frames alone. No text is compared, because the byte that was hit decides whether decoding,
  // length or digest fails.
  for (std::size_t i = onnx::kPackedModelHeaderBytes; i < good.size(); ++i) {
    Bytes damaged = good;
    damaged[i] ^= std::byte{0x20};
    auto result = unpack(damaged);
    EXPECT_FALSE(result.has_value()) << "flipped byte " << i;
  }
}

// pack() and the library both use sha256_digest(), so a wrong but consistent digest would still
// round-trip; this fixed value for "abc" ties it to the standard.
TEST(PackedModel, Sha256MatchesThePublishedAlgorithm) {
  const onnx::Sha256 abc = onnx::sha256_digest(text_bytes("abc"));
  const onnx::Sha256 expected = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                 0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(abc, expected);
}

// One zstd frame of `bytes` zero bytes, compressed as it streams (a 2 GiB frame
// is about 67 KB of blocks).
Bytes zero_frame(std::uint64_t bytes) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, 1);
  // The pledge must equal the bytes fed in below, or zstd reports an error when the frame ends.
  ZSTD_CCtx_setPledgedSrcSize(ctx.get(), bytes);
  const Bytes zeros(1 << 20);
  Bytes out;
  Bytes chunk(ZSTD_CStreamOutSize());
  std::uint64_t left = bytes;
  // The body runs at least once, so even 0 bytes reach ZSTD_e_end and give a complete frame. 2 GiB
  // takes 2048 rounds over the same 1 MiB buffer.
  do {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= take;
    const auto mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{zeros.data(), take, 0};
    for (bool done = false; !done;) {
      ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
      const std::size_t remaining = ZSTD_compressStream2(ctx.get(), &o, &in, mode);
      EXPECT_FALSE(ZSTD_isError(remaining));
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(o.pos));
      // The two modes finish differently. While continuing, it is enough that the input was
      // consumed, as zstd may hold output back; at the end the call must return 0, otherwise part
      // of the frame is still inside the context.
      done = mode == ZSTD_e_end ? remaining == 0 : in.pos == in.size;
    }
  } while (left > 0);
  return out;
}

// What the caller knows bounds what a container may make it take: a header
// beyond the expected size, or naming another digest, is refused before
// anything is decoded, even when the stream really holds that much.
TEST(PackedModel, HeadersBeyondWhatTheCallerExpectsAreRefusedBeforeDecoding) {
  const std::uint64_t two_gib = std::uint64_t{2} << 30;
  // The digest belongs to the text "x", not to the zeros, so decoding could never end in success;
  // the cases below tell from text and memory use that it is not tried.
  const Bytes bomb =
      container({"OPAK", 1, 1, two_gib, onnx::sha256_digest(text_bytes("x"))}, zero_frame(two_gib));
  ASSERT_LT(bomb.size(), 100'000u);
  const Bytes model = counting_bytes(1000);
  const Bytes good = pack(model, 2);
  const onnx::Sha256 digest = onnx::sha256_digest(model);
  const onnx::Sha256 other = onnx::sha256_digest(text_bytes("another model"));

  struct Case {
    const char* name;
    const Bytes& input;
    onnx::ModelExpectation expected;
    std::string error;  // empty: unpacks to `model`
  };
  // The size bound is inclusive: 1000 passes for 1000 bytes and 999 does not. In the second case
  // the bound admits 2 GiB, which leaves the digest comparison as the one check that can stop it
  // early.
  const Case cases[] = {
      {"2 GiB claimed, 13 MB expected",
       bomb,
       {13'039'757, std::nullopt},
       "packed-model length exceeds the expected size: 2147483648 > 13039757"},
      {"2 GiB claimed under the expected size, another digest",
       bomb,
       {UINT64_MAX, onnx::sha256_digest(text_bytes("y"))},
       "packed-model SHA-256 verification failed"},
      {"exactly the expected size and digest", good, {1000, digest}, ""},
      {"under a larger bound", good, {5000, std::nullopt}, ""},
      {"one byte over",
       good,
       {999, digest},
       "packed-model length exceeds the expected size: 1000 > 999"},
      {"another digest", good, {1000, other}, "packed-model SHA-256 verification failed"},
  };
  for (const Case& c : cases) {
    testing_support::PeakMemory peak;
    auto result = onnx::unpack_packed_model(c.input, c.expected);
    // 64 MiB lies far above what the small model needs and far below the 2 GiB that decoding would
    // produce.
    EXPECT_LT(peak.growth_bytes(), std::uint64_t{64} << 20) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(*result, model) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

// A stream holding far more than its header claims is cut one byte past the
// claim: neither its memory nor its decoding time follows what it really holds.
TEST(PackedModel, DecodingStopsOneBytePastTheClaimedLength) {
  const Bytes frame = zero_frame(std::uint64_t{64} << 20);
  Bytes body;
  for (int i = 0; i < 320; ++i) body.insert(body.end(), frame.begin(), frame.end());  // 20 GiB
  // The digest is right for the first 1 MiB of zeros. A decoder that stopped exactly at the claim
  // would find length and digest in order and accept the container; the one extra byte, 1048577
  // instead of 1048576, is what reveals the excess.
  const Bytes endless =
      container({"OPAK", 1, 1, 1 << 20, onnx::sha256_digest(Bytes(1 << 20))}, body);
  ASSERT_LT(endless.size(), 2'000'000u);
  testing_support::PeakMemory peak;
  auto result = unpack(endless);
  EXPECT_LT(peak.growth_bytes(), std::uint64_t{64} << 20);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "packed-model length mismatch: expected 1048576, decoded 1048577");
}

TEST(PackedModel, DigestTextParsesInEitherCase) {
  const onnx::Sha256 abc = onnx::sha256_digest(text_bytes("abc"));
  EXPECT_EQ(
      onnx::parse_sha256_hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
      abc);
  EXPECT_EQ(
      onnx::parse_sha256_hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
      abc);
  // Text of the wrong length and text of 64 characters with a non-hex one both give nullopt, not a
  // partial digest.
  EXPECT_EQ(onnx::parse_sha256_hex(""), std::nullopt);
  EXPECT_EQ(onnx::parse_sha256_hex(std::string(63, 'a') + "g"), std::nullopt);
}

// GoogleTest builds a new fixture for each test, so files written by one test do not show up in
// another.
class ModelFiles : public testing::Test {
 protected:
  testing_support::TempDir dir;
  Bytes plain = text_bytes("not a container: plain model bytes");
  // The model's bytes before packing; tests pass them through pack() and expect them back.
  Bytes packed_model = counting_bytes(64);
};

TEST_F(ModelFiles, PackedTwinAppendsTheExtension) {
  EXPECT_EQ(onnx::packed_model_path("/m/model.onnx"), std::filesystem::path("/m/model.onnx.opak"));
  EXPECT_EQ(onnx::packed_model_path("model"), std::filesystem::path("model.opak"));
}

TEST_F(ModelFiles, SignatureCheckAnswersFalseForAnythingButAContainer) {
  onnx_test::write_bytes(dir / "packed", pack(packed_model, 2));
  onnx_test::write_bytes(dir / "plain", plain);
  // The right magic alone is not enough: the file ends before the rest of the header.
  onnx_test::write_bytes(dir / "short", text_bytes("OPAK"));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_TRUE(onnx::is_packed_model_file(dir / "packed"));
  EXPECT_FALSE(onnx::is_packed_model_file(dir / "plain"));
  EXPECT_FALSE(onnx::is_packed_model_file(dir / "short"));
  EXPECT_FALSE(onnx::is_packed_model_file(dir / "missing"));
  EXPECT_FALSE(onnx::is_packed_model_file(dir / "folder"));
}

TEST_F(ModelFiles, PlainFileWinsOverItsTwinAndTheTwinStandsInWhenAlone) {
  const auto model = dir / "m.onnx";
  // The steps build on each other: no file, then the twin alone, then both. The twin stays on disk
  // when the plain file is added, so the second half tests precedence.
  EXPECT_EQ(onnx::find_model_or_packed_variant(model), std::nullopt);
  onnx_test::write_bytes(onnx::packed_model_path(model), pack(packed_model, 4));
  EXPECT_EQ(onnx::find_model_or_packed_variant(model), onnx::packed_model_path(model));
  auto from_twin = onnx::read_model_bytes(model, kAnySize);
  ASSERT_TRUE(from_twin.has_value()) << from_twin.error();
  EXPECT_EQ(*from_twin, packed_model);

  onnx_test::write_bytes(model, plain);
  EXPECT_EQ(onnx::find_model_or_packed_variant(model), model);
  auto from_plain = onnx::read_model_bytes(model, kAnySize);
  ASSERT_TRUE(from_plain.has_value()) << from_plain.error();
  EXPECT_EQ(*from_plain, plain);
}

TEST_F(ModelFiles, ReadingReportsMissingModelsAndPassesUnpackErrorsThrough) {
  const auto missing = dir / "missing.onnx";
  // The message names the path that was asked for, not the twin that was looked for as well.
  EXPECT_EQ(onnx::read_model_bytes(missing, kAnySize).error(),
            "ONNX model file was not found: " + missing.string());

  // A twin that is a FIFO or a link to a device is never opened for reading.
  ASSERT_EQ(::mkfifo((dir / "fifo.onnx").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a check that opened it
  // would hang here instead of failing.
  EXPECT_FALSE(onnx::is_packed_model_file(dir / "fifo.onnx"));
  std::filesystem::create_symlink("/dev/zero", dir / "zero.onnx.opak");
  EXPECT_EQ(onnx::read_model_bytes(dir / "zero.onnx", kAnySize).error(),
            "ONNX model file was not found: " + (dir / "zero.onnx").string());

  // A plain file larger than any container of the expected size is not read
  // (1000 bytes fit a container of at most 1112: header and one stored frame).
  onnx_test::write_bytes(dir / "large.onnx", counting_bytes(300'000));
  // The limit is 46 header bytes plus 1066, zstd's worst-case size for 1000 input bytes. A
  // container may be larger than its model, so the expected size alone would be too tight a limit
  // for the file.
  EXPECT_EQ(onnx::read_model_bytes(dir / "large.onnx", {1000, std::nullopt}).error(),
            "failed to read ONNX model " + (dir / "large.onnx").string() +
                ": file is larger than 1112 bytes: " + (dir / "large.onnx").string());

  // A container under a plain .onnx name: the digest error shows that it was recognized by
  // content, not by extension.
  Bytes damaged = pack(packed_model, 1);
  damaged[onnx::kPackedModelHeaderBytes - 1] ^= std::byte{1};  // last digest byte
  onnx_test::write_bytes(dir / "bad.onnx", damaged);
  EXPECT_EQ(onnx::read_model_bytes(dir / "bad.onnx", kAnySize).error(),
            "packed-model SHA-256 verification failed");
}

}  // namespace
