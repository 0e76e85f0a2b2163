// Cache keys: the tag and inputs as one compact JSON array hashed with SHA-256,
// identical to hashing the same text outside; NaN and absent inputs, the range
// form and the note-sequence digest.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "ludmark/domain/project/digests.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

using ludmark::Digest;

// The asset and the expected JSON texts both use this constant, so the two sides of a comparison
// cannot drift apart.
const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The numbers here reappear literally in the expected key texts, so a change must be made in both
// places. The path does not appear in the decode key's text, so moving a file leaves that key as
// it was.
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
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // sha256sum opens the file. Binary mode keeps the bytes exactly as given, without newline
  // translation.
  std::ofstream(file, std::ios::binary) << text;
  // sha256sum prints the digest followed by the file name; the first 64 characters are the hex
  // digest.
  return testing_support::checked_output("sha256sum " + testing_support::shell_quoted(file))
      .substr(0, 64);
}

TEST(RenderDigests, DecodeKeyHashesTheCompactArrayText) {
  // The quotes around the hash belong to the raw strings on either side of kSha: the first ends
  // with an opening quote, the second begins with the closing one. One extra space or reordered
  // field would change the hash.
  const std::string text =
      R"(["ludmark/decode-v1",{"encodedBytes":123456,"sha256":")" + kSha + R"("},48000,1,96000])";
  const auto key = ludmark::decode_key(test_asset());
  ASSERT_TRUE(key);
  EXPECT_EQ(base::lower_hex(*key), outside_sha256(text));
}

TEST(RenderDigests, RangeIsAnArrayAndAbsentRangeDiffersFromEveryRange) {
  const Digest pitch{};
  const auto fp = test_asset().fingerprint;
  // A digest inside a key text is written as an array of its 32 bytes in decimal, not as a hex
  // string. The text stops after a comma so that each case can add its own last element and the
  // closing bracket.
  const std::string head =
      R"(["ludmark/prepared-v2",{"encodedBytes":123456,"sha256":")" + kSha +
      R"("},[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)";
  const auto ranged = ludmark::prepared_key(fp, pitch, pitch::FrameSpan{12, 480});
  // An absent range writes null where a range writes an array, so even a range spanning the entire
  // recording has a different key from no range.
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
  // JSON has no form for NaN or infinity. Both are written as null, the texts come out identical
  // and the keys agree, although the settings differ.
  b.change_cents = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(*ludmark::notes_key(pitch, a), *ludmark::notes_key(pitch, b));
  // With a finite value the text holds a number again, so the key parts from the null one. The
  // next checks change one byte of the pitch digest instead.
  b.change_cents = 50.0f;
  EXPECT_NE(*ludmark::notes_key(pitch, a), *ludmark::notes_key(pitch, b));
  EXPECT_NE(*ludmark::notes_key(pitch, b), *ludmark::notes_key(Digest{1, 2, 4}, b));
  EXPECT_NE(*ludmark::spectrum_key(pitch), *ludmark::spectrum_key(Digest{1, 2, 4}));
}

TEST(RenderDigests, SequencesDifferingOnlyInNextIdDigestDifferently) {
  pitch::NoteSequence a;
  a.rate = 48000;
  a.source_frames = 1000;
  // Both sequences have no notes and differ in nothing but the id to be handed out next. That id
  // is part of the state and so must count in the digest.
  a.next_id = 1;
  pitch::NoteSequence b = a;
  b.next_id = 2;
  EXPECT_NE(*ludmark::note_sequence_digest(a), *ludmark::note_sequence_digest(b));
  // Unlike the cache keys, this digest hashes a plain object with no tag in front, and the empty
  // note list is still written as [].
  EXPECT_EQ(base::lower_hex(*ludmark::note_sequence_digest(a)),
            outside_sha256(R"({"rate":48000,"source_frames":1000,"notes":[],"next_id":1})"));
}

// The text of a zero Digest in the decimal array form, for the digest that the voice window test
// leaves at its default.
const std::string kZeros = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

// The pitch-track key names the detector and writes the five thresholds.
TEST(RenderDigests, PitchTrackKeyHashesTheCompactArrayText) {
  // These values are exact in binary floating point, so their decimal text has no rounding tail.
  // Whole floats keep their fraction, as in -65.0, while the integer rate is written without one.
  const pitch::ContourThresholds t{46.875f, 2093.75f, 0.5f, -65.0f, true};
  const auto key =
      ludmark::pitch_track_key(test_asset().fingerprint, 48000, pitch::PitchDetector::Yin, t);
  ASSERT_TRUE(key);
  EXPECT_EQ(base::lower_hex(*key),
            outside_sha256(R"(["project/pitch-v1",{"encodedBytes":123456,"sha256":")" + kSha +
                           R"("},48000,"yin",{"min_hz":46.875,"max_hz":2093.75,)"
                           R"("confidence_threshold":0.5,"min_level_dbfs":-65.0,)"
                           R"("repair_isolated_errors":true}])"));
  // Only the detector differs from the request above, so results of two detectors with equal
  // thresholds cannot share an entry.
  const auto neural =
      ludmark::pitch_track_key(test_asset().fingerprint, 48000, pitch::PitchDetector::SwiftF0, t);
  ASSERT_TRUE(neural);
  EXPECT_NE(*neural, *key);
}

