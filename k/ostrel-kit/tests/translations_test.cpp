// The translated kit texts held against the English ones: every language carries every
// key and field, templates keep their placeholders and escapes, prompts keep their
// ellipsis, literals such as "1/4" stay, a text equals English only where a name or a
// key label is meant to, and every character has a glyph in the kit's families.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

// Reports use these names, and they sit in the order of the members of DialogTexts, because
// dialog_fields pairs them by position alone. More names than kDialogTextFields would not compile;
// fewer would leave empty names at the end. A field added to the record needs its name here at the
// same place.
constexpr std::string_view kDialogFieldNames[kDialogTextFields] = {"close",
                                                                   "cancel",
                                                                   "confirm",
                                                                   "save",
                                                                   "discard",
                                                                   "copy",
                                                                   "copied",
                                                                   "retry",
                                                                   "clear",
                                                                   "search",
                                                                   "no_matching_results",
                                                                   "open_folder",
                                                                   "reveal_logs",
                                                                   "dont_ask_again",
                                                                   "about_title",
                                                                   "version",
                                                                   "build",
                                                                   "platform",
                                                                   "official_release",
                                                                   "copy_info",
                                                                   "notices",
                                                                   "shortcuts",
                                                                   "website",
                                                                   "privacy_policy",
                                                                   "copyright",
                                                                   "unsaved_before_closing",
                                                                   "unsaved_before_opening",
                                                                   "unsaved_before_new",
                                                                   "unsaved_before_switching",
                                                                   "unsaved_edits_lost",
                                                                   "unsaved_workspace",
                                                                   "save_and_close",
                                                                   "save_and_continue",
                                                                   "save_as",
                                                                   "discard_changes",
                                                                   "keep_editing",
                                                                   "saving_changes",
                                                                   "unsaved",
                                                                   "recent",
                                                                   "clear_recent",
                                                                   "try_sample",
                                                                   "start_blank",
                                                                   "show_on_launch",
                                                                   "drop_hint",
                                                                   "shortcuts_title",
                                                                   "shortcuts_subtitle",
                                                                   "shortcuts_filter",
                                                                   "shortcuts_no_match",
                                                                   "elapsed",
                                                                   "cancelling",
                                                                   "working",
                                                                   "notices_title",
                                                                   "notices_subtitle",
                                                                   "notices_filter",
                                                                   "copy_notices",
                                                                   "name_required",
                                                                   "name_too_long",
                                                                   "delete_permanently",
                                                                   "delete_item",
                                                                   "replace_existing",
                                                                   "replace",
                                                                   "reset_to_defaults",
                                                                   "reset",
                                                                   "clear_current_content",
                                                                   "clear_content",
                                                                   "type_to_confirm",
                                                                   "error_title",
                                                                   "technical_details",
                                                                   "copy_diagnostics"};

// Views the record as an array so that tests can loop over its fields. This needs DialogTexts to
// be kDialogTextFields string_views in a row and nothing else. The span points into `t`, so the
// record has to outlive it.
std::span<const std::string_view> dialog_fields(const DialogTexts& t) {
  return {reinterpret_cast<const std::string_view*>(&t), kDialogTextFields};
}

// One translated text beside its English source: "words" keys or "dialog." field names.
struct Pair {
  // `key` is an owned string because the "dialog." form is put together at run time. The two texts
  // are views into the tables they came from and are not copied here.
  Language language;
  std::string key;
  std::string_view english, text;
};

// Joins the word tables and the dialog records into one list, so that a check written once covers
// both. Words are paired by index, not by key, which is right while the structure test holds.
std::vector<Pair> all_pairs() {
  std::vector<Pair> pairs;
  const auto english = kit_words_english();
  // Stopping at the shorter of the two lists keeps a table of the wrong length from being read
  // past its end. The missing pairs then show in the total that the template test asserts.
  for (const CatalogTranslation& t : kit_word_translations())
    for (std::size_t i = 0; i < t.entries.size() && i < english.size(); ++i)
      pairs.push_back(
          {t.language, std::string(english[i].key), english[i].text, t.entries[i].text});
  // English is byte 0 and the source side of each pair, so the loop below starts at 1.
  const auto en = dialog_fields(dialog_texts(Language::English));
  for (std::uint8_t b = 1; b < Language::kCount; ++b) {
    const Language language = *Language::from_byte(b);
    const auto fields = dialog_fields(dialog_texts(language));
    for (std::size_t i = 0; i < kDialogTextFields; ++i)
      pairs.push_back({language, "dialog." + std::string(kDialogFieldNames[i]), en[i], fields[i]});
  }
  return pairs;
}

