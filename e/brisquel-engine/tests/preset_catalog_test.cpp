/*
 * Checks how a JSON manifest becomes a catalog of presets and whether those presets sound. Two
 * small writers produce the manifest text, and build_catalog() parses it, drops entries that
 * cannot play, sorts the rest and confirms the default. The result keeps the ordered entries apart
 * from the instrument specs and translated names, which are looked up by preset id. Specs from the
 * built-in catalog and from plain kind words are then built into instruments and played through
 * one shared helper. Category words, labels and hand-made entry lists are also tested on their
 * own.
 */
#include "brisquel/domain/preset_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brisquel/service/presets/builtin_catalog.h"
#include "synth/program.h"

namespace brisquel {
namespace {

using synth::InstrumentKind;

// Text is pasted in without escaping, so an escape must already be written as JSON wants it. The
// extra part goes in just before the closing brace and has to begin with its own comma.
std::string preset(std::string id, std::string name, std::string kind,
                   std::string category = "synth", std::string extra = "") {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","category":")" + category +
         R"(","kind":")" + kind + "\"" + extra + "}";
}

// The defaults give a valid manifest as long as a preset with the id a is among those passed in,
// so a failing case needs to change one argument.
std::string manifest(std::string presets, std::string default_id = "a", int schema = 1) {
  return R"({"schemaVersion":)" + std::to_string(schema) + R"(,"default":")" + default_id +
         R"(","presets":[)" + presets + "]}";
}

std::vector<std::string> ids(const PresetCatalog& catalog) {
  std::vector<std::string> out;
  for (const PresetEntry& e : catalog.entries) out.push_back(e.id);
  return out;
}

TEST(PresetCatalog, TheBuiltInCatalog) {
  const PresetCatalog catalog = builtin_catalog();
  // The order follows category and display name, not the id or the manifest: the bass comes first,
  // and the four Synth presets run from Analog to Unison.
  EXPECT_EQ(ids(catalog), (std::vector<std::string>{
                              "qvx-ladder-bass", "qvx-filter-bank", "qvx-additive",
                              "qvx-wavetable-pad", "qvx-analog-sub", "qvx-fm-bell",
                              "qvx-mono-lead", "qvx-unison-lead"}));
  // Runs parallel to the id list above, index by index.
  const PresetCategory categories[] = {PresetCategory::Bass,    PresetCategory::Guitar,
                                       PresetCategory::Piano,   PresetCategory::Strings,
                                       PresetCategory::Synth,   PresetCategory::Synth,
                                       PresetCategory::Synth,   PresetCategory::Synth};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(catalog.entries[i].category, categories[i]) << i;
  EXPECT_EQ(catalog.default_id, "qvx-unison-lead");
  EXPECT_EQ(catalog.default_entry().name, "Unison Stack Lead");

  // Every preset compiled: "FM Bell" has no Oscillator and needs the raised mappings.
  ASSERT_EQ(catalog.specs.size(), 8u);
  for (const auto& [id, spec] : catalog.specs) {
    EXPECT_EQ(spec.kind, InstrumentKind::Modular) << id;
    ASSERT_NE(spec.program, nullptr) << id;
    const bool mono = id == "qvx-mono-lead";
    // Polyphony is stated in three places, the spec, the compiled document and
    // instrument_polyphony(), and they must agree: one voice for the mono lead and 16 for the
    // others.
    EXPECT_EQ(spec.polyphony, mono ? 1u : 16u) << id;
    EXPECT_EQ((**spec.program).document.monophonic(), mono) << id;
    EXPECT_EQ(synth::instrument_polyphony(spec), mono ? 1u : 16u) << id;
    EXPECT_GE((**spec.program).document.schema_version, 44u) << id;
  }

  const PresetEntry& bell = *catalog.find("qvx-fm-bell");
  EXPECT_EQ(catalog.display_name(bell, "ja"), "FM ベル");
  EXPECT_EQ(catalog.display_name(bell, "de"), "FM-Glocke");
  // English is not a translation here but the entry's own name.
  EXPECT_EQ(catalog.display_name(bell, "en"), "FM Bell");
  EXPECT_EQ(catalog.display_name(*catalog.find("qvx-analog-sub"), "es"), "Sustractivo analógico");
  EXPECT_EQ(catalog.display_name(*catalog.find("qvx-unison-lead"), "ko"), "유니즌 스택 리드");
  EXPECT_EQ(catalog.display_name(*catalog.find("qvx-mono-lead"), "ru"), "Моно-лид");
  EXPECT_EQ(catalog.localized_names.at("qvx-wavetable-pad").size(), 9u);
}

