/*
 * Tests the saved forms of the model: project documents, preset entries, plug-in states, preset
 * files and the limits of their bundles. Reading and validity are separate steps: decoding refuses
 * bad JSON, unknown or repeated members and numbers of the wrong type, while is_valid() judges
 * ranges, so a document can decode and still be invalid. The accept functions join both and add
 * limits on size, product and version. Faulty inputs are made by replacing one piece of freshly
 * written text, and the expected error positions are computed from that same text.
 */
#include "nattle/model/project_documents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "json_readers.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

using project::bundle::Audio;
using project::bundle::Passage;

// A project of one source, no reference and no selection, on the start-up program.
ProjectDocument plain_document() {
  // Its encoded text must equal the committed project_document.json, so changing a value here
  // means changing that file too. The audio is ten seconds long, 480000 frames at 48000 per
  // second.
  ProjectDocument d;
  d.product = std::string(kProductId);
  d.schemaVersion = 1;
  d.source = Audio{"mix.wav", 48000, 480000};
  d.program = initial_program();
  d.timeline.position = 0.25f;
  d.timeline.repeat = true;
  return d;
}

// Fills the optional members the plain document leaves empty and selects B, so that both states of
// each optional are written and read. One frame is the shortest audio that is valid.
ProjectDocument full_document() {
  ProjectDocument d = plain_document();
  d.reference = Audio{"reference.flac", 44100, 1};
  d.timeline.selection = Passage{0.125f, 0.75f, -14.5f};
  d.program.morph = 0.3f;
  d.program.selected = Version::B;
  return d;
}

std::string read_text(const std::string& path) {
  // Opened as binary so that line endings are compared exactly as stored. A file that cannot be
  // opened gives an empty string, which then fails the comparison.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` with the first `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes, which decides the scene a case touches: in the plain document
  // "preset": 0 belongs to scene B, because scene A's preset is null.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// " at line L column C" of byte `index` of `text`.
std::string at(const std::string& text, std::size_t index) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // Searching on from i + 1 also counts overlapping matches, so "aa" occurs twice in "aaa".
  for (auto i = text.find(piece); i != std::string::npos; i = text.find(piece, i + 1)) ++n;
  return n;
}

TEST(ProjectDocument, WritesTheCommittedTextAndReadsItBack) {
  const std::string written = encode_project_document(plain_document()).value();
  // A round trip alone would miss a format change made in both writer and reader; the comparison
  // with a stored file catches it.
  EXPECT_EQ(written, read_text(NATTLE_ENGINE_TEST_DATA "/project_document.json"));
  EXPECT_EQ(count(written, "null"), 3u);  // reference, selection, scene A's preset
  for (const char* member : {"\"reference\": null", "\"selection\": null", "\"preset\": null"}) {
    EXPECT_NE(written.find(member), std::string::npos) << member;
  }
  EXPECT_EQ(decode_project_document(written).value(), plain_document());

  const ProjectDocument full = full_document();
  const std::string text = encode_project_document(full).value();
  EXPECT_EQ(decode_project_document(text).value(), full);
  EXPECT_EQ(count(text, "null"), 1u);  // scene A keeps no preset
}

TEST(ProjectDocument, AWrittenDocumentReadsInOutsideTools) {
  testing_support::TempDir dir;
  // The temporary stream is closed at the end of this statement, so the whole document is on disk
  // before jq and python read it.
  std::ofstream(dir / "project.json") << encode_project_document(full_document()).value();
  const std::string file = testing_support::shell_quoted(dir / "project.json");
  EXPECT_EQ(testing_support::run_shell("jq -e '.product==\"nattle\" and .schemaVersion==1' " +
                                       file + " >/dev/null")
                .status,
            0);
  const std::string out = test_tools::python_json_print(
      file,
      "d[\"reference\"][\"name\"], d[\"timeline\"][\"selection\"][\"end\"], "
      "d[\"program\"][\"selected\"]");
  // 0.75 is exact in binary, so python prints it with the same short digits.
  EXPECT_EQ(out, "reference.flac 0.75 B\n");
}

// Where the last element of the first "values" array begins (one per line).
std::size_t last_value(const std::string& text) {
  // Finds the closing bracket, then the newline ending the last element's line, then the start of
  // that line past its indent. Searching back from line_end - 1 is needed because a search from
  // line_end would find the same newline again.
  const std::size_t close = text.find(']', text.find("\"values\""));
  const std::size_t line_end = text.rfind('\n', close);
  return text.find_first_not_of(' ', text.rfind('\n', line_end - 1) + 1);
}