// Gives the report line for a pair, for example: de window.close: "Schließen".
std::string where(const Pair& p) {
  return std::string(p.language.code()) + " " + p.key + ": \"" + std::string(p.text) + "\"";
}

TEST(Translations, EveryLanguageHoldsEveryKeyInTheEnglishOrder) {
  const auto english = kit_words_english();
  const auto tables = kit_word_translations();
  // English has no table of its own, hence one less than the number of languages. This is an
  // ASSERT, like the size check below, because the loops index by these sizes.
  ASSERT_EQ(tables.size(), Language::kCount - 1);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // Table 0 belongs to language 1, the first one after English.
    EXPECT_EQ(tables[t].language.index(), t + 1) << "tables follow the language order";
    ASSERT_EQ(tables[t].entries.size(), english.size()) << tables[t].language.code();
    for (std::size_t i = 0; i < english.size(); ++i) {
      // The position has to match and not just the set of keys, since all_pairs takes the English
      // text at the same index.
      EXPECT_EQ(tables[t].entries[i].key, english[i].key) << tables[t].language.code() << " #" << i;
      EXPECT_FALSE(tables[t].entries[i].text.empty())
          << tables[t].language.code() << " " << english[i].key;
    }
  }
  // The dialog record has a fixed set of fields, so a translation cannot lack one, but it can
  // leave one empty.
  for (std::uint8_t b = 1; b < Language::kCount; ++b) {
    const Language language = *Language::from_byte(b);
    for (std::size_t i = 0; i < kDialogTextFields; ++i)
      EXPECT_FALSE(dialog_fields(dialog_texts(language))[i].empty())
          << language.code() << " " << kDialogFieldNames[i];
  }
  // The field names above are the record's: the English texts they name.
  const DialogTexts& en = dialog_texts(Language::English);
  // Positions 15, 47 and 68 are those of "version", "shortcuts_no_match" and "copy_diagnostics" in
  // kDialogFieldNames. A field put into or taken out of the record ahead of one of them shifts it
  // and fails here; the name list and these numbers then change together.
  EXPECT_EQ(dialog_fields(en)[15], en.version);
  EXPECT_EQ(dialog_fields(en)[47], en.shortcuts_no_match);
  EXPECT_EQ(dialog_fields(en)[68], en.copy_diagnostics);
}

// Placeholder names (sorted, repeats kept), the number of escaped braces and of
// verbatim pieces of a template.
struct TemplateShape {
  // The names are views, so a shape should not outlive the template text it was made from.
  std::vector<std::string_view> placeholders;
  std::size_t escapes = 0, verbatim = 0;
  // The defaulted comparison takes in all three members, so one EXPECT_EQ covers names, escapes
  // and verbatim pieces.
  bool operator==(const TemplateShape&) const = default;
};

// Pieces of other kinds, such as plain wording, are passed over, as they are expected to differ
// between languages.
TemplateShape shape_of(std::string_view text) {
  TemplateShape s;
  for (const TemplatePiece& p : parse_template(text)) {
    if (p.kind == TemplatePiece::Kind::Placeholder) s.placeholders.push_back(p.name);
    if (p.kind == TemplatePiece::Kind::Escape) ++s.escapes;
    if (p.kind == TemplatePiece::Kind::Verbatim) ++s.verbatim;
  }
  // Word order differs between languages, so "{a} of {b}" and "{b}: {a}" must give the same shape.
  // Sorting keeps repeats: a translation that uses {count} once where English uses it twice still
  // differs.
  std::sort(s.placeholders.begin(), s.placeholders.end());
  return s;
}

