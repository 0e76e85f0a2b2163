/*
 * Covers filling {name} placeholders in catalog texts, at three levels. format_template renders a
 * text with its arguments, parse_template exposes the pieces of a text, and Catalog::format looks
 * a key up and renders what it finds. fill_placeholder stands apart as a plain replacement that
 * knows no escapes. Malformed or unknown placeholders are expected to stay in the output as
 * written and not to raise an error.
 */
#include "ostrel/i18n/catalog_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(CatalogFormat, RendersTemplates) {
  struct Case {
    std::string_view text;
    std::vector<TemplateArg> args;
    std::string_view out;
  };
  // Braces are read from left to right, and doubled ones pair up first: "}}}" is an escape plus a
  // stray brace, so it renders as "}}". In "{a{b}" the first brace never closes before another
  // opens, so "{a" stays as text and {b} is still filled. A name must be an identifier, which is
  // why "1st", "na-me" and "näme" are left alone even when a matching argument is given.
  const Case cases[] = {
      {"About {product}", {{"product", "Nattle"}}, "About Nattle"},
      {"About {product}", {}, "About {product}"},
      {"{a}{b}", {{"b", "2"}, {"a", "1"}}, "12"},
      {"{a}{b}", {{"a", "1"}, {"a", "9"}}, "1{b}"},  // the first value of a name wins
      {"{{product}}", {{"product", "X"}}, "{product}"},
      {"{}", {{"", "x"}}, "{}"},
      {"{ name }", {{" name ", "x"}}, "{ name }"},
      {"{1st}", {{"1st", "x"}}, "{1st}"},
      {"{na-me}", {{"na-me", "x"}}, "{na-me}"},
      {"{näme}", {{"näme", "x"}}, "{näme}"},
      {"{_}{_1}", {{"_", "u"}, {"_1", "v"}}, "uv"},
      {"{Count}", {{"count", "x"}}, "{Count}"},  // names are case-sensitive
      {"x}y", {}, "x}y"},
      {"}}", {}, "}"},
      {"}}}", {}, "}}"},
      {"{{{", {}, "{{"},
      {"{a{b}", {{"b", "B"}}, "{aB"},
      {"Total {count", {{"count", "3"}}, "Total {count"},
      {"ends {", {}, "ends {"},
      {"{v}", {{"v", "{other}"}, {"other", "no"}}, "{other}"},  // values are not rendered
      {"", {{"a", "1"}}, ""},
      {"日本 {n} 語", {{"n", "3"}}, "日本 3 語"},
      {"{start}–{end} of {total}",
       {{"start", "1"}, {"end", "20"}, {"total", "300"}},
       "1–20 of 300"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_template(c.text, c.args), c.out) << c.text;
}

TEST(CatalogFormat, ParsesPiecesThatWriteTheTemplateBack) {
  using K = TemplatePiece::Kind;
  // This one template reaches all four kinds of piece: text, placeholder, escape and verbatim, the
  // last being braces that form neither of the other two.
  const auto pieces = parse_template("A {x}{{}}{a{b} {1}}!{");
  const std::vector<TemplatePiece> expected = {
      {K::Text, "A ", {}},  {K::Placeholder, "{x}", "x"}, {K::Escape, "{", {}},
      {K::Escape, "}", {}}, {K::Verbatim, "{a", {}},      {K::Placeholder, "{b}", "b"},
      {K::Text, " ", {}},   {K::Verbatim, "{1}", {}},     {K::Verbatim, "}", {}},
      {K::Text, "!", {}},   {K::Verbatim, "{", {}},
  };
  EXPECT_EQ(pieces, expected);
  for (std::string_view t : {"A {x}{{}}{a{b} {1}}!{", "}}}{{{ {{x}} }", "plain", ""}) {
    std::string back;
    for (const TemplatePiece& p : parse_template(t)) {
      back += p.text;
      // An escape piece stores one brace although the source has two, so its text is added a
      // second time. Without this, "{{" would come back as "{".
      if (p.kind == K::Escape) back += p.text;
    }
    EXPECT_EQ(back, t);
  }
}

TEST(CatalogFormat, FillPlaceholderReplacesEveryOccurrenceLiterally) {
  EXPECT_EQ(fill_placeholder("Save changes before closing {product}?", "product", "Nattle"),
            "Save changes before closing Nattle?");
  EXPECT_EQ(fill_placeholder("{p} and {p}", "p", "X"), "X and X");
  // The inner {p} is replaced and the outer braces stay, giving "{X}". format_template would read
  // the same text as two escapes and return "{p}".
  EXPECT_EQ(fill_placeholder("{{p}}", "p", "X"), "{X}");  // escapes mean nothing here
  // The name is matched literally here, so a hyphen is accepted that format_template would refuse.
  EXPECT_EQ(fill_placeholder("{na-me}", "na-me", "X"), "X");
  EXPECT_EQ(fill_placeholder("{p}", "p", "{p}"), "{p}");  // inserted values are not re-scanned
  EXPECT_EQ(fill_placeholder("none here", "p", "X"), "none here");
}

TEST(CatalogFormat, CatalogFormatLooksUpOnceThenRenders) {
  static constexpr CatalogEntry english[] = {{"about.title", "About {product}"}};
  static constexpr CatalogEntry german[] = {{"about.title", "Über {product}"}};
  constexpr CatalogTranslation translations[] = {{german, Language::German}};
  const Catalog catalog{english, translations, Language::German};
  // The lookup goes by the key and picks the German text before any value is filled in, so the
  // argument takes no part in choosing the entry.
  EXPECT_EQ(catalog.format("about.title", {{"product", "Nattle"}}), "Über Nattle");
  // A key no table holds is rendered as a template itself.
  EXPECT_EQ(catalog.format("{n} left", {{"n", "3"}}), "3 left");
  EXPECT_EQ(kit_catalog(Language::English).format("about.title", {{"product", "Dovrel"}}),
            "About Dovrel");
  EXPECT_EQ(kit_catalog(Language::English)
                .format("page.summary", {{"start", "1"}, {"end", "9"}, {"total", "10"}}),
            "1–9 of 10");
}

}  // namespace
}  // namespace ostrel
