// The product catalog: one key order in every language, every text filled, and
// every key the editor's code names present.

#include "i18n/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/i18n/catalog_check.h"
#include "tamblin/plugin_engine_state.h"
#include "tamblin/worker_protocol.h"

namespace tamblin {
namespace {

using ostrel::Language;

TEST(TamblinCatalog, EveryLanguageHasTheEnglishKeysInTheEnglishOrder) {
  // The kit's check of every product catalog: unique English keys, one table per
  // further language in Language order, the English keys in the English order, no
  // empty text, and the English placeholders in every text.
  EXPECT_EQ(ostrel::catalog_table_faults(tamblin_words_english(), tamblin_word_translations()),
            std::vector<std::string>{});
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