// The runs of ASCII digits, in order: literals such as "1/16" survive translation.
std::vector<std::string_view> digit_runs(std::string_view text) {
  // "1/16" gives "1" and "16". The slash is not compared, but the order of the runs is, so "16/1"
  // would not match.
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < text.size();) {
    // Bytes of multi-byte UTF-8 characters lie outside '0' to '9', so the text can be walked byte
    // by byte without decoding it.
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    // `j` stops at the first byte after the run. Going on from there keeps "16" one run instead of
    // adding a second one for "6".
    std::size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    runs.push_back(text.substr(i, j - i));
    i = j;
  }
  return runs;
}

// Covers ASCII blanks only. A no-break space is two bytes in UTF-8, neither of them in this list,
// so it does not count as a space at the edge of a text.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

TEST(Translations, TemplatesEllipsesLiteralsAndEndsFollowEnglish) {
  const std::vector<Pair> pairs = all_pairs();
  // Nine translated languages, each with 125 word keys and the dialog fields. The 125 appears
  // again in the review sheet test, so adding or removing a word key changes both places.
  ASSERT_EQ(pairs.size(), 9u * (125u + kDialogTextFields));
  for (const Pair& p : pairs) {
    // front() and back() below need at least one character.
    if (p.text.empty()) continue;  // reported by the structure test
    // A placeholder lost, added or misspelt in translation changes the shape, and so does a brace
    // that is no longer escaped.
    EXPECT_EQ(shape_of(p.text), shape_of(p.english)) << where(p);
    // A prompt that asks for input, or a state still running, ends with the ellipsis
    // character; the one English text with three full stops keeps them.
    EXPECT_EQ(p.text.ends_with("…"), p.english.ends_with("…")) << where(p);
    // "…" is one character and not three full stops, so this check and the one above are
    // independent. The next one also looks inside the text, where a "..." away from the end would
    // otherwise go unseen.
    EXPECT_EQ(p.text.ends_with("..."), p.english.ends_with("...")) << where(p);
    EXPECT_EQ(p.text.find("...") != std::string_view::npos,
              p.english.find("...") != std::string_view::npos)
        << where(p);
    EXPECT_EQ(digit_runs(p.text), digit_runs(p.english)) << where(p);
    // Only the presence of a blank at each end is compared, not which blank it is or how many
    // there are.
    EXPECT_EQ(is_space(p.text.front()), is_space(p.english.front())) << where(p);
    EXPECT_EQ(is_space(p.text.back()), is_space(p.english.back())) << where(p);
    EXPECT_EQ(p.text.find('\n'), std::string_view::npos) << where(p);
  }
}

TEST(Translations, QuotedNamesUseTheLanguagesQuotationMarks) {
  struct Marks {
    std::string_view code, open, close;
  };
  // The no-break space is part of the French marks, so a « followed by an ordinary space is not
  // found and fails the test.
  const Marks marks[] = {
      {"zh-CN", "“", "”"}, {"zh-Hant", "「", "」"},
      {"ja", "「", "」"},  {"ko", "‘", "’"},
      {"de", "„", "“"},    {"fr", "«\u00A0", "\u00A0»"},  // no-break spaces inside
      {"es", "«", "»"},    {"pt", "“", "”"},
      {"ru", "«", "»"}};
  // Counts the pairs that were really checked. Without it the test would pass with nothing
  // compared if the English texts changed to another quotation mark.
  std::size_t quoted = 0;
  for (const Pair& p : all_pairs()) {
    // Only a quotation, not an apostrophe (U+2019 in "Don’t", "l’édition").
    if (p.english.find("“") == std::string_view::npos) continue;
    ++quoted;
    const Marks* m = nullptr;
    for (const Marks& candidate : marks)
      if (candidate.code == p.language.code()) m = &candidate;
    // A language added to the kit without a row in `marks` stops here, before `m` is used.
    ASSERT_NE(m, nullptr) << where(p);
    const std::size_t open = p.text.find(m->open);
    ASSERT_NE(open, std::string_view::npos) << where(p);
    // The search starts behind the opening mark, so a closing mark found earlier in the text does
    // not count. For Korean this keeps a ’ ahead of the quotation from passing as its end.
    EXPECT_NE(p.text.find(m->close, open + m->open.size()), std::string_view::npos) << where(p);
    // No English quotation mark left behind, unless it is one of the language's own.
    if (m->open != "“" && m->close != "“") {
      // Chinese Simplified and Portuguese open with “ and German closes with it, so those three
      // are exempt.
      EXPECT_EQ(p.text.find("“"), std::string_view::npos) << where(p);
    }
    if (m->close != "”") {
      // Here only Chinese Simplified and Portuguese are exempt. German closes with “, so a ” in a
      // German text is an English leftover.
      EXPECT_EQ(p.text.find("”"), std::string_view::npos) << where(p);
    }
  }
  EXPECT_EQ(quoted, 9u * 3u);  // switching to, no shortcuts match, type to confirm
}