TEST(ProjectDocument, ReaderNamesEachFaultAndWhereItStands) {
  const std::string plain = encode_project_document(plain_document()).value();
  const std::string full = encode_project_document(full_document()).value();
  // The first scene's values: 32 numbers on their own lines, the last one "0.0".
  const std::string first = "\"values\": [\n            100.0,";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  };
  // Drops the first number. The reader learns that one is missing only at the closing bracket, so
  // the error points there.
  const std::string values31 = with(plain, first, "\"values\": [");
  // The extra number goes on the first element's line, which keeps the last element on its own
  // line for last_value(). The 32 places are filled by then, so the reader stops at the start of
  // that last number.
  const std::string values33 = with(plain, first, first + " 1.0,");
  const std::string lower_a = with(plain, "\"selected\": \"A\"", "\"selected\": \"a\"");
  const std::string comment =
      with(full, "\"loudness\": -14.5", "\"loudness\": -14.5, \"comment\": 1");
  // The second name is the fault, not its value, so the expected position is found by searching
  // again from just after the first name.
  const std::string twice = with(plain, "\"morph\": 0.0", "\"morph\": 0.0, \"morph\": 0.5");
  const std::string preset256 = with(plain, "\"preset\": 0", "\"preset\": 256");
  // Too large even for a double, so the reader refuses it. 1e39 in the next test fits a double and
  // is read.
  const std::string morph400 = with(plain, "\"morph\": 0.0", "\"morph\": 1e400");
  const std::string tail = plain + " x";
  // The two-element document is refused at its closing bracket, the 13th character. The timeline
  // case replaces all the text from "timeline" to the end, which works only while that is the last
  // member written; its array gives position, repeat and selection in order.
  const Case cases[] = {
      {"31 values", values31,
       "invalid length 31, expected an array of length 32" +
           at(values31, values31.find(']', values31.find("\"values\"")))},
      {"33 values", values33, "trailing characters" + at(values33, last_value(values33))},
      {"selected a", lower_a,
       "unknown variant `a`, expected `A` or `B`" + at(lower_a, lower_a.find("\"a\""))},
      {"comment in a passage", comment,
       "unknown field `comment`, expected one of `start`, `end`, `loudness`" +
           at(comment, comment.find("\"comment\""))},
      {"morph twice", twice,
       "duplicate field `morph`" + at(twice, twice.find("\"morph\"", twice.find("\"morph\"") + 1))},
      {"preset 256", preset256,
       "invalid value: integer `256`, expected u8" + at(preset256, preset256.find("256"))},
      {"morph 1e400", morph400, "number out of range" + at(morph400, morph400.find("1e400"))},
      {"text after the document", tail, "trailing characters" + at(tail, tail.size() - 1)},
      {"two-element document", R"(["nattle", 1])",
       "invalid length 2, expected struct Document with 6 elements at line 1 column 13"},
      {"timeline as an array",
       with(plain, plain.substr(plain.find("\"timeline\"")), "\"timeline\": [0.5, false, null]\n}"),
       ""},
      {"no reference member", with(plain, "\"reference\": null,", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_project_document(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      // Compares the whole text, message and position together, so an error reported in the wrong
      // place fails as well.
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

TEST(ProjectDocument, OutOfRangeValuesReadAndFailTheValidityCheck) {
  const std::string plain = encode_project_document(plain_document()).value();
  auto preset72 = decode_project_document(with(plain, "\"preset\": 0", "\"preset\": 72"));
  ASSERT_TRUE(preset72.has_value()) << preset72.error();
  // 72 fits the stored type, so decoding keeps it, and only is_valid() knows that the factory
  // sounds end at 71.
  EXPECT_EQ(preset72->program.scenes[1].preset, 72);
  EXPECT_FALSE(preset72->is_valid());

  auto morph = decode_project_document(with(plain, "\"morph\": 0.0", "\"morph\": 1e39"));
  ASSERT_TRUE(morph.has_value()) << morph.error();
  // 1e39 is above the largest float, about 3.4e38, and becomes infinity when narrowed instead of a
  // read error.
  EXPECT_EQ(morph->program.morph, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(morph->is_valid());

  auto whole = decode_project_document(with(plain, "\"morph\": 0.0", "\"morph\": 1"));
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(whole->program.morph, 1.0f);
  EXPECT_TRUE(whole->is_valid());
}

TEST(ProjectDocument, NestsAtMostOneHundredTwentyEightLevels) {
  const std::string plain = encode_project_document(plain_document()).value();
  // The document itself is level 1; an extra member nests the rest.
  auto nested = [&](int levels) {
    // The document counts as one level, so levels - 1 brackets reach the wanted depth: nested(128)
    // has 127 arrays inside it.
    return with(
        plain, "\"product\"",
        "\"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ", \"product\"");
  };
  auto deep128 = decode_project_document(nested(128));
  ASSERT_FALSE(deep128.has_value());
  // At 128 levels the depth is accepted and the unknown name is what fails. One level more gives
  // the recursion error instead, so the depth limit holds inside unknown members too.
  EXPECT_EQ(deep128.error().message.rfind("unknown field `x`", 0), 0u) << deep128.error();
  auto deep129 = decode_project_document(nested(129));
  ASSERT_FALSE(deep129.has_value());
  EXPECT_EQ(deep129.error().message, "recursion limit exceeded");
}

TEST(ProjectDocument, ValidityCoversProgramTimelineAndAudio) {
  // The lambdas below use this without capturing it, which the language allows because it is a
  // constexpr whose value alone is read.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(ProjectDocument&);
    bool valid;
  };
  const Case cases[] = {
      {"as written", [](ProjectDocument&) {}, true},
      {"ends of every range",
       [](ProjectDocument& d) {
         // These limits are inclusive: position 1, a selection from 0 to 1, loudness -70, a
         // 1024-byte name, rates of 8000 and 384000, and 72000000 frames or just 1. The no-break
         // space U+00A0 comes right after the control characters that end at U+009F and is
         // allowed, while U+0085 below is refused.
         d.timeline.position = 1.0f;
         d.timeline.selection = Passage{0.0f, 1.0f, -70.0f};
         d.source = Audio{std::string(1024, 'n'), 8000, 72000000};
         d.reference = Audio{"r\u00a0.wav", 384000, 1};
       },
       true},
      {"unclean patch", [](ProjectDocument& d) { d.program.scenes[0].patch.values[0] = 1e9f; },
       false},
      {"preset 72", [](ProjectDocument& d) { d.program.scenes[0].preset = 72; }, false},
      {"morph 1.5", [](ProjectDocument& d) { d.program.morph = 1.5f; }, false},
      {"position NaN", [](ProjectDocument& d) { d.timeline.position = kNaN; }, false},
      {"position 1.0001", [](ProjectDocument& d) { d.timeline.position = 1.0001f; }, false},
      {"start equals end",
       [](ProjectDocument& d) {
         // The start must lie strictly before the end, so an empty passage is invalid even though
         // both points are in range.
         d.timeline.selection = Passage{0.5f, 0.5f, -14.0f};
       },
       false},
      {"end 1.0001",
       [](ProjectDocument& d) {
         d.timeline.selection = Passage{0.5f, 1.0001f, -14.0f};
       },
       false},
      {"negative start",
       [](ProjectDocument& d) {
         d.timeline.selection = Passage{-0.1f, 0.5f, -14.0f};
       },
       false},
      {"infinite loudness",
       [](ProjectDocument& d) {
         d.timeline.selection = Passage{0.1f, 0.5f, -std::numeric_limits<float>::infinity()};
       },
       false},
      {"NaN start",
       [](ProjectDocument& d) {
         d.timeline.selection = Passage{kNaN, 0.5f, -14.0f};
       },
       false},
      {"slash in a name", [](ProjectDocument& d) { d.source.name = "a/b.wav"; }, false},
      {"backslash in a name", [](ProjectDocument& d) { d.source.name = "a\\b.wav"; }, false},
      {"tab in a name", [](ProjectDocument& d) { d.source.name = "a\tb.wav"; }, false},
      {"U+0085 in a name", [](ProjectDocument& d) { d.source.name = "a\u0085b"; }, false},
      {"1025-byte name", [](ProjectDocument& d) { d.source.name = std::string(1025, 'n'); }, false},
      {"rate 7999", [](ProjectDocument& d) { d.source.rate = 7999; }, false},
      {"rate 384001", [](ProjectDocument& d) { d.source.rate = 384001; }, false},
      {"no frames", [](ProjectDocument& d) { d.source.frames = 0; }, false},
      {"72,000,001 frames", [](ProjectDocument& d) { d.source.frames = 72000001; }, false},
      {"bad reference",
       [](ProjectDocument& d) {
         // A reference is optional, but once present it follows the source's rules, here at least
         // one frame.
         d.reference = Audio{"r.wav", 48000, 0};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, so one change cannot hide or cause the failure of another.
    ProjectDocument d = plain_document();
    c.change(d);
    EXPECT_EQ(d.is_valid(), c.valid);
  }
}

TEST(PresetEntry, ReadsEveryUuidFormAndRewritesItInLowerCase) {
  PresetEntry entry{std::string(kProductId), 1,
                    base::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8").value(), "Warm bus",
                    fx::mixbus::factory_patches()[3]};
  const std::string text = encode_preset_entry(entry).value();
  EXPECT_NE(text.find("\"revision\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\""), std::string::npos)
      << text;
  EXPECT_EQ(decode_preset_entry(text).value(), entry);
  // Upper case, braces, the urn:uuid: prefix and the form without hyphens name the same revision.
  // All must decode to the same entry, and encoding it again gives the original text with the
  // lower-case hyphenated form.
  for (const char* form :
       {"67E55044-10B1-426F-9247-BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "67e5504410b1426f9247bb680e5fe0c8"}) {
    SCOPED_TRACE(form);
    auto read = decode_preset_entry(with(text, "67e55044-10b1-426f-9247-bb680e5fe0c8", form));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, entry);
    EXPECT_EQ(encode_preset_entry(*read).value(), text);
  }
}

TEST(PresetEntry, RefusesOtherKindsMalformedRevisionsAndForeignMembers) {
  const PresetEntry entry{std::string(kProductId), 1, base::random_uuid(), "Bus",
                          Patch::default_patch()};
  const std::string text = encode_preset_entry(entry).value();
  // The revision is random, so its text is taken from the entry to find it in the JSON.
  const std::string id = base::to_string(entry.revision);
  // The quotes are replaced along with the id, which makes the value a bare number and tests its
  // type rather than the UUID's spelling.
  const std::string number = with(text, "\"" + id + "\"", "17");
  auto r = decode_preset_entry(number);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "invalid type: integer `17`, expected a formatted UUID string" +
                                  at(number, number.find("17")));
  // Just the first group of a UUID. It is a string, so it passes the type check and fails in the
  // UUID parser, whose detail after the prefix is left unchecked.
  auto malformed = decode_preset_entry(with(text, id, "67e55044"));
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().message.rfind("UUID parsing failed: ", 0), 0u) << malformed.error();
  // "version" is the member name used by plug-in states and preset files; a preset entry says
  // "schemaVersion" and must refuse the other name.
  const std::string extra = with(text, "\"name\"", "\"version\": 1,\n  \"name\"");
  auto unknown = decode_preset_entry(extra);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().text(),
            "unknown field `version`, expected one of `product`, `schemaVersion`, `revision`, "
            "`name`, `patch`" +
                at(extra, extra.find("\"version\"")));
}

TEST(PluginState, WritesCompactlyInMemberOrder) {
  const PluginState state{std::string(kProductId), 1, initial_program()};
  const std::string text = encode_plugin_state(state);
  EXPECT_EQ(
      text.rfind(
          R"({"product":"nattle","version":1,"data":{"scenes":[{"patch":{"values":[100.0,0.0,0.0,95.0,)",
          0),
      0u)
      << text;
  // Finding no space or newline at all shows the compact layout; none of the names or values in
  // this state contains one.
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  // decode_plugin_state returns the envelope with product and version, while accept_plugin_state
  // checks them and hands back only the program inside.
  EXPECT_EQ(decode_plugin_state(text).value(), state);
  EXPECT_EQ(accept_plugin_state(text).value(), initial_program());

  const PresetFile file{std::string(kProductId), 1, fx::mixbus::factory_patches()[7]};
  const std::string preset = encode_preset_file(file);
  EXPECT_EQ(preset.rfind(R"({"product":"nattle","version":1,"data":{"values":[)", 0), 0u);
  EXPECT_EQ(decode_preset_file(preset).value(), file);
  EXPECT_EQ(accept_preset_file(preset).value(), file.data);
}

TEST(PluginState, AcceptsOnlySmallStatesOfThisProductAndVersionWithAValidProgram) {
  const std::string valid = encode_plugin_state({std::string(kProductId), 1, initial_program()});
  // Must stop the test when it fails: the padding below is 16384 - valid.size() in unsigned
  // arithmetic, which would wrap to a huge length for a larger state.
  ASSERT_LT(valid.size(), 16384u);
  struct Case {
    const char* name;
    std::string text;
    std::optional<EnvelopeFault> fault;  // none: accepted
  };
  // Padding spaces count towards the size but are still valid JSON, so exactly 16384 bytes pass.
  // Version 2 is a readable number and fails as Version, while 70000 exceeds the 65535 of a u16
  // and fails earlier as Json. A morph of 1.5 or preset 72 parses and fails as Content.
  const Case cases[] = {
      {"16,384 bytes", valid + std::string(16384 - valid.size(), ' '), std::nullopt},
      // Not JSON at all: refused for its size before anything is parsed.
      {"16,385 bytes", std::string(16385, '{'), EnvelopeFault::TooLarge},
      {"version 2", with(valid, "\"version\":1", "\"version\":2"), EnvelopeFault::Version},
      {"version 70000", with(valid, "\"version\":1", "\"version\":70000"), EnvelopeFault::Json},
      {"foreign product", with(valid, "\"nattle\"", "\"grumbolt\""), EnvelopeFault::Product},
      {"product case", with(valid, "\"nattle\"", "\"Nattle\""), EnvelopeFault::Product},
      {"morph 1.5", with(valid, "\"morph\":0.0", "\"morph\":1.5"), EnvelopeFault::Content},
      {"preset 72", with(valid, "\"preset\":0", "\"preset\":72"), EnvelopeFault::Content},
      {"extra member", with(valid, "\"version\":1", "\"version\":1,\"name\":\"x\""),
       EnvelopeFault::Json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = accept_plugin_state(c.text);
    if (!c.fault) {
      EXPECT_TRUE(r.has_value());
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().fault, *c.fault);
  }
  auto big = accept_plugin_state(with(valid, "\"version\":1", "\"version\":70000"));
  // For a Json fault the result also carries the reader's own error, so the exact cause is not
  // lost behind the fault kind.
  EXPECT_EQ(big.error().json.message, "invalid value: integer `70000`, expected u16");

  const std::string preset =
      encode_preset_file({std::string(kProductId), 1, Patch::default_patch()});
  // 1000.0 is a well-formed number in place of the first value, so the file parses and is refused
  // only by the patch's range check.
  EXPECT_EQ(accept_preset_file(with(preset, "[100.0,", "[1000.0,")).error().fault,
            EnvelopeFault::Content);
  EXPECT_EQ(accept_preset_file(preset + std::string(16385 - preset.size(), ' ')).error().fault,
            EnvelopeFault::TooLarge);
  // A plug-in state is no preset file.
  EXPECT_EQ(accept_preset_file(valid).error().fault, EnvelopeFault::Json);
}

TEST(BundleSpecs, ProjectAndPresetBundlesAreValidAndTheirTotalsAddUp) {
  const auto project = project_bundle_spec();
  const auto preset = preset_bundle_spec();
  EXPECT_TRUE(project.validate().has_value());
  EXPECT_TRUE(preset.validate().has_value());
  // Equal to 2 times 576000000 plus 49152: room for two assets of the largest size, with 49152
  // bytes left over.
  EXPECT_EQ(project.max_total_bytes, 1152049152u);
  // 72000000 is also the largest frame count that is_valid() accepts, which leaves 8 bytes for
  // each frame. Raising one limit without the other would let a valid document refer to audio that
  // does not fit.
  EXPECT_EQ(project.max_asset_bytes, 72000000u * 8u);
  EXPECT_EQ(project.extension, "ntlproject");
  EXPECT_EQ(preset.extension, "ntlvoice");
  EXPECT_EQ(preset.max_total_bytes, 24576u);
  EXPECT_EQ(preset.max_entries, 2u);
  EXPECT_EQ(preset.max_asset_bytes, 1u);
}

}  // namespace
}  // namespace nattle
