/*
 * Checks the framed plug-in state format and the host stem record that travels in the same frame.
 * A blob is a four-byte magic, a 16-bit version, a 32-bit payload length, both little-endian, and
 * then JSON text. The blob() helpers build frames by hand, including broken ones, so the readers
 * are tested apart from the writers. Failures are compared by their full text, with the column in
 * the JSON where it stopped.
 */
#include "vst3/state_blob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vst3/host_stem_import.h"

namespace {

using vst3::PluginStateError;
using K = PluginStateError::Kind;
using Bytes = std::vector<std::uint8_t>;

// The declared length is a separate argument, so a frame can claim more or fewer bytes than it
// carries.
Bytes blob(std::string_view magic, std::uint16_t version, std::uint32_t declared,
           std::string_view payload) {
  Bytes b(magic.begin(), magic.end());
  b.push_back(version & 0xFF);
  b.push_back(version >> 8);
  // Lowest byte first: a length of 2 becomes 02 00 00 00.
  for (int s = 0; s < 32; s += 8) b.push_back((declared >> s) & 0xFF);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// For well-formed frames, whose declared length is the real payload size.
Bytes blob(std::string_view magic, std::uint16_t version, std::string_view payload) {
  return blob(magic, version, static_cast<std::uint32_t>(payload.size()), payload);
}

TEST(PluginStateBlob, WritesTheExactFraming) {
  auto bytes = vst3::write_plugin_state_blob(vst3::kBassTranscriptionStateMagic, 1,
                                             base::json::Value::object());
  ASSERT_TRUE(bytes.has_value());
  // Literal bytes do not depend on blob(), so a mistake in the helper cannot hide one in the
  // writer.
  EXPECT_EQ(*bytes,
            (Bytes{0x47, 0x52, 0x42, 0x31, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x7D}));

  base::json::Value record = base::json::Value::object();
  // Keys are set with "b" first to show that insertion order survives the round trip and is not
  // replaced by sorting.
  record.set("b", 1).set("a", 0.5f);
  auto round = vst3::read_plugin_state_blob(
      vst3::kBassTranscriptionStateMagic, 1,
      *vst3::write_plugin_state_blob(vst3::kBassTranscriptionStateMagic, 1, record));
  ASSERT_TRUE(round.has_value()) << round.error();
  EXPECT_EQ(base::json::write(*round).value(), R"({"b":1,"a":0.5})");
}

TEST(PluginStateBlob, ReaderChecksRunInOrder) {
  // The expected text also fixes which check fires first when a blob breaks several rules.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;  // nullptr: reads
  };
  // The order is total size, magic, version, declared size against the limit, then truncation, and
  // the JSON last. Nine 'x' bytes are both short and of the wrong magic, and report the size. The
  // 16,777,217-byte claim with no payload is both too large and truncated, and reports the limit.
  // Only the declared bytes are parsed: "{}garbage" with length 2 reads, while "{} x" with its
  // full length of 4 fails at column 4. Spaces after the value are allowed.
  const Case cases[] = {
      {"empty", {}, "plugin state buffer is too short"},
      {"nine bytes of another magic", Bytes(9, 'x'), "plugin state buffer is too short"},
      {"other magic", blob("LDM1", 1, "{}"), "plugin state magic mismatch"},
      {"version 0", blob("GRB1", 0, "{}"), "unsupported plugin state version 0"},
      {"version 2", blob("GRB1", 2, "{}"), "unsupported plugin state version 2"},
      {"huge length before truncation", blob("GRB1", 1, 16'777'217, ""),
       "plugin state payload exceeds limit"},
      {"truncated", blob("GRB1", 1, 3, "{}"), "plugin state payload is truncated"},
      {"empty payload", blob("GRB1", 1, ""),
       "plugin state codec error: EOF while parsing a value at line 1 column 1"},
      {"letter after the value", blob("GRB1", 1, "{} x"),
       "plugin state codec error: trailing characters at line 1 column 4"},
      {"spaces after the value", blob("GRB1", 1, "{}   "), nullptr},
      {"bytes after the payload", blob("GRB1", 1, 2, "{}garbage"), nullptr},
  };
  for (const auto& c : cases) {
    auto r = vst3::read_plugin_state_blob(vst3::kBassTranscriptionStateMagic, 1, c.bytes);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(vst3::error_text(r.error()), c.error) << c.name;
    }
  }
  auto v =
      vst3::read_plugin_state_blob(vst3::kBassTranscriptionStateMagic, 1, blob("GRB1", 0, "{}"));
  // The error carries the version that was found as well as its kind, so both are compared.
  EXPECT_EQ(v.error(), PluginStateError::make(K::UnsupportedVersion, 0));
  // A higher accepted version lets 2 through.
  EXPECT_TRUE(
      vst3::read_plugin_state_blob(vst3::kBassTranscriptionStateMagic, 2, blob("GRB1", 2, "{}"))
          .has_value());
}