TEST(Translations, ATextEqualsEnglishOnlyWhereANameOrKeyLabelIsMeant) {
  // Everywhere: the key caps most keyboards print in English and the maker's name.
  const std::set<std::string> everywhere = {"keyboard.escape", "keyboard.ctrl", "keyboard.shift",
                                            "keyboard.alt", "dialog.copyright"};
  // Words a language shares with English.
  const std::set<std::pair<std::string_view, std::string>> shared = {
      {"de", "appearance.system"}, {"de", "transport.pause"}, {"de", "about.version"},
      {"de", "dialog.version"},    {"de", "dialog.build"},    {"de", "dialog.website"},
      {"fr", "density.compact"},   {"fr", "transport.pause"}, {"fr", "about.version"},
      {"fr", "dialog.version"},    {"pt", "keyboard.enter"}};
  // Gathers the `shared` entries that were really met, for the check in the other direction at the
  // end.
  std::set<std::pair<std::string_view, std::string>> used;
  for (const Pair& p : all_pairs()) {
    if (p.text != p.english) continue;
    // These keys may equal English in any language but need not: a translation with its own key
    // label passes as well, and the entry is not marked as used.
    if (everywhere.count(p.key)) continue;
    // The exception holds for one language and one key. "transport.pause" may read as English in
    // German and French, while the same match in Spanish is reported.
    const auto entry = std::make_pair(p.language.code(), p.key);
    EXPECT_TRUE(shared.count(entry)) << "reads English: " << where(p);
    used.insert(entry);
  }
  // A stale entry would let a later English copy through unnoticed.
  for (const auto& entry : shared)
    EXPECT_TRUE(used.count(entry)) << "no longer equal: " << entry.first << " " << entry.second;
}

TEST(Translations, OneEnglishWordIsOneWordInEachLanguage) {
  // Where English uses one text for several keys, each language does too (the glossary),
  // except for grammar: plural forms, a menu name against a button's verb, and the list
  // of recent files, which is emptied rather than deleted.
  const std::set<std::string> own_form = {"command.count.few", "command.count.many",
                                          "command.count.other", "menu.play",
                                          "dialog.clear_recent"};
  std::map<std::pair<std::string_view, std::string_view>, std::pair<std::string, std::string_view>>
      first;  // (language, English) -> (key, text)
  for (const Pair& p : all_pairs()) {
    // A skipped key is neither compared nor stored, so its special form cannot become the text
    // that others are measured against.
    if (own_form.count(p.key)) continue;
    // try_emplace leaves an existing entry alone, so the first pair with a given language and
    // English text sets the wording. If two keys both read "Close" in English, the second German
    // text must equal the first, and `it` names the key it is compared with.
    const auto [it, added] = first.try_emplace({p.language.code(), p.english}, p.key, p.text);
    if (!added) {
      EXPECT_EQ(p.text, it->second.second)
          << where(p) << " against " << it->second.first << " (\"" << p.english << "\")";
    }
  }
}