TEST(RenderDigests, VoiceWindowKeyHashesTheCompactArrayText) {
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  ludmark::VoiceRenderKey request;
  // The request holds a pointer to the map, so the map has to outlive the key call.
  request.time_map = &map;
  request.source = ludmark::TransientSource::Recording;
  request.sample_rate = 44100;
  request.window = {100, 200};
  const auto key = ludmark::voice_render_key(request);
  ASSERT_TRUE(key);
  std::string map_text;
  {
    // The map's text comes from the engine's own codec. This test therefore pins where the map
    // stands in the array, not how the codec writes it. The writer must finish before the text is
    // used.
    base::json::Writer w(map_text);
    ludmark::TimeMapCodec::write(w, map);
    ASSERT_TRUE(w.finish());
  }
  EXPECT_EQ(base::lower_hex(*key), outside_sha256(R"(["ludmark/voice-v4",)" + kZeros + "," +
                                                  map_text + R"(,"recording",44100,[100,200]])"));
}

// Absent spans and no spans differ; a NaN pitch reference writes null either way.
TEST(RenderDigests, VoiceInputKeysTellAbsentFromEmptySpans) {
  const auto fp = test_asset().fingerprint;
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  const auto curve = *pitch::SourcePitchCurve::create({}, 48000, 96000);
  // The fields are filled by position, so a reordering of the struct must be followed here. The
  // pointers refer to the locals above. The request is then altered step by step, so each key
  // differs from the previous one by a single change.
  ludmark::VoiceInputKey request{&fp,          {},  pitch::RenderMode::Classic, &curve, 440.0f,
                                 std::nullopt, &map};
  const auto absent = ludmark::voice_input_key(request);
  // This makes the optional present with an empty list, which must not be taken for an absent one.
  request.spans.emplace();
  const auto empty = ludmark::voice_input_key(request);
  request.spans->push_back({0, 10});
  const auto one = ludmark::voice_input_key(request);
  ASSERT_TRUE(absent && empty && one);
  EXPECT_NE(*absent, *empty);
  EXPECT_NE(*empty, *one);
  request.concert_pitch_hz = NAN;
  const auto nan_a = ludmark::voice_input_key(request);
  // The two NaNs differ in their sign bit. A key made from the raw float bytes would tell them
  // apart; the written null does not.
  request.concert_pitch_hz = -NAN;
  const auto nan_b = ludmark::voice_input_key(request);
  ASSERT_TRUE(nan_a && nan_b);
  EXPECT_EQ(*nan_a, *nan_b);
}

// Every input of a lead window changes its key; equal inputs give equal keys.
TEST(RenderDigests, LeadWindowKeyChangesWithEveryInput) {
  const auto fp = test_asset().fingerprint;
  const resample::TimeMap map = resample::TimeMap::identity(96000);
  const pitch::CorrectionEdits correction;
  const fx::FormantSettings formant;
  const ludmark::RenderSettings render;
  const ludmark::TuningSettings tuning;
  // The fields are filled by position and several are pointers, so the locals above must live as
  // long as any copy of this request is used.
  const ludmark::LeadRenderKey base{&fp,          &map,    ludmark::TransientSource::Corrected,
                                    std::nullopt, {},      {},
                                    &correction,  nullptr, &formant,
                                    &render,      &tuning, ludmark::SourceVersion::Corrected,
                                    {0, 48000}};
  const auto reference = ludmark::lead_render_key(base);
  ASSERT_TRUE(reference);
  EXPECT_EQ(*ludmark::lead_render_key(base), *reference);

  pitch::CorrectionEdits tuned = correction;
  tuned.global.center = 1.0f;
  ludmark::TuningSettings a432 = tuning;
  a432.concert_pitch_hz = 432.0;
  // Default-made, this sequence is empty, yet pointing to it must change the key: an empty note
  // list is not the same input as none.
  const pitch::NoteSequence own_notes;
  const ludmark::NoteFormant formant_entry{pitch::NoteId{1}, {2.0f, 0.0f, 0.0f}};
  // Each entry makes one change to the request it is given. The altered objects are captured by
  // reference and outlive the loop.
  std::vector<std::function<void(ludmark::LeadRenderKey&)>> changes{
      [](auto& r) { r.source = ludmark::TransientSource::Recording; },
      [&](auto& r) { r.notes = &own_notes; },
      [&](auto& r) { r.note_formants = std::span(&formant_entry, 1); },
      [&](auto& r) { r.correction = &tuned; },
      [](auto& r) { r.analysis = ludmark::AnalysisIdentity{}; },
      [&](auto& r) { r.tuning = &a432; },
      [](auto& r) { r.version = ludmark::SourceVersion::Original; },
      [](auto& r) {
        // One more frame at the end is enough for a different key; the start stays the same.
        r.window = {0, 48001};
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The changes have no names, so the traced index tells which one failed.
    SCOPED_TRACE(i);
    // A fresh copy of the base each round keeps the changes from piling up, so a difference can be
    // put down to one input.
    ludmark::LeadRenderKey changed = base;
    changes[i](changed);
    const auto key = ludmark::lead_render_key(changed);
    ASSERT_TRUE(key);
    EXPECT_NE(*key, *reference);
  }
}

}  // namespace
