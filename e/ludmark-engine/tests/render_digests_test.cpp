// Cache keys: the tag and inputs as one compact JSON array hashed with SHA-256,
// identical to hashing the same text outside; NaN and absent inputs, the range
// form and the note-sequence digest.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "base/sha256.h"
#include "ludmark/domain/project/digests.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

using ludmark::Digest;

const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

ludmark::AudioAsset test_asset() {
  ludmark::AudioAsset asset;
  asset.path = "/tmp/take.wav";
  asset.fingerprint = {123456, kSha};
  asset.sample_rate = 48000;
  asset.channels = 1;
  asset.source_frames = 96000;
  return asset;
}

std::string outside_sha256(const std::string& text) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "key.json";
  std::ofstream(file, std::ios::binary) << text;
  return testing_support::checked_output("sha256sum " + testing_support::shell_quoted(file)).substr(0, 64);
}

TEST(RenderDigests, DecodeKeyHashesTheCompactArrayText) {
  const std::string text = R"(["ludmark/decode-v1",{"encodedBytes":123456,"sha256":")" + kSha +
                           R"("},48000,1,96000])";
  const auto key = ludmark::decode_key(test_asset());
  ASSERT_TRUE(key);
  EXPECT_EQ(base::lower_hex(*key), outside_sha256(text));
}

TEST(RenderDigests, RangeIsAnArrayAndAbsentRangeDiffersFromEveryRange) {
  const Digest pitch{};
  const auto fp = test_asset().fingerprint;
  const std::string head = R"(["ludmark/prepared-v2",{"encodedBytes":123456,"sha256":")" + kSha +
                           R"("},[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)";
  const auto ranged = ludmark::prepared_key(fp, pitch, pitch::FrameSpan{12, 480});
  const auto whole = ludmark::prepared_key(fp, pitch, std::nullopt);
  ASSERT_TRUE(ranged && whole);
  EXPECT_EQ(base::lower_hex(*ranged), outside_sha256(head + "[12,480]]"));
  EXPECT_EQ(base::lower_hex(*whole), outside_sha256(head + "null]"));
}

TEST(RenderDigests, NanInputsWriteNullAndSoShareAKey) {
  const Digest pitch{1, 2, 3};
  pitch::NoteSplitSettings a;
  a.change_cents = std::numeric_limits<float>::quiet_NaN();
  pitch::NoteSplitSettings b = a;
  b.change_cents = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(*ludmark::notes_key(pitch, a), *ludmark::notes_key(pitch, b));
  b.change_cents = 50.0f;
  EXPECT_NE(*ludmark::notes_key(pitch, a), *ludmark::notes_key(pitch, b));
  EXPECT_NE(*ludmark::notes_key(pitch, b), *ludmark::notes_key(Digest{1, 2, 4}, b));
  EXPECT_NE(*ludmark::spectrum_key(pitch), *ludmark::spectrum_key(Digest{1, 2, 4}));
}

TEST(RenderDigests, SequencesDifferingOnlyInNextIdDigestDifferently) {
  pitch::NoteSequence a;
  a.rate = 48000;
  a.source_frames = 1000;
  a.next_id = 1;
  pitch::NoteSequence b = a;
  b.next_id = 2;
  EXPECT_NE(*ludmark::note_sequence_digest(a), *ludmark::note_sequence_digest(b));
  EXPECT_EQ(base::lower_hex(*ludmark::note_sequence_digest(a)),
            outside_sha256(R"({"rate":48000,"source_frames":1000,"notes":[],"next_id":1})"));
}

}  // namespace