TEST(Translations, SampleRowsAndPluralForms) {
  struct Case {
    Language language;
    std::string_view select, search;
  };
  const Case cases[] = {
      {Language::English, "Select…", "Search…"},
      {Language::ChineseSimplified, "请选择…", "搜索…"},
      {Language::ChineseTraditional, "請選擇…", "搜尋…"},
      {Language::Japanese, "選択…", "検索…"},
      {Language::Korean, "선택…", "검색…"},
      {Language::German, "Auswählen…", "Suchen…"},
      {Language::French, "Sélectionner…", "Rechercher…"},
      {Language::Spanish, "Seleccionar…", "Buscar…"},
      {Language::Portuguese, "Selecionar…", "Pesquisar…"},
      {Language::Russian, "Выбрать…", "Поиск…"},
  };
  for (const Case& c : cases) {
    // Literal texts for all ten languages tie each Language value to its own table. The checks
    // that loop over pairs would not notice two whole tables changing places.
    EXPECT_EQ(kit_text(c.language, "select.prompt"), c.select) << c.language.code();
    EXPECT_EQ(kit_text(c.language, "search.placeholder"), c.search) << c.language.code();
  }
  // Russian needs three forms for whole counts (1 команда, 2 команды, 5 команд).
  const std::set<std::string_view> russian = {kit_text(Language::Russian, "command.count.one"),
                                              kit_text(Language::Russian, "command.count.few"),
                                              kit_text(Language::Russian, "command.count.many")};
  // A set drops equal texts, so a size of 3 means that no two of the Russian forms are alike.
  EXPECT_EQ(russian.size(), 3u);
  // Goes through the catalog's format, so the placeholder in the Russian form has to be called
  // "count" to be filled.
  EXPECT_EQ(kit_catalog(Language::Russian).format("command.count.many", {{"count", "5"}}),
            "5 команд");
  // Chinese, Japanese and Korean have one form, repeated.
  for (const Language l : {Language::ChineseSimplified, Language::ChineseTraditional,
                           Language::Japanese, Language::Korean}) {
    EXPECT_EQ(kit_text(l, "command.count.one"), kit_text(l, "command.count.many")) << l.code();
    EXPECT_EQ(kit_text(l, "search.result.one"), kit_text(l, "search.result.other")) << l.code();
  }
}

TEST(Translations, DialogTextsFollowTheActiveLanguage) {
  ui::Harness h({400.0f, 300.0f});
  // The language is stored in the UI context from inside a step. The lookup below reads it back
  // from that context and is not told the language.
  h.step([](ui::Ui& ui) { store_language(ui.ctx(), Language::German); });
  const DialogTexts& texts = dialog_texts(h.ctx());
  // Compares addresses: the lookup by context must give the same record as the lookup by language,
  // not an equal copy.
  EXPECT_EQ(&texts, &dialog_texts(Language::German));
  EXPECT_EQ(texts.save_and_close, "Speichern und schließen");
  EXPECT_EQ(format_template(texts.shortcuts_no_match, {{"query", "Strg"}}),
            "Keine Tastenkürzel für „Strg“.");
  for (std::uint8_t b = 0; b < Language::kCount; ++b) {
    const DialogTexts& t = dialog_texts(*Language::from_byte(b));
    // The byte 0x01 stands in for the query, as no text would hold it by itself. If it is missing
    // from the result, the template has no {query} placeholder or spells it differently. The loop
    // starts at 0, so English is checked too.
    EXPECT_NE(format_template(t.shortcuts_no_match, {{"query", "\x01"}}).find('\x01'),
              std::string::npos)
        << int(b);
  }
}

// Every code point of every translated text, with one text that holds it.
std::map<char32_t, std::string> code_points() {
  // An ordered map keeps each code point once, so a character used in many texts is looked up once
  // for each family.
  std::map<char32_t, std::string> points;
  for (const Pair& p : all_pairs()) {
    const std::string_view s = p.text;
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two, below
      // 0xF0 three, otherwise four. This expects valid UTF-8 that starts on a character boundary.
      const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // The shift leaves just the payload bits of the lead byte. For "ß", bytes C3 9F, n is 2 and
      // the mask 0x1F, which gives 0x03; the loop then makes (0x03 << 6) | 0x1F = 0xDF.
      char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
      for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      // emplace keeps the first text that holds the character, and that one is quoted when a glyph
      // is missing.
      points.emplace(cp, where(p));
      i += n;
    }
  }
  return points;
}

