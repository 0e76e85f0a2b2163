#include "update/update_dialog_view.h"

#include <gtest/gtest.h>

#include <limits>

#include "ostrel/i18n/catalog.h"
#include "support/kit_harness.h"

namespace update {
namespace {

using ostrel::testing::KitHarness;

TEST(UpdateDialogLabels, MegabytesWithOneDecimalRoundedHalfUp) {
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0.0 MB"},
      {49'999, "0.0 MB"},
      {50'000, "0.1 MB"},
      {999'999, "1.0 MB"},
      {45'678'901, "45.7 MB"},
      {1'000'000'000'000, "1000000.0 MB"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709.6 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_label(bytes), text) << bytes;
  EXPECT_EQ(progress_label(0, 0), "0.0 / 0.0 MB");
  EXPECT_EQ(progress_label(12'300'000, 45'678'901), "12.3 / 45.7 MB");
  EXPECT_EQ(progress_label(50'000'000, 45'678'901), "50.0 / 45.7 MB");
  EXPECT_EQ(version_label("0.2.4"), "v0.2.4");
}

TEST(UpdateDialogLabels, DownloadFractionIsClampedAndZeroWithoutATotal) {
  EXPECT_EQ(download_fraction(0, 0), 0.0f);
  EXPECT_EQ(download_fraction(7, 0), 0.0f);
  EXPECT_EQ(download_fraction(1, 4), 0.25f);
  EXPECT_EQ(download_fraction(50, 40), 1.0f);
}

Download offered() {
  Download d;
  d.version = "1.4.0";
  d.size = 45'678'901;
  return d;
}

// Frames of one piece in the kit's harness with its accessibility tree on.
class DialogPiece : public ::testing::Test {
 protected:
  DialogPiece() { k.h.ctx().enable_accessibility(true); }
  void step(const std::function<void(ui::Ui&)>& build) { k.step(build); }
  void click(std::string_view label) {
    const ui::AccessNode* node = k.h.access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    k.h.click_at(node->bounds.center());
  }
  KitHarness k{{420.0f, 120.0f}};
};

TEST_F(DialogPiece, TheFooterOffersEachStatusItsPrimaryActionBesideClose) {
  const Download d = offered();
  struct Case {
    UpdateStatus status;
    const char* primary;  // none when the status offers no action
    std::optional<UpdateCommand> command;
  };
  const Case cases[] = {
      {Idle{}, "Check for updates", CheckNow{}},
      {UpToDate{}, "Check for updates", CheckNow{}},
      {Failed{"x"}, "Check for updates", CheckNow{}},
      {Incomplete{}, "Check for updates", CheckNow{}},
      {Available{d}, "Download update", StartDownload{d}},
      {Downloaded{d, "/cache/i", {}}, "Install update", StartInstall{d, "/cache/i"}},
      {Checking{}, nullptr, std::nullopt},
      {Downloading{1, 2}, nullptr, std::nullopt},
      {Preparing{}, nullptr, std::nullopt},
      {Ready{}, nullptr, std::nullopt},
  };
  const UpdateTexts& texts = update_texts(base::Language::English);
  const std::string close(ostrel::kit_text(base::Language::English, "window.close"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.index());
    UpdateDialogResponse response;
    const auto footer = [&](ui::Ui& ui) {
      response = update_dialog_footer(ui, c.status, texts, close);
    };
    step(footer);
    ASSERT_NE(k.h.access_node_by_label("Close"), nullptr);
    const ui::AccessNode* primary = c.primary ? k.h.access_node_by_label(c.primary) : nullptr;
    for (const char* other : {"Check for updates", "Download update", "Install update"}) {
      if (c.primary == nullptr || std::string_view(other) != c.primary) {
        EXPECT_EQ(k.h.access_node_by_label(other), nullptr) << other;
      }
    }
    if (c.primary == nullptr) continue;
    ASSERT_NE(primary, nullptr);
    // The first button stands at the right end, Close to its left.
    EXPECT_GT(primary->bounds.min.x, k.h.access_node_by_label("Close")->bounds.max.x);
    click(c.primary);
    step(footer);
    ASSERT_EQ(response.commands.size(), 1u);
    EXPECT_EQ(response.commands[0], *c.command);
    EXPECT_FALSE(response.close_requested);
  }
  UpdateDialogResponse response;
  const auto footer = [&](ui::Ui& ui) {
    response = update_dialog_footer(ui, Idle{}, texts, close);
  };
  step(footer);
  click("Close");
  step(footer);
  EXPECT_TRUE(response.close_requested);
  EXPECT_TRUE(response.commands.empty());
}

TEST_F(DialogPiece, FlippingTheSwitchAsksForTheOtherValue) {
  const UpdateTexts& texts = update_texts(base::Language::German);
  for (const bool automatic : {true, false}) {
    std::vector<UpdateCommand> commands;
    const auto row = [&](ui::Ui& ui) { commands = update_automatic_row(ui, automatic, texts); };
    step(row);
    EXPECT_TRUE(commands.empty());
    const ui::AccessNode* toggle = k.h.access_node_by_label(texts.auto_check_text);
    ASSERT_NE(toggle, nullptr);
    // At the right end of the full-width row.
    EXPECT_FLOAT_EQ(toggle->bounds.max.x, k.h.ctx().screen_rect().max.x);
    click(texts.auto_check_text);
    step(row);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], UpdateCommand(SetAutomatic{!automatic}));
  }
}

}  // namespace
}  // namespace update