// Rejections come in two kinds: a manifest that is wrong as a whole, and one that is well formed
// but leaves no playable preset.
TEST(PresetCatalog, ManifestFailures) {
  using Kind = PresetManifestError::Kind;
  const std::string a = preset("a", "A", "synth");
  struct Case {
    const char* what;
    std::string text;
    Kind kind;
    std::string message;  // empty: any parser message
  };
  // A preset with an unknown kind is dropped before the default is looked up, so a default of that
  // sort gives the same message as one that was not listed. If nothing is left, the empty catalog
  // is reported first, although the default is gone too. Ids are trimmed before the repeat check,
  // so " a " collides with "a".
  const Case cases[] = {
      {"schema 2", manifest(a, "a", 2), Kind::InvalidManifest, "unsupported schema version 2"},
      {"extra top-level field", R"({"schemaVersion":1,"default":"a","presets":[],"x":1})",
       Kind::InvalidManifest, ""},
      {"extra preset field", manifest(preset("a", "A", "synth", "synth", R"(,"x":1)")),
       Kind::InvalidManifest, ""},
      {"not JSON", "{", Kind::InvalidManifest, ""},
      {"blank default", manifest(a, "   "), Kind::InvalidManifest, "default id is empty"},
      {"default left out", manifest(a + "," + preset("b", "B", "drums"), "b"),
       Kind::InvalidManifest, "The default preset `b` is not in the catalog."},
      {"missing default", manifest(a, "b"), Kind::InvalidManifest,
       "The default preset `b` is not in the catalog."},
      {"repeated id", manifest(a + "," + preset(" a ", "A again", "pluck")), Kind::InvalidManifest,
       "The preset catalog repeats the id `a`."},
      {"every kind unknown", manifest(preset("a", "A", "drums") + "," + preset("b", "B", "modular:")),
       Kind::EmptyCatalog, ""},
  };
  for (const Case& c : cases) {
    auto built = build_catalog(c.text);
    ASSERT_FALSE(built.has_value()) << c.what;
    EXPECT_EQ(built.error().kind, c.kind) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(built.error().message, c.message) << c.what;
    }
    // Cases that do not fix the parser's wording must still give some explanation.
    if (c.kind == Kind::InvalidManifest) {
      EXPECT_FALSE(built.error().message.empty()) << c.what;
    }
  }
  EXPECT_EQ(debug_text({Kind::InvalidManifest, "default id is empty"}),
            "InvalidManifest(default id is empty)");
  EXPECT_EQ(debug_text({Kind::EmptyCatalog, {}}), "EmptyCatalog");
}

TEST(PresetCatalog, PresetsThatCannotPlayAreLeftOut) {
  // One character over the limit of 64 that the label rules set for an id.
  const std::string long_id(65, 'x');
  // The doubled backslash reaches the JSON as the escape \t and becomes a real tab when parsed. At
  // the end of an id it is trimmed, which keeps b; inside an id it is a control character, which
  // drops the preset. A blank name, an unknown kind and an unknown patch name also drop just their
  // own preset.
  const std::string text = manifest(
      preset("a", "Alpha", "PLUCK", "Orchestral") + "," + preset("  b\\t", "Bass", "bass", "bass") +
      "," + preset("c\\td", "Tab", "synth") + "," + preset(long_id, "Long", "synth") + "," +
      preset("e", "   ", "synth") + "," + preset("f", "Unknown", "theremin") + "," +
      preset("g", "Init", "MODULAR:INIT", "lead",
             R"(,"localizedNames":{"ja":"  ","de":"Anfang"})") +
      "," + preset("h", "Nope", "modular:no-such-patch"));
  auto built = build_catalog(text);
  ASSERT_TRUE(built.has_value()) << debug_text(built.error());
  // Bass, then Strings (orchestral), then Synth.
  EXPECT_EQ(ids(*built), (std::vector<std::string>{"b", "a", "g"}));
  EXPECT_EQ(built->entries[1].category, PresetCategory::Strings);
  EXPECT_EQ(built->specs.at("a").kind, InstrumentKind::Pluck);
  EXPECT_EQ(built->specs.at("b").kind, InstrumentKind::Subtractive);
  EXPECT_EQ(built->specs.at("g").kind, InstrumentKind::Modular);
  // Dropped presets must leave no spec behind, or the two collections would disagree about what
  // exists.
  EXPECT_EQ(built->specs.size(), 3u);
  const PresetEntry& init = *built->find("g");
  EXPECT_EQ(built->display_name(init, "ja"), "Init");  // blank falls back to English
  EXPECT_EQ(built->display_name(init, "de"), "Anfang");
  EXPECT_EQ(built->display_name(*built->find("a"), "de"), "Alpha");
}