TEST(Translations, EveryCharacterHasAGlyphInTheKitFamilies) {
  ui::Context ctx;
  // The context and this test share the engine, so the fonts that register_fonts sets up through
  // the context can be inspected here.
  auto engine = std::make_shared<ui::TextEngine>();
  ctx.set_text_layouter(engine);
  register_fonts(ctx);
  // Checked first, because without the CJK font the loop below would report a failure for each
  // ideograph in each family.
  ASSERT_TRUE(engine->fonts().font_data.count(std::string(kCjkEntry)))
      << "no NotoSansCJKsc-Regular.otf: run scripts/setup";
  // The check can fail: an unassigned code point has no glyph in any kit family.
  const std::vector<std::string>& proportional =
      engine->fonts().families.at(std::string(ui::kProportionalFamily));
  // Bytes CD B8 decode to (0x0D << 6) | 0x38 = 0x378. An entry for which covers() gives no answer
  // counts as not covering, here and in the loop below.
  EXPECT_FALSE(std::any_of(proportional.begin(), proportional.end(), [&](const std::string& e) {
    return engine->covers(e, "\xCD\xB8").value_or(false);  // U+0378
  }));
  const auto points = code_points();
  // Guards against an empty or badly decoded set, with which the loop below would pass without
  // testing much.
  EXPECT_GT(points.size(), 1000u);  // the CJK ideographs are among them
  // Each family is checked by itself: a glyph found through the proportional family does not help
  // a button whose own entries lack it.
  for (const std::string_view family : {ui::kProportionalFamily, kButtonFamily, kEmphasisFamily}) {
    const std::vector<std::string>& entries = engine->fonts().families.at(std::string(family));
    for (const auto& [cp, sample] : points) {
      if (cp == U' ') continue;
      std::string one;
      if (cp < 0x80) {
        one += static_cast<char>(cp);
      } else if (cp < 0x800) {
        // Turns the code point back into UTF-8, since covers() is asked with text. U+00DF becomes
        // C3 9F: 0xC0 | 3, then 0x80 | 0x1F.
        one += static_cast<char>(0xC0 | (cp >> 6));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        // Three bytes carry 4, 6 and 6 bits. The ellipsis U+2026 becomes E2 80 A6.
        one += static_cast<char>(0xE0 | (cp >> 12));
        one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // One entry with the glyph is enough; the others in the family may lack it.
      const bool covered = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return engine->covers(e, one).value_or(false);
      });
      EXPECT_TRUE(covered) << family << " has no glyph for U+" << std::hex
                           << static_cast<std::uint32_t>(cp) << " in " << sample;
    }
  }
}

// A review sheet row: "| `key` | English | text | back-translation | remark |".
std::vector<std::string> sheet_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts behind the leading bar, so no empty first cell arises. A cell is stored when its
  // closing bar is met, so anything after the last bar is dropped.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      // A blank cell has no first non-space, and substr would throw on npos. Passing the cell's
      // size instead gives an empty string, which the test reports as a missing back-translation.
      cells.push_back(cell.substr(cell.find_first_not_of(' ') == std::string::npos
                                      ? cell.size()
                                      : cell.find_first_not_of(' ')));
      while (!cells.back().empty() && cells.back().back() == ' ') cells.back().pop_back();
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

