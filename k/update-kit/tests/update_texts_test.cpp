/*
 * Checks the update dialog's translated texts in two ways. One test walks every language's table
 * through a list of member pointers and adds up the typographic characters over all of them. The
 * other looks texts up through a UI context whose language changes between lookups.
 */
#include "update/update_texts.h"

#include <gtest/gtest.h>

#include "ostrel/i18n/window.h"
#include "ui/context.h"

namespace update {
namespace {

// The table test sees only the fields listed here, so a text added to UpdateTexts needs an entry
// too.
constexpr std::string_view UpdateTexts::*kFields[] = {
    &UpdateTexts::title_text,          &UpdateTexts::auto_check_text,
    &UpdateTexts::check_now_text,      &UpdateTexts::checking_text,
    &UpdateTexts::up_to_date_text,     &UpdateTexts::new_version_text,
    &UpdateTexts::download_text,       &UpdateTexts::downloading_text,
    &UpdateTexts::show_installer_text, &UpdateTexts::install_text,
    &UpdateTexts::preparing_text,      &UpdateTexts::ready_text,
    &UpdateTexts::incomplete_text,
};

std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  // Moves on by one byte after a match, so overlapping matches count: "...." holds "..." twice.
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Typography as the table has it: the ellipsis only where work is under way, the
// typographic apostrophe only in the two French texts that elide, never their
// ASCII stand-ins.
TEST(UpdateTexts, TenLanguagesOfThirteenTextsWithTheirTypography) {
  const std::string_view ellipsis = "\u2026", apostrophe = "\u2019";
  std::size_t ellipses = 0, apostrophes = 0;
  for (std::uint8_t b = 0; b < base::Language::kCount; ++b) {
    const base::Language language = *base::Language::from_byte(b);
    const UpdateTexts& t = update_texts(language);
    for (const auto field : kFields) {
      const std::string_view text = t.*field;
      SCOPED_TRACE(std::string(language.code()) + ": " + std::string(text));
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(count(text, "..."), 0u);
      EXPECT_EQ(count(text, "'"), 0u);
      ellipses += count(text, ellipsis);
      apostrophes += count(text, apostrophe);
    }
    EXPECT_TRUE(t.checking_text.ends_with(ellipsis)) << language.code();
    EXPECT_TRUE(t.preparing_text.ends_with(ellipsis)) << language.code();
  }
  // Ten languages with two ellipsis texts each give 20. The checks above already place one in each
  // of those, so another in any listed text would make 21.
  EXPECT_EQ(ellipses, 20u);
  EXPECT_EQ(apostrophes, 2u);
  const UpdateTexts& fr = update_texts(base::Language::French);
  EXPECT_EQ(fr.preparing_text, "Pr\u00e9paration de l\u2019installation\u2026");
  EXPECT_EQ(fr.ready_text,
            "Mise \u00e0 jour pr\u00eate. Enregistrez votre travail, quittez puis rouvrez "
            "l\u2019application.");
}

TEST(UpdateTexts, FollowTheContextsActiveLanguage) {
  // One context serves all lookups: English before any language is stored, then each stored
  // language must show in the next lookup.
  ui::Context ctx;
  EXPECT_EQ(update_texts(ctx).title_text, "Software Update");
  EXPECT_EQ(update_texts(ctx).check_now_text, "Check for updates");
  ostrel::store_language(ctx, base::Language::German);
  EXPECT_EQ(update_texts(ctx).title_text, "Softwareupdate");
  ostrel::store_language(ctx, base::Language::ChineseTraditional);
  EXPECT_EQ(update_texts(ctx).title_text, "\u8edf\u9ad4\u66f4\u65b0");
}

}  // namespace
}  // namespace update