TEST(PluginStateBlob, PayloadLimitIsInclusive) {
  // Framing does not parse the payload, so plain spaces will do to reach the size.
  const std::string at_limit(vst3::kMaxPluginStatePayload, ' ');
  // The limit covers the payload alone; the 10 header bytes (4 + 2 + 4) come on top.
  EXPECT_EQ(vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, at_limit)->size(),
            vst3::kMaxPluginStatePayload + 10);
  auto over = vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, at_limit + " ");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, K::PayloadTooLarge);
}

TEST(PluginStateBlob, DecodeFailureBecomesCodec) {
  // Static, so that the lambda below can use the array without capturing it.
  static constexpr std::string_view kFields[] = {"gain"};
  // The decoder returns a JSON error of its own; the blob reader wraps it as a codec error, so
  // callers handle one error type.
  auto decode = [](const base::json::Value& v) -> std::expected<float, base::json::JsonError> {
    auto r = base::json::RecordReader::open(v, {"State", kFields});
    if (!r) return std::unexpected(r.error());
    return r->get<float>("gain");
  };
  auto ok = vst3::read_plugin_state_blob(vst3::kDrumTranscriptionStateMagic, 1,
                                         blob("ZPH1", 1, R"({"gain":0.25})"), decode);
  EXPECT_EQ(ok.value(), 0.25f);
  auto bad = vst3::read_plugin_state_blob(vst3::kDrumTranscriptionStateMagic, 1,
                                          blob("ZPH1", 1, R"({"gain":"x"})"), decode);
  // In {"gain":"x"} the value begins at column 9, so the error points at the value and not at its
  // key.
  EXPECT_EQ(
      vst3::error_text(bad.error()),
      "plugin state codec error: invalid type: string \"x\", expected f32 at line 1 column 9");
}

// ---------------------------------------------------------------------------

TEST(HostStemImport, WritesKeysInOrderAndReadsBack) {
  // The quotes in the title check that text is escaped on writing and restored on reading.
  const vst3::HostStemImport record{"/stems/vocals.flac", 98.5f, "Vocals \"lead\""};
  auto bytes = vst3::write_host_stem_import(record);
  ASSERT_TRUE(bytes.has_value());
  // The first 10 bytes are the frame header; the JSON follows.
  const std::string json(bytes->begin() + 10, bytes->end());
  EXPECT_EQ(json,
            R"({"audio_path":"/stems/vocals.flac","tempo_bpm":98.5,"title":"Vocals \"lead\""})");
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "HSIM");
  auto back = vst3::decode_host_stem_import(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error();
  // There are two layers: the outer one says whether decoding failed, the inner one whether the
  // blob was a host stem record at all.
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ(**back, record);

  // JSON has no NaN, so this tempo is written as null and comes back as absent. The record read
  // back therefore differs from this one.
  const vst3::HostStemImport bare{"a.wav", std::numeric_limits<float>::quiet_NaN(), std::nullopt};
  auto nan_bytes = vst3::write_host_stem_import(bare).value();
  EXPECT_EQ(std::string(nan_bytes.begin() + 10, nan_bytes.end()),
            R"({"audio_path":"a.wav","tempo_bpm":null,"title":null})");
  auto nan_back = vst3::decode_host_stem_import(nan_bytes).value().value();
  EXPECT_EQ(nan_back.tempo_bpm, std::nullopt);
}

