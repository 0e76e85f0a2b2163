/*
 * Tests the update dialog's labels, footer, automatic-check row, whole view and menu entry by
 * drawing them in a harness and feeding it clicks and keys. Widgets are found by label in the
 * accessibility tree, and drawn texts and lines are read from the painted shapes. Input given
 * after one frame is answered by the next, so the tests draw, act, draw again and read that second
 * response. The view gets its status from the test and hands back commands and a close request;
 * only the last test installs a controller.
 */
#include "update/update_dialog_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "support/kit_harness.h"
#include "testing/temp_dir.h"

namespace update {
namespace {

using ostrel::testing::KitHarness;

TEST(UpdateDialogLabels, MegabytesWithOneDecimalRoundedHalfUp) {
  // A megabyte is 1'000'000 bytes here, so the rounding step lies at 50'000. The largest value
  // covers overflow: adding 50'000 to it in 64 bits before dividing would wrap to 49'999 and read
  // "0.0 MB".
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
  // The received count is not cut to the total, unlike the fraction in the next test.
  EXPECT_EQ(progress_label(50'000'000, 45'678'901), "50.0 / 45.7 MB");
  EXPECT_EQ(version_label("0.2.4"), "v0.2.4");
}

// Without a total the fraction is 0 whatever has arrived, so nothing is divided by zero. 50 of 40
// would be 1.25 and is held at 1.
TEST(UpdateDialogLabels, DownloadFractionIsClampedAndZeroWithoutATotal) {
  EXPECT_EQ(download_fraction(0, 0), 0.0f);
  EXPECT_EQ(download_fraction(7, 0), 0.0f);
  EXPECT_EQ(download_fraction(1, 4), 0.25f);
  EXPECT_EQ(download_fraction(50, 40), 1.0f);
}

// Fills in only the version and the size, the two values the expected texts "v1.4.0" and "45.7 MB"
// come from.
Download offered() {
  Download d;
  d.version = "1.4.0";
  d.size = 45'678'901;
  return d;
}

// Frames of one piece in the kit's harness with its accessibility tree on.
// A kit harness with its accessibility tree on, to find widgets by their labels.
class Labelled : public ::testing::Test {
 protected:
  explicit Labelled(ui::Vec2 screen) : k(screen) { k.h.ctx().enable_accessibility(true); }
  // Needs a frame that has already drawn the label, as it aims at the bounds recorded there. The
  // effect shows only in the next frame. A missing label fails the test but returns only from this
  // function, so the caller goes on.
  void click(std::string_view label) {
    const ui::AccessNode* node = k.h.access_node_by_label(label);
    ASSERT_NE(node, nullptr) << label;
    k.h.click_at(node->bounds.center());
  }
  KitHarness k;
};

// Frames of one piece.
class DialogPiece : public Labelled {
 protected:
  DialogPiece() : Labelled({420.0f, 120.0f}) {}
  void step(const std::function<void(ui::Ui&)>& build) { k.step(build); }
};

// Each case is drawn once to look at its buttons, then clicked and drawn again to read the
// command.
TEST_F(DialogPiece, TheFooterOffersEachStatusItsPrimaryActionBesideClose) {
  const Download d = offered();
  struct Case {
    UpdateStatus status;
    const char* primary;  // none when the status offers no action
    std::optional<UpdateCommand> command;
  };
  // A case with a `primary` text must also have a `command`, since it is dereferenced after the
  // click.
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
      // The null test must come first, as a string_view cannot be built from a null pointer. With
      // no primary action, all three texts must be missing.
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
  // Close is tried apart from the cases: it must ask to close and give no command.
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

// The row does not change the value itself but asks for the opposite of the one it was given:
// drawn with true, a click yields SetAutomatic{false}. Drawing it without a click must ask for
// nothing.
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

// The whole dialog, a few frames in (the modal neither closes nor takes clicks in its
// first frame), with the texts it drew kept in painting order.
class Dialog : public Labelled {
 protected:
  Dialog() : Labelled({520.0f, 520.0f}) {}
  UpdateDialogResponse frame(const UpdateStatus& status, bool automatic = true) {
    UpdateDialogResponse response;
    k.step([&](ui::Ui& ui) {
      response = update_dialog_view(ui.ctx(), ui::Id::from("orvath.website.update"), "0.2.4",
                                    automatic, status, update_texts(ui.ctx()));
    });
    return response;
  }
  // Draws four frames and returns the last response; the first three are dropped. Give input after
  // this call, not before it, or its answer is lost.
  UpdateDialogResponse settle(const UpdateStatus& status) {
    for (int i = 0; i < 3; ++i) frame(status);
    return frame(status);
  }
  // Each drawn text and the top of its galley.
  std::vector<std::pair<std::string, float>> texts() {
    std::vector<std::pair<std::string, float>> out;
    for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
      if (t.galley) out.emplace_back(t.galley->text, t.pos.y);
    return out;
  }
  // The last drawn (the header's subtitle comes before the body's version badge).
  std::optional<float> top_of(std::string_view text) {
    // Stays empty when the text was not drawn, which the tests use to check that a text is absent.
    std::optional<float> top;
    for (const auto& [t, y] : texts())
      if (t == text) top = y;
    return top;
  }
  // Horizontal lines wider than half the screen above `y`.
  std::size_t rules_above(float y) {
    const float half = k.h.ctx().screen_rect().width() * 0.5f;
    std::size_t n = 0;
    // The end points may come in either order, hence the absolute width. Each comparison that
    // holds adds 1 to the count.
    for (const ui::LineSegmentShape& l : k.shapes_of<ui::LineSegmentShape>())
      n += l.a.y == l.b.y && std::abs(l.b.x - l.a.x) > half && l.a.y < y;
    return n;
  }
};

TEST_F(Dialog, EachStatusShowsItsBlockAboveTheAutomaticRow) {
  const Download d = offered();
  const UpdateTexts& en = update_texts(base::Language::English);
  struct Case {
    UpdateStatus status;
    std::vector<std::string_view> shown;        // above the automatic row, top to bottom
    std::vector<std::string_view> absent = {};  // nowhere in the dialog
  };
  const Case cases[] = {
      {Idle{}, {}, {en.incomplete_text, en.new_version_text, en.checking_text}},
      {Checking{}, {en.checking_text}, {}},
      {UpToDate{}, {en.up_to_date_text, "v0.2.4"}, {}},
      {Available{d}, {en.new_version_text, "45.7 MB"}, {}},
      {Downloading{0, 0}, {en.downloading_text, "0.0 / 0.0 MB"}, {}},
      {Downloading{60'000'000, 45'678'901}, {en.downloading_text, "60.0 / 45.7 MB"}, {}},
      {Downloaded{d, "/cache/i", {}},
       {en.new_version_text, "v1.4.0", en.show_installer_text},
       {en.incomplete_text}},
      {Downloaded{d, "/cache/i", "No file manager could show /cache/i."},
       {en.incomplete_text, "No file manager could show /cache/i.", en.new_version_text}},
      {Preparing{}, {en.preparing_text}, {}},
      {Ready{}, {en.ready_text}, {en.incomplete_text}},
      {Failed{"request to x failed"}, {en.incomplete_text, "request to x failed"}, {}},
      {Incomplete{}, {en.incomplete_text}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.index());
    settle(c.status);
    const std::optional<float> row = top_of(en.auto_check_text);
    ASSERT_TRUE(row);
    // Starts above the screen so that the first text passes at any height. Equal tops are accepted
    // after that, so two texts may stand on one line.
    float above = -1.0f;
    for (std::string_view text : c.shown) {
      const std::optional<float> y = top_of(text);
      ASSERT_TRUE(y) << text;
      EXPECT_GE(*y, above) << text;
      EXPECT_LT(*y, *row) << text;
      above = *y;
    }
    for (std::string_view text : c.absent) EXPECT_FALSE(top_of(text)) << text;
    // The title and the running version head every status; Close is always offered.
    EXPECT_TRUE(top_of(en.title_text));
    EXPECT_NE(k.h.access_node_by_label("Close"), nullptr);
  }
  // Idle: nothing above the row but the header, and no divider (every other status has
  // one more full-width rule above the row).
  settle(Idle{});
  const float row = *top_of(en.auto_check_text);
  for (const auto& [text, y] : texts()) {
    if (y < row) {
      EXPECT_TRUE(text == en.title_text || text == "v0.2.4") << text;
    }
  }
  // Idle serves as the baseline, so the number of rules the header draws need not be known here.
  const std::size_t idle_rules = rules_above(row);
  settle(Checking{});
  // The row's position is looked up again, because the status block above it can push it down.
  EXPECT_EQ(rules_above(*top_of(en.auto_check_text)), idle_rules + 1);
}

TEST_F(Dialog, TheSwitchComesBeforeThePrimaryActionOfTheSameFrame) {
  settle(Idle{});
  const UpdateTexts& en = update_texts(base::Language::English);
  // Press the pointer on the switch, move the keyboard focus on to the primary button,
  // then in one frame release over the switch and activate the button with Enter.
  k.h.move_to(k.h.access_node_by_label(en.auto_check_text)->bounds.center());
  k.h.press();
  frame(Idle{});
  const ui::Id primary = k.h.access_node_by_label(en.check_now_text)->id;
  // The number of Tab stops before the button is left open, but four tries bound the loop; the
  // assertion after it catches a focus that never arrived.
  for (int i = 0; i < 4 && k.h.focused() != primary; ++i) {
    k.h.key_press(ui::Key::tab);
    frame(Idle{});
    frame(Idle{});  // the focus moves at the start of the frame after the Tab
  }
  ASSERT_EQ(k.h.focused(), primary);
  // Both inputs wait for the same frame. Enter is given before the release, yet the switch's
  // command must come first, so the order of commands does not follow the order of input.
  k.h.key_press(ui::Key::enter);
  k.h.release();
  const UpdateDialogResponse response = frame(Idle{});
  ASSERT_EQ(response.commands.size(), 2u);
  // False is expected because `frame` draws the switch as on by default.
  EXPECT_EQ(response.commands[0], UpdateCommand(SetAutomatic{false}));
  EXPECT_EQ(response.commands[1], UpdateCommand(CheckNow{}));
  EXPECT_FALSE(response.close_requested);
}

TEST_F(Dialog, EscapeAndAClickOutsideCloseWithoutACommand) {
  settle(Idle{});
  k.h.key_press(ui::Key::escape);
  UpdateDialogResponse response = frame(Idle{});
  EXPECT_TRUE(response.close_requested);
  EXPECT_TRUE(response.commands.empty());

  // The view only reports the wish to close. The test keeps drawing it, so the dialog is still
  // there for the click outside.
  settle(Idle{});
  k.h.click_at({4.0f, 4.0f});
  response = frame(Idle{});
  EXPECT_TRUE(response.close_requested);
  EXPECT_TRUE(response.commands.empty());
}

// The path in the command is the one held by the Downloaded status.
TEST_F(Dialog, ShowingTheInstallerNamesItsPath) {
  const UpdateStatus status = Downloaded{offered(), "/cache/tamblin-1.4.0.AppImage", {}};
  settle(status);
  click(update_texts(base::Language::English).show_installer_text);
  const UpdateDialogResponse response = frame(status);
  ASSERT_EQ(response.commands.size(), 1u);
  EXPECT_EQ(response.commands[0], UpdateCommand(ShowInstaller{"/cache/tamblin-1.4.0.AppImage"}));
}

TEST_F(Dialog, TheStoredLanguageSwitchesTheDialogAndTheMenuRow) {
  testing_support::TempDir dir;
  UpdateServices services;
  services.prefs_file = dir / "updates.json";
  // Starts as true so that the first check proves the menu entry really returned false.
  bool clicked = true;
  const auto menu = [&](ui::Ui& ui) { clicked = update_menu_entry(ui); };
  // No controller yet: no row.
  k.step(menu);
  EXPECT_FALSE(clicked);
  EXPECT_EQ(k.h.access_node_by_label("Software Update"), nullptr);

  UpdateController controller =
      install_update_controller(k.h.ctx(), "tamblin", "0.2.4", std::move(services));
  // Stored after the controller was installed: the row and the dialog must pick up the language
  // when they are next drawn.
  ostrel::store_language(k.h.ctx(), base::Language::German);
  k.step(menu);
  EXPECT_FALSE(clicked);
  ASSERT_NE(k.h.access_node_by_label("Softwareupdate"), nullptr);
  settle(Idle{});
  EXPECT_TRUE(top_of("Softwareupdate"));
  EXPECT_TRUE(top_of("Automatisch nach Updates suchen"));

  // Drawing the view directly, as `settle` does, leaves the controller's own dialog closed; only
  // the click on the row below opens it.
  EXPECT_FALSE(controller.state().dialog_open);
  // The last frame held the dialog, not the menu. The row is drawn again so that the click finds
  // its bounds and not those of the dialog's title.
  k.step(menu);
  click("Softwareupdate");
  k.step(menu);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(controller.state().dialog_open);
}

}  // namespace
}  // namespace update
