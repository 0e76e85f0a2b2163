// The editor's texts: value texts of every unit kind, localized names, the program
// name rule, the catalog tables and the knob captions chosen for a width.

#include "nattle/components/copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "ostrel/i18n/catalog_check.h"

namespace nattle::components {
namespace {

using ostrel::Language;

// Walks one table of cases through three formatters and checks rounding, signs, units and decimal
// marks together. The values sit close to the points where the text changes, so a different
// rounding rule or an altered limit shows up as a failed row.
TEST(NattleCopy, ValueTexts) {
  struct Case {
    Language language;
    int index;  // -1: format_number_localized with 1 decimal, -2: format_db_value
    float value;
    std::string_view text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The sign is decided after rounding: -0.04 reads "0.0" without a minus, and 0.04 dB gets no
  // plus, while 0.05 rounds up to "+0.1 dB". The infinity text depends on the unrounded value, so
  // -99.96 still prints as "-100.0" although -100 does not. Percentages carry the true minus sign
  // U+2212 where decibels carry a hyphen, and 12.5 goes up to 13. NaN must give a readable text,
  // "0%" or "Off", depending on the parameter.
  const Case cases[] = {
      {Language::English, -1, -0.04f, "0.0"},
      {Language::English, -1, -0.06f, "-0.1"},
      {Language::German, -1, 1234.5f, "1234,5"},
      {Language::English, -1, 0.25f, "0.2"},  // the float's exact value, correctly rounded
      {Language::English, -2, -100.0f, "\u2212\u221E"},
      {Language::English, -2, -140.0f, "\u2212\u221E"},
      {Language::English, -2, -99.96f, "-100.0"},
      {Language::English, 4, 2.0f, "+2.0 dB"},
      {Language::English, 4, 0.04f, "0.0 dB"},
      {Language::English, 4, 0.05f, "+0.1 dB"},
      {Language::English, 4, -2.0f, "-2.0 dB"},
      {Language::English, 1, 3.0f, "3.0 dB"},
      {Language::English, 27, 3.0f, "3.0 dB"},
      {Language::English, 20, 6.0f, "6.0 dB"},  // Drive is not bipolar
      {Language::English, 13, -18.0f, "-18.0 dB"},
      {Language::Russian, 4, 2.5f, "+2,5 \u0434\u0411"},
      {Language::English, 19, -25.4f, "\u221225%"},
      {Language::English, 19, -0.4f, "0%"},
      {Language::English, 19, 12.5f, "13%"},
      {Language::German, 23, 100.0f, "100\u00A0%"},
      {Language::English, 23, nan, "0%"},
      {Language::English, 3, 95.0f, "95 Hz"},
      {Language::English, 7, 2800.0f, "2.80 kHz"},
      {Language::French, 7, 2800.0f, "2,80 kHz"},
      {Language::English, 2, 0.0f, "Off"},
      {Language::English, 2, nan, "Off"},
      {Language::German, 24, 0.4f, "Aus"},
      {Language::English, 15, 2.5f, "2.5 ms"},
      {Language::English, 16, 180.0f, "180 ms"},
      {Language::English, 14, 2.0f, "2.0\u22361"},
      {Language::English, 38, 1.0f, "On"},
      {Language::English, 38, 0.49f, "Off"},
      {Language::English, 38, nan, "Off"},
      {Language::ChineseSimplified, 32, 1.0f, "\u5F00"},
  };
  for (const Case& c : cases) {
    std::string text;
    if (c.index == -1)
      text = format_number_localized(c.language, c.value, 1);
    else if (c.index == -2)
      text = format_db_value(c.language, c.value);
    else
      text =
          format_param_value(nattle_catalog(c.language), static_cast<unsigned>(c.index), c.value);
    // The language, index and value are printed on failure, since the loop gives each row the same
    // source line.
    EXPECT_EQ(text, c.text) << c.language.code() << " " << c.index << " " << c.value;
  }
  // With no decimals the decimal mark has to go as well.
  EXPECT_EQ(format_number_localized(Language::English, 1.0f, 0), "1");
  // One digit, the mark and 300 decimals make 302 characters, so long results must not be cut off.
  EXPECT_EQ(format_number_localized(Language::English, 1.0f, 300).size(), 302u);
  // 65536 is the first count that no longer fits in 16 bits, and it must end the program instead
  // of wrapping to 0.
  EXPECT_DEATH(format_number_localized(Language::English, 1.0f, 65536), "");
}

TEST(NattleCopy, Names) {
  const ostrel::Catalog en = nattle_catalog(Language::English);
  const ostrel::Catalog de = nattle_catalog(Language::German);
  EXPECT_EQ(localized_param_name(en, 32), "Tone");
  EXPECT_EQ(localized_param_name(en, 37), "Limit");
  EXPECT_EQ(localized_param_name(en, 38), "Bypass");
  // The switch of a section shares the section's name: parameter 35 goes with section 3, just as
  // 32 is the tone section's and 37 the limiter's.
  EXPECT_EQ(localized_param_name(de, 35), localized_section_name(de, 3));
  // Every name but the section switches is the parameter's English display name.
  for (unsigned i = 0; i < fx::mixbus::kPatchParams; ++i)
    if (i < 32 || i == 38) {
      EXPECT_EQ(localized_param_name(en, i), fx::mixbus::param_info(i).name);
    }
  EXPECT_EQ(localized_genre_name(en, 0), "Pop");
  EXPECT_EQ(localized_genre_name(en, 11), "Repair");
  EXPECT_EQ(localized_genre_name(nattle_catalog(Language::French), 5), "Acoustique");
  EXPECT_EQ(localized_section_name(nattle_catalog(Language::Japanese), 2),
            "\u30C0\u30A4\u30CA\u30DF\u30AF\u30B9");
  // Each of these is the first index past its table: parameters end at 38, genres at 11 and
  // sections at 5. Such an index must stop the program, not return a text.
  EXPECT_DEATH(localized_param_name(en, 39), "");
  EXPECT_DEATH(localized_genre_name(en, 12), "");
  EXPECT_DEATH(localized_section_name(en, 6), "");
}

TEST(NattleCopy, ProgramNames) {
  const Scene preset = *Scene::from_factory(20);
  // Names of factory sounds are not translated, so each language has to give the same text.
  for (std::uint8_t l = 0; l < Language::kCount; ++l)
    EXPECT_EQ(localized_program_name(nattle_catalog(*Language::from_byte(l)), preset),
              "808 Pocket");

  const ostrel::Catalog en = nattle_catalog(Language::English);
  Scene scene = Scene::default_scene();
  EXPECT_EQ(localized_program_name(en, scene), "Original");
  // German and Spanish happen to use the English word, so the Russian check is the one that proves
  // the name is looked up in the catalog.
  EXPECT_EQ(localized_program_name(nattle_catalog(Language::German), scene), "Original");
  EXPECT_EQ(localized_program_name(nattle_catalog(Language::Spanish), scene), "Original");
  EXPECT_EQ(localized_program_name(nattle_catalog(Language::Russian), scene),
            "\u041E\u0440\u0438\u0433\u0438\u043D\u0430\u043B");

  struct Change {
    unsigned slot;
    float value;
  };
  // Each change alone must turn the name into "Custom": a plain edit, the nearest float above -18,
  // which rules out a comparison with tolerance, and NaN, which equals nothing, not even itself.
  const Change changes[] = {
      {4, 0.5f},
      {13, std::nextafter(-18.0f, 0.0f)},  // one bit
      {9, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Change& c : changes) {
    Scene changed = Scene::default_scene();
    changed.patch.values[c.slot] = c.value;
    EXPECT_EQ(localized_program_name(en, changed), "Custom") << c.slot;
  }
  Scene limiter_on = Scene::default_scene();
  // Switches are stored apart from the values, so a comparison of the values alone would miss this
  // change.
  limiter_on.patch.switches[5] = true;
  EXPECT_EQ(localized_program_name(en, limiter_on), "Custom");
}

TEST(NattleCopy, CatalogTablesHoldTheEnglishKeys) {
  EXPECT_EQ(nattle_texts_english().size(), kNattleTextCount);
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // faults found.
  EXPECT_EQ(ostrel::catalog_table_faults(nattle_texts_english(), nattle_text_translations()),
            std::vector<std::string>{});
  // English is the source table and has no translation entry, hence one fewer than the languages.
  ASSERT_EQ(nattle_text_translations().size(), Language::kCount - 1);
  for (const auto& table : nattle_text_translations()) {
    EXPECT_EQ(table.entries.size(), kNattleTextCount) << table.language.code();
    for (const auto& entry : table.entries) EXPECT_FALSE(entry.text.empty()) << entry.key;
  }
  // A key no table holds reads as the key; one the translation lacks reads English.
  EXPECT_EQ(nattle_text(Language::Korean, "no.such_key"), "no.such_key");
  // A German table with a single entry: section 0 is found in it, and section 1 has to fall back
  // to the English "Contour".
  const ostrel::CatalogEntry partial[] = {{"section.tone", "Klang"}};
  const ostrel::CatalogTranslation tables[] = {{partial, Language::German}};
  const ostrel::Catalog sparse{nattle_texts_english(), tables, Language::German};
  EXPECT_EQ(localized_section_name(sparse, 0), "Klang");
  EXPECT_EQ(localized_section_name(sparse, 1), "Contour");
}

// Every caption is 10 px wide per character at 12 px and 9 px at 11 px (bytes
// counted; the test texts are ASCII).
float fixed_measure(std::string_view text, float size_px) {
  // Fixed widths make the expected captions independent of installed fonts. The size is compared
  // exactly, so anything other than 12 counts as 9 px per character.
  return static_cast<float>(text.size()) * (size_px == 12.0f ? 10.0f : 9.0f);
}

// Checks which caption a knob shows for its width and style. The rows lie on both sides of each
// limit: at 104 px parameter 18 still reads "Dynamics" and at 105 px it takes the full
// "Compression mix". Below that, a caption without a space gives way to a shorter one when it does
// not fit, as at 77 px, where 72 px of text meet 71.25 px of room. Styles 1 and 2 name a fixed
// caption whatever the width.
TEST(NattleCopy, KnobLabels) {
  const ostrel::Catalog en = nattle_catalog(Language::English);
  // A language whose wide captions have no space.
  const ostrel::CatalogEntry words[] = {{"param.low_cut", "Lowcut"},
                                        {"param.release", "Rueckkehr"},
                                        {"param.sidechain_low_cut", "Sidechainlowcut"}};
  const ostrel::CatalogTranslation tables[] = {{words, Language::German}};
  const ostrel::Catalog spaceless{nattle_texts_english(), tables, Language::German};
  struct Case {
    const ostrel::Catalog* catalog;
    unsigned index;
    float width;
    unsigned style;
    std::string_view label;
  };
  // Measured widths (fixed_measure): "Lowcut" 54 px at 11 px; "Rueckkehr" 81 px at
  // 11 px, 90 px at 12 px; "Dynamics" 72 px at 11 px, 80 px at 12 px.
  const Case cases[] = {
      {&en, 17, 90.0f, 0, "Low cut"},  // a space: it wraps, never "HPF"
      {&en, 17, 20.0f, 0, "Low cut"},
      {&spaceless, 17, 60.0f, 0, "Lowcut"},      // 54 in 54 + 0.25
      {&spaceless, 17, 59.7f, 0, "HPF"},         // 54 in 53.95
      {&spaceless, 16, 86.75f, 0, "Rueckkehr"},  // exactly width - 5.75
      {&spaceless, 16, 86.7f, 0, "Rel."},
      {&spaceless, 29, 86.7f, 0, "Rel."},
      {&spaceless, 16, 91.9f, 0, "Rueckkehr"},  // 11 px below 86 px of room
      {&spaceless, 16, 92.0f, 0, "Rel."},       // 12 px from 86 px of room: 90 in 86.25
      {&en, 18, 80.0f, 0, "Dynamics"},
      {&en, 18, 77.0f, 0, "Comp"},
      {&en, 18, 104.0f, 0, "Dynamics"},
      {&en, 18, 300.0f, 2, "Mix"},
      {&en, 18, 10.0f, 2, "Mix"},
      {&en, 18, 10.0f, 1, "Comp"},
      {&en, 19, 40.0f, 0, "Punch"},
      {&en, 22, 40.0f, 0, "Colour"},
      {&en, 16, 105.0f, 0, "Release"},
      {&spaceless, 17, 105.0f, 0, "Sidechainlowcut"},
      {&en, 18, 105.0f, 0, "Compression mix"},
      {&en, 19, 105.0f, 0, "Transients"},
      {&en, 22, 105.0f, 0, "Saturation mix"},
      {&en, 29, 105.0f, 0, "Limiter release"},
      {&en, 19, std::numeric_limits<float>::quiet_NaN(), 0, "Punch"},
  };
  // The measuring function is passed in, so the choice of caption can be tested without drawing
  // anything.
  for (const Case& c : cases)
    EXPECT_EQ(knob_label(fixed_measure, *c.catalog, c.index, c.width, c.style), c.label)
        << c.index << " at " << c.width;
  // Every other parameter shows its full name however narrow the knob.
  for (unsigned i = 0; i < fx::mixbus::kPatchParams; ++i) {
    // These six have narrower captions and are covered by the table above. The rest must keep
    // their name even at 1 px.
    if (i >= 16 && i <= 19) continue;
    if (i == 22 || i == 29) continue;
    EXPECT_EQ(knob_label(fixed_measure, en, i, 1.0f, 0), localized_param_name(en, i)) << i;
  }
}

}  // namespace
}  // namespace nattle::components