TEST(PresetCatalog, KindWords) {
  struct Case {
    const char* word;
    std::optional<InstrumentKind> kind;
  };
  // Case does not matter, also after the modular: prefix. The prefix alone is not enough: an
  // unknown patch name gives no spec, just like an unknown word.
  const Case cases[] = {
      {"bass", InstrumentKind::Subtractive}, {"Pulse", InstrumentKind::Subtractive},
      {"strings", InstrumentKind::Additive}, {"synth", InstrumentKind::Fm},
      {"pluck", InstrumentKind::Pluck},      {"guitar", InstrumentKind::Guitar},
      {"piano", InstrumentKind::Piano},      {"modular:wavefolder", InstrumentKind::Modular},
      {"Modular:Sync-Oscillator", InstrumentKind::Modular},
      {"modular:spectral-morph", std::nullopt}, {"organ", std::nullopt},
  };
  for (const Case& c : cases) {
    auto spec = preset_spec(c.word);
    // Folding the result into an optional kind lets one comparison cover both a wrong kind and a
    // missing spec.
    EXPECT_EQ(spec ? std::optional(spec->kind) : std::nullopt, c.kind) << c.word;
  }
}

// C4 for half a second at 48 kHz: finite and sounding, then silent after the release.
void expect_plays_c4(const synth::InstrumentSpec& spec) {
  auto built = synth::Instrument::build(48000.0f, spec, nullptr, false);
  ASSERT_TRUE(built.has_value());
  synth::Instrument& instrument = **built;
  // One block is 480 frames, 10 ms at 48 kHz, so the 50 blocks below make the half second.
  std::vector<float> l(480), r(480);
  const auto block = [&] {
    // Clearing first makes the peak describe this block alone, whether render() overwrites the
    // buffers or adds to them.
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    instrument.render(l, r);
    float peak = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
      peak = std::max({peak, std::abs(l[i]), std::abs(r[i])});
    }
    return peak;
  };
  instrument.note_on(60, 0.0f, 0.8f);
  float peak = 0.0f;
  for (int b = 0; b < 50; ++b) peak = std::max(peak, block());
  // A peak of 0.001 is 60 dB below full scale, so rounding noise does not count as sound.
  EXPECT_GT(peak, 1e-3f);
  instrument.note_off(60);
  int blocks = 0;
  // The bound of 3000 blocks, 30 seconds of audio, turns a voice that does not end into a failed
  // check below instead of a hanging test.
  while (!instrument.is_idle() && blocks < 3000) {
    block();
    ++blocks;
  }
  EXPECT_TRUE(instrument.is_idle());
  // An idle instrument must give exact zeros, not merely a very quiet tail.
  EXPECT_EQ(block(), 0.0f);
}

TEST(PresetCatalog, PlainKindPresetsPlay) {
  for (const char* word : {"bass", "pulse", "strings", "synth", "pluck", "guitar", "piano"}) {
    // Adds the word to failures reported inside the helper, whose own lines are the same for all
    // presets.
    SCOPED_TRACE(word);
    auto spec = preset_spec(word);
    ASSERT_TRUE(spec.has_value());
    expect_plays_c4(*spec);
  }
}

TEST(PresetCatalog, EveryBuiltInPresetPlays) {
  const PresetCatalog catalog = builtin_catalog();
  // Without the count, an empty catalog would pass because the loop has nothing to play.
  ASSERT_EQ(catalog.specs.size(), 8u);
  for (const auto& [id, spec] : catalog.specs) {
    SCOPED_TRACE(id);
    expect_plays_c4(spec);
  }
}