TEST(Translations, EveryReviewSheetShowsTheTextsAsTheyAreBuilt) {
  // A text changed after its review shows here, so it goes back through review.
  std::map<std::string, const Pair*> by_key;
  const std::vector<Pair> pairs = all_pairs();
  // The map points into `pairs`, so that vector must stay alive and unchanged while the sheets are
  // read. Keys look like "de window.close".
  for (const Pair& p : pairs) by_key[std::string(p.language.code()) + " " + p.key] = &p;
  for (std::uint8_t b = 1; b < Language::kCount; ++b) {
    const std::string code(Language::from_byte(b)->code());
    std::ifstream sheet(std::filesystem::path(OSTREL_TEXTS_DIR) / "review" / (code + ".md"));
    ASSERT_TRUE(sheet) << "no review sheet for " << code;
    std::size_t rows = 0;
    for (std::string line; std::getline(sheet, line);) {
      // Rows with a key in backquotes are taken; headings, the table's head and its rule line do
      // not start this way.
      if (!line.starts_with("| `")) continue;
      const std::vector<std::string> cells = sheet_cells(line);
      // The cells are used by index below, so a row with an unescaped bar or a missing column ends
      // the test here.
      ASSERT_EQ(cells.size(), 5u) << code << ": " << line;
      // Takes off the backquote at each end: `window.close` becomes window.close.
      const std::string key = cells[0].substr(1, cells[0].size() - 2);
      const auto it = by_key.find(code + " " + key);
      ASSERT_NE(it, by_key.end()) << code << ": " << key;
      std::string text = cells[2];
      for (std::size_t at; (at = text.find("\\u00A0")) != std::string::npos;)
        text.replace(at, 6, "\u00A0");
      EXPECT_EQ(cells[1], it->second->english) << code << " " << key;
      EXPECT_EQ(text, it->second->text) << code << " " << key;
      EXPECT_FALSE(cells[3].empty()) << code << " " << key << ": no back-translation";
      ++rows;
    }
    // The comparisons above cover just the rows that are present; the count catches a sheet that
    // is cut short.
    EXPECT_EQ(rows, 125u + kDialogTextFields) << code;
  }
}

// The generator that turns the per-language source files into the tables.
class TextTables : public ::testing::Test {
 protected:
  // The order in which the generator expects its files. run() uses it when no other order is
  // given.
  static constexpr const char* kCodes[] = {"zh-CN", "zh-Hant", "ja", "ko", "de",
                                           "fr",    "es",      "pt", "ru"};
  // googletest builds a new fixture for each test, so sources and out.cpp are not shared between
  // tests. Within one test they stay until they are written again.
  testing_support::TempDir dir_;

