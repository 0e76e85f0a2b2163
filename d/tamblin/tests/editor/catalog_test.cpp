// The product catalog: one key order in every language, every text filled, and
// every key the editor's code names present.

#include "i18n/catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tamblin/plugin_engine_state.h"
#include "tamblin/worker_protocol.h"

namespace tamblin {
namespace {

using ostrel::Language;

TEST(TamblinCatalog, EveryLanguageHasTheEnglishKeysInTheEnglishOrder) {
  const auto english = tamblin_words_english();
  std::set<std::string_view> unique;
  for (const auto& entry : english) {
    EXPECT_TRUE(unique.insert(entry.key).second) << "duplicate key " << entry.key;
    EXPECT_FALSE(entry.text.empty()) << entry.key;
  }
  const auto translations = tamblin_word_translations();
  ASSERT_EQ(translations.size(), Language::kCount - 1);
  for (std::size_t t = 0; t < translations.size(); ++t) {
    const auto& table = translations[t];
    EXPECT_EQ(table.language.index(), t + 1) << "tables in Language order";
    ASSERT_EQ(table.entries.size(), english.size()) << table.language;
    for (std::size_t i = 0; i < english.size(); ++i) {
      ASSERT_EQ(table.entries[i].key, english[i].key) << table.language << " row " << i;
      EXPECT_FALSE(table.entries[i].text.empty()) << table.language << " " << english[i].key;
    }
  }
}

TEST(TamblinCatalog, HoldsEveryKeyTheEngineReportsThrough) {
  const auto has = [](std::string_view key) {
    for (const auto& entry : tamblin_words_english())
      if (entry.key == key) return true;
    return false;
  };
  for (int s = 0; s < static_cast<int>(WorkerStage::Idle); ++s) {
    const auto stage = static_cast<WorkerStage>(s);
    EXPECT_TRUE(has(worker_stage_key(stage))) << worker_stage_key(stage);
    EXPECT_EQ(tamblin_text(Language::English, worker_stage_key(stage)), worker_stage_text(stage))
        << "the catalog's English is the worker's";
  }
  for (int p = 0; p <= static_cast<int>(EnginePhase::ProjectSaved); ++p)
    EXPECT_TRUE(has(engine_phase_key(static_cast<EnginePhase>(p))));
  for (auto kind : {EngineNotice::Kind::StemsFallback, EngineNotice::Kind::Busy,
                    EngineNotice::Kind::WorkerOffline})
    EXPECT_TRUE(has(engine_notice_key({kind, {}})));
}

TEST(TamblinCatalog, LooksUpTheLanguageThenEnglishThenTheKey) {
  EXPECT_EQ(tamblin_text(Language::English, "settings.save_error"),
            "Couldn\u2019t save preferences");
  EXPECT_EQ(tamblin_text(Language::German, "menu.file"), "Datei");
  EXPECT_EQ(tamblin_text(Language::ChineseTraditional, "menu.file"), "檔案");
  EXPECT_EQ(tamblin_text(Language::French, "no.such.key"), "no.such.key");
}

}  // namespace
}  // namespace tamblin