// The magic is looked at first. A blob that is too short to hold it, or carries another one, is a
// success with no record, which leaves it to the product reader. Once the magic matches, a bad
// frame or payload is an error.
TEST(HostStemImport, DecodesInTheGivenOrder) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;  // nullptr: not an error
    bool is_import;
  };
  // Columns point at the cause: the closing brace for a missing key (17), the start of the second
  // key for a duplicate (19), the start of the value for a wrong type (31).
  const Case cases[] = {
      {"three bytes go to the product reader", Bytes{'H', 'S', 'I'}, nullptr, false},
      {"product blob", blob("GRB1", 1, "{}"), nullptr, false},
      {"magic alone", Bytes{'H', 'S', 'I', 'M'}, "plugin state buffer is too short", true},
      {"version 2", blob("HSIM", 2, "{}"), "unsupported plugin state version 2", true},
      {"too large", blob("HSIM", 1, 16'777'217, ""), "plugin state payload exceeds limit", true},
      {"truncated", blob("HSIM", 1, 50, "{}"), "plugin state payload is truncated", true},
      {"path only", blob("HSIM", 1, R"({"audio_path":"p"})"), nullptr, true},
      {"unknown keys skipped",
       blob("HSIM", 1, R"({"x":[1,{"y":2}],"audio_path":"p","title":null})"), nullptr, true},
      {"tempo only", blob("HSIM", 1, R"({"tempo_bpm":120})"),
       "plugin state codec error: missing field `audio_path` at line 1 column 17", true},
      {"key twice", blob("HSIM", 1, R"({"audio_path":"a","audio_path":"b"})"),
       "plugin state codec error: duplicate field `audio_path` at line 1 column 19", true},
      {"not an object", blob("HSIM", 1, R"(["p",null,null])"),
       "plugin state codec error: invalid type: sequence, expected struct HostStemImport at line 1 "
       "column 1",
       true},
      {"tempo of the wrong type", blob("HSIM", 1, R"({"audio_path":"p","tempo_bpm":"fast"})"),
       "plugin state codec error: invalid type: string \"fast\", expected f32 at line 1 column 31",
       true},
      {"text after the object", blob("HSIM", 1, "{\"audio_path\":\"p\"} x"),
       "plugin state codec error: trailing characters at line 1 column 20", true},
  };
  for (const auto& c : cases) {
    auto r = vst3::decode_host_stem_import(c.bytes);
    // Checked before the error branch, so broken records must also be recognised by their magic.
    EXPECT_EQ(vst3::starts_with_host_stem_magic(c.bytes), c.is_import) << c.name;
    if (c.error != nullptr) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(vst3::error_text(r.error()), c.error) << c.name;
      // A failed result holds no value, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.is_import) << c.name;
  }
  // Optional keys that are left out read the same as null ones.
  auto only_path = vst3::decode_host_stem_import(blob("HSIM", 1, R"({"audio_path":"p"})"))->value();
  EXPECT_EQ(only_path, (vst3::HostStemImport{"p", std::nullopt, std::nullopt}));
}

// A path no file can have is refused; a tempo outside what a transport plays is
// brought into its clamps, so a record reads back the same after the next save.
TEST(HostStemImport, RefusesImpossiblePathsAndClampsTempo) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string payload;
    // Separate from the tempo because an absent tempo can also be a correct result, as with 1e39.
    std::optional<std::string> error;  // nothing: read, with `tempo`
    std::optional<float> tempo;
  };
  // Path errors point at column 15, where the value begins. Tempos of -5, 0 and 400 come back
  // unchanged; 1e39 is above the largest float, about 3.4e38, and comes back as no tempo.
  const Case cases[] = {
      {"empty path", R"({"audio_path":""})",
       "plugin state codec error: invalid value: string \"\", expected a non-empty path without "
       "NUL characters at line 1 column 15"s,
       std::nullopt},
      {"NUL in the path", R"({"audio_path":"a\u0000b.wav"})",
       "plugin state codec error: invalid value: string \"a\\u0000b.wav\", expected a non-empty "
       "path without NUL characters at line 1 column 15"s,
       std::nullopt},
      // The record keeps the tempo as written; each plug-in applies its range.
      {"negative tempo", R"({"audio_path":"p","tempo_bpm":-5})", std::nullopt, -5.0f},
      {"zero tempo", R"({"audio_path":"p","tempo_bpm":0})", std::nullopt, 0.0f},
      {"tempo above every plug-in's range", R"({"audio_path":"p","tempo_bpm":400})", std::nullopt,
       400.0f},
      {"tempo beyond the float range", R"({"audio_path":"p","tempo_bpm":1e39})", std::nullopt,
       std::nullopt},
      {"ordinary tempo", R"({"audio_path":"p","tempo_bpm":121.5})", std::nullopt, 121.5f},
  };
  for (const Case& c : cases) {
    auto r = vst3::decode_host_stem_import(blob("HSIM", 1, c.payload));
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(vst3::error_text(r.error()), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(r.has_value() && r->has_value()) << c.name;
    EXPECT_EQ((*r)->tempo_bpm, c.tempo) << c.name;
    // Writing and reading once more must change nothing, including for the tempo that was dropped.
    auto again = vst3::decode_host_stem_import(vst3::write_host_stem_import(**r).value());
    EXPECT_EQ(again->value(), **r) << c.name;
  }
}

TEST(HostStemImport, PayloadLimitIsInclusive) {
  // The size of the JSON around an empty path, with both optional fields null: 47 bytes. Each 'p'
  // needs no escaping and adds one byte, so the record below fills the limit exactly.
  const std::size_t overhead =
      std::string(R"({"audio_path":"","tempo_bpm":null,"title":null})").size();
  vst3::HostStemImport record{std::string(vst3::kMaxPluginStatePayload - overhead, 'p'),
                              std::nullopt, std::nullopt};
  auto at_limit = vst3::write_host_stem_import(record);
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), 10 + vst3::kMaxPluginStatePayload);
  // One more character takes the payload a single byte over the limit.
  record.audio_path += 'p';
  auto over = vst3::write_host_stem_import(record);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, K::PayloadTooLarge);
}

}  // namespace