  // Only the German file varies; the others get the same small valid source, so a refusal can be
  // traced to the German text. Each stream is a temporary that closes at the end of its statement,
  // so the files are complete before run() starts.
  void write_sources(std::string_view german) {
    for (const char* code : kCodes) {
      std::ofstream(dir_.path() / (std::string(code) + ".txt"))
          << (std::string_view(code) == "de" ? german : "[words]\nwindow.close  X\n");
    }
  }
  // The generator's exit status over the sources in `order`.
  int run(std::vector<std::string> order = {}, std::string options = {}) {
    if (order.empty()) order.assign(std::begin(kCodes), std::end(kCodes));
    // Paths are put in single quotes, but `options` goes in bare so that the shell splits it into
    // words. An option that holds a space has to bring its own quotes.
    std::string command = std::string("'") + OSTREL_TEXT_TABLES + "' " + options + " '" +
                          (dir_.path() / "out.cpp").string() + "'";
    for (const std::string& code : order)
      command += " '" + (dir_.path() / (code + ".txt")).string() + "'";
    command += " 2>/dev/null";
    // The value comes straight from std::system, so callers compare it with 0 and read nothing
    // more from it.
    return std::system(command.c_str());
  }
  // Gives an empty string when out.cpp cannot be opened, so the searches in the tests fail and no
  // exception is thrown.
  std::string output() const {
    std::ifstream in(dir_.path() / "out.cpp");
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(TextTables, WritesEntriesAndFieldsWithEscapesDecoded) {
  // In the file itself the summary reads {start}\\{end} "x", since this literal doubles each
  // backslash. The source also has a comment, a blank line, a run of spaces after the key and
  // spaces at the end of a line, none of which may reach the output.
  write_sources(
      "# a comment\n\n[words]\nwindow.close     Schlie\\u00DFen  \n"
      "page.summary {start}\\\\{end} \"x\"\n[dialog]\nclose   Zu\\u00a0machen\n");
  ASSERT_EQ(run(), 0);
  const std::string out = output();
  EXPECT_NE(out.find("{\"window.close\", \"Schließen\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"page.summary\", \"{start}\\\\{end} \\\"x\\\"\"}"), std::string::npos)
      << out;
  // Lower-case hexadecimal digits are accepted too, and the character is written as itself, not as
  // an escape.
  EXPECT_NE(out.find(".close = \"Zu\u00A0machen\","), std::string::npos) << out;
  EXPECT_NE(out.find("{kWords_de, Language::German}"), std::string::npos) << out;
}

TEST_F(TextTables, RefusesMalformedSources) {
  const char* const bad[] = {
      "window.close Zu\n",                          // before any section
      "[words]\nwindow.close\n",                    // a key without a text
      "[words]\nwindow.close A\nwindow.close B\n",  // the same key twice
      "[words]\nwindow.close A\\n\n",               // an unknown escape
      "[words]\nwindow.close A\\u00G1\n",           // not hexadecimal
      "[words]\nwindow.close A\\u00\n",             // cut short
      "[words]\nwindow.close A\\uD800\n",           // a surrogate
      "[words]\nwindow.close A\\u0009\n",           // a control character
      "[words]\nwindow.close A\tB\n",               // a tab inside the text
      "[dialog]\nclose-x B\n",                      // a key with a bad character
  };
  for (const char* source : bad) {
    write_sources(source);
    EXPECT_NE(run(), 0) << source;
  }
  // A well-formed source of the same kind passes, which shows that the refusals above come from
  // the defects. The run after it uses these same files with German and Chinese Simplified
  // exchanged, so only the order can be at fault.
  write_sources("[words]\nwindow.close Zu\n");
  EXPECT_EQ(run(), 0);
  // The files must come in the language order.
  EXPECT_NE(run({"de", "zh-Hant", "ja", "ko", "zh-CN", "fr", "es", "pt", "ru"}), 0);
}

TEST_F(TextTables, WritesAProductsWordTablesAsOneFunction) {
  write_sources("[words]\nkey.minor  {pitch}-Moll\ncount.notes  Noten\\u00A0: {notes}\n");
  // The two words after --product are the namespace and the name of the function to write.
  ASSERT_EQ(run({}, "--product dovrel dovrel_translated_tables"), 0);
  const std::string out = output();
  EXPECT_NE(out.find("namespace dovrel {"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"key.minor\", \"{pitch}-Moll\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("std::span<const ostrel::CatalogTranslation> dovrel_translated_tables()"),
            std::string::npos)
      << out;
  // The table stands in the product's namespace, so the kit's types are written with ostrel:: in
  // front, unlike in the kit's own output.
  EXPECT_NE(out.find("{kWords_de, ostrel::Language::German}"), std::string::npos) << out;
  EXPECT_EQ(out.find("DialogTexts"), std::string::npos) << out;
  // A product's catalog has no dialog texts; its names must be identifiers.
  write_sources("[words]\nkey.minor A\n[dialog]\nclose B\n");
  // A [dialog] section is accepted without --product, as the first test shows, so it is the option
  // that makes it an error.
  EXPECT_NE(run({}, "--product dovrel dovrel_translated_tables"), 0);
  // Valid sources again, so the failures below come from the options alone.
  write_sources("[words]\nkey.minor A\n");
  // In turn: both names missing, the function name missing, a namespace that starts with a digit,
  // a qualified function name, and a namespace with a space in it.
  const char* const names[] = {"--product", "--product dovrel", "--product 9x tables",
                               "--product dovrel a::b", "--product 'a b' tables"};
  for (const char* options : names) EXPECT_NE(run({}, options), 0) << options;
  // The namespace may be nested, while "a::b" was refused above as a function name.
  EXPECT_EQ(run({}, "--product ostrel::demo tables"), 0);
}

}  // namespace
}  // namespace ostrel