TEST(PresetCatalog, CategoryWords) {
  // Unknown words fall into Other instead of failing. Case is ignored but spaces are not: " synth"
  // with a leading blank counts as unknown, unlike ids, which are trimmed.
  const std::pair<const char*, PresetCategory> cases[] = {
      {"keys", PresetCategory::Piano},     {"PIANO", PresetCategory::Piano},
      {"Guitar", PresetCategory::Guitar},  {"bass", PresetCategory::Bass},
      {"strings", PresetCategory::Strings}, {"OrChEsTrAl", PresetCategory::Strings},
      {"lead", PresetCategory::Synth},     {"pad", PresetCategory::Synth},
      {"Synth", PresetCategory::Synth},    {"wind", PresetCategory::Wind},
      {"brass", PresetCategory::Wind},     {"flute", PresetCategory::Wind},
      {"drums", PresetCategory::Other},    {" synth", PresetCategory::Other},
  };
  for (auto [word, category] : cases) EXPECT_EQ(category_from_text(word), category) << word;
}

TEST(PresetCatalog, Labels) {
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "é";  // 128 bytes, 64 scalar values
  struct Case {
    std::string text;
    std::optional<std::string> label;
  };
  // Trimming comes before the length check, so 64 letters with blanks around them still fit, and
  // it also removes Unicode spaces such as U+3000. The limit counts scalar values, not bytes.
  // Control characters inside the text, including DEL and U+0085, refuse the label, while a
  // no-break space inside it is kept.
  const Case cases[] = {
      {"  qvx-lead \n", "qvx-lead"},
      {"\u3000wide\u00a0", "wide"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::nullopt},
      {"  " + std::string(64, 'x') + "  ", std::string(64, 'x')},
      {sixty_four, sixty_four},
      {sixty_four + "é", std::nullopt},
      {"a\tb", std::nullopt},
      {"a\x7f", std::nullopt},
      {"a\u0085b", std::nullopt},
      {"a\u00a0b", "a\u00a0b"},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_label(c.text), c.label) << c.text;
}

TEST(PresetCatalog, AssemblingEntries) {
  using Kind = PresetCatalogError::Kind;
  EXPECT_EQ(catalog_from_entries({}, std::nullopt).error(), (PresetCatalogError{Kind::Empty, {}}));
  // A name made of blanks counts as missing. Here that fails the whole list, whereas
  // build_catalog() leaves out just the preset concerned.
  EXPECT_EQ(catalog_from_entries({{"a", " ", PresetCategory::Synth}}, std::nullopt).error(),
            (PresetCatalogError{Kind::MissingName, {}}));
  EXPECT_EQ((PresetCatalogError{Kind::Empty, {}}.message()), "No instrument presets are available.");
  EXPECT_EQ((PresetCatalogError{Kind::MissingName, {}}.message()),
            "A preset in the catalog has no display name.");

  // By category display name, then lower-cased name, a prefix first; equal keys keep
  // their order.
  auto sorted = catalog_from_entries({{"w", "Flute", PresetCategory::Wind},
                                      {"s2", "bell", PresetCategory::Synth},
                                      {"s1", "Bell", PresetCategory::Synth},
                                      {"s3", "Bells", PresetCategory::Synth},
                                      {"o", "Zither", PresetCategory::Other},
                                      {"p", "Grand", PresetCategory::Piano}},
                                     std::nullopt);
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(ids(*sorted), (std::vector<std::string>{"o", "p", "s2", "s1", "s3", "w"}));
  // With no default requested, the first entry after sorting is taken; the first one passed in was
  // the flute.
  EXPECT_EQ(sorted->default_id, "o");
  EXPECT_TRUE(sorted->localized_names.empty() && sorted->specs.empty());
}

// The broken catalog is put together by hand, because build_catalog() returns an error for a
// default that is not in the list. Reaching default_entry() with one is treated as a programming
// error and ends the process, so the call runs in a child process and its message is matched.
TEST(PresetCatalogDeathTest, ACatalogWithoutItsDefaultIsBroken) {
  PresetCatalog catalog;
  catalog.entries = {{"a", "A", PresetCategory::Synth}};
  catalog.default_id = "b";
  EXPECT_DEATH(catalog.default_entry(), "catalog construction guarantees the default exists");
}

}  // namespace
}  // namespace brisquel
