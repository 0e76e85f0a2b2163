// About dialog, about header, system information and the external link opener.
#include "ostrel/dialogs/about.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "ostrel/dialogs/system_info.h"
#include "ostrel/hosting/external_link.h"
#include "ostrel/i18n/catalog.h"
#include "support/kit_harness.h"
#include "testing/temp_dir.h"
#include "ui/context.h"

namespace ostrel {
namespace {

// Matches the whole text of a shape. A word that is drawn as part of a longer line does not count
// as painted.
bool painted(testing::KitHarness& k, std::string_view text) {
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
    if (t.galley->text == text) return true;
  return false;
}

// Bad values never reach the dialog: NaN leaves the width at 424, 100 is raised to 320, and an
// empty text counts as not given.
TEST(AboutDialog, BuilderKeepsOrLimitsBadValues) {
  AboutDialog d("tamblin", "Tamblin", "1.4.2", "Stem player");
  EXPECT_EQ(d.width(NAN).width(), 424.0f);
  EXPECT_EQ(d.width(100).width(), 320.0f);
  EXPECT_EQ(d.width(540).width(), 540.0f);
  EXPECT_FALSE(d.platform("").platform());
  // The empty platform comes second on purpose: it must leave the earlier one in place, not clear
  // it.
  d.platform("VST3").platform("");
  EXPECT_EQ(*d.platform(), "VST3");
  EXPECT_FALSE(d.body("").body());
  EXPECT_EQ(d.icon(), Icon::Info);
  // The dialog's own id is mixed into a common one, so dialogs of two products get different ids.
  EXPECT_EQ(d.id(), ui::Id::from("ostrel-kit-dialogs-about").with("tamblin"));
}

TEST(AboutDialog, HeaderNamesThePlatformAndDetailsNeedAText) {
  testing::KitHarness k({600.0f, 400.0f});
  AboutDialog d("tamblin", "Tamblin", "0.2.4", "Six-stem practice studio");
  const auto frame = [&] {
    k.step([&](ui::Ui& ui) {
      d.show_header(ui, k.theme());
      d.show_details(ui, k.theme());
    });
  };
  frame();
  for (const std::string_view text : {"Tamblin", "v0.2.4", "Six-stem practice studio"})
    EXPECT_TRUE(painted(k, text)) << text;
  EXPECT_TRUE(painted(k, platform_text()));
  // Baseline for the count below. The body adds its own text shape, so more than two extra shapes
  // means that something is drawn around it.
  const std::size_t without_details = k.shapes().size();
  d.platform("VST3 / AU").body("Practice.");
  frame();
  EXPECT_TRUE(painted(k, "VST3 / AU"));
  EXPECT_TRUE(painted(k, "Practice."));
  EXPECT_GT(k.shapes().size(), without_details + 2) << "a framed box around them";
}

TEST(AboutFooter, StacksWhenNarrowAndHidesAnEmptyWebLink) {
  // 100 + 84 = 184, and the limit is expected 16 above that: 199 stacks, 200 does not. With the
  // last argument false even a width of 10 stays in one row.
  EXPECT_TRUE(about_footer_stacks(199.0f, 100.0f, 84.0f, true));
  EXPECT_FALSE(about_footer_stacks(200.0f, 100.0f, 84.0f, true));
  EXPECT_FALSE(about_footer_stacks(10.0f, 100.0f, 84.0f, false));
  for (const float hover : {0.0f, 0.05f}) EXPECT_FALSE(link_underline_alpha(hover));
  // Full hover gives 175, and 175 * 0.06 = 10.5 is expected as 11. Up to 0.05 there is no
  // underline at all, which differs from an alpha of 0.
  EXPECT_EQ(link_underline_alpha(0.06f), 11);
  EXPECT_EQ(link_underline_alpha(1.0f), 175);

  const AboutDialog d("tamblin", "Tamblin", "1.4.2", "");
  // The web label is empty although its address is set, so the label alone decides whether the
  // link shows.
  AboutLinks links{"Notices",
                   "",
                   "Privacy",
                   std::nullopt,
                   "https://maker.example",
                   "https://maker.example/privacy"};
  const AboutActions actions{std::string("Close"), std::string("Licenses")};
  // One width on each side of the stacking limit, so both layouts go through the same clicks.
  for (const float width : {600.0f, 200.0f}) {
    testing::KitHarness k({width, 200.0f});
    AboutOutcome outcome = AboutOutcome::None;
    const auto frame = [&] {
      return k.step([&](ui::Ui& ui) { outcome = about_footer(ui, d, links, actions); });
    };
    // The buttons and links are found by label in the accessibility tree, so it is turned on
    // before the first frame.
    k.h.ctx().enable_accessibility(true);
    frame();
    const std::vector<ui::TextShape> shown = k.shapes_of<ui::TextShape>();
    // Two links remain, Notices and Privacy, with a single dot between them.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const ui::TextShape& t) { return t.galley->text == "·"; }),
              1);
    const ui::AccessNode* close_node = k.h.access_node_by_label("Close");
    const ui::AccessNode* privacy_node = k.h.access_node_by_label("Privacy");
    ASSERT_TRUE(close_node && privacy_node);
    // The bounds are copied because the frames below may replace the nodes they come from.
    const ui::Rect close = close_node->bounds, privacy = privacy_node->bounds;
    // Stacked: the buttons stand above the links.
    EXPECT_EQ(close.max.y <= privacy.min.y, width == 200.0f) << width;
    // The click takes effect in the frame that follows, and `outcome` is written again in each
    // frame, so it is checked right after that one.
    k.h.click_at(close.center());
    frame();
    EXPECT_EQ(outcome, AboutOutcome::Primary);
    k.h.click_at(privacy.center());
    // The lambda returns the output by value; binding it to a const reference keeps it alive until
    // the end of the block.
    const ui::FrameOutput& out = frame();
    ASSERT_EQ(out.platform.open_urls.size(), 1u);
    EXPECT_EQ(out.platform.open_urls[0].url, "https://maker.example/privacy");
  }
}

// Dots number one less than the shown links, and none for no links: three give 2, two give 1, one
// or none give 0. The row without a web label shows that a gap in the middle does not leave two
// dots.
TEST(AboutFooter, DotsStandOnlyBetweenShownItems) {
  struct Case {
    const char* notice;
    const char* web;
    const char* privacy;
    long dots;
  };
  const Case cases[] = {
      {"Notices", "Web", "Privacy", 2},
      {"Notices", "", "Privacy", 1},
      {"", "", "", 0},
      {"", "Web", "", 0},
      {"Notices", "", "", 0},
      {"", "Web", "Privacy", 1},
  };
  const AboutDialog d("tamblin", "Tamblin", "1.4.2", "");
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows fail on the same line.
    SCOPED_TRACE(std::string(c.notice) + "|" + c.web + "|" + c.privacy);
    const AboutLinks links{
        c.notice, c.web, c.privacy, std::nullopt, "https://m.example", "https://m.example/p"};
    testing::KitHarness k({600.0f, 200.0f});
    k.step([&](ui::Ui& ui) { (void)about_footer(ui, d, links, {std::string("Close"), {}}); });
    const std::vector<ui::TextShape> shown = k.shapes_of<ui::TextShape>();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const ui::TextShape& t) { return t.galley->text == "·"; }),
              c.dots);
  }
}

TEST(AboutDialog, ShowsAsAModalAndAnswersItsFooter) {
  testing::KitHarness k({700.0f, 500.0f});
  const AboutDialog d =
      AboutDialog("tamblin", "Tamblin", "1.4.2", "Stem player").body("Made by Orvath.");
  // Both the optional address and a plain one are given for the web link, so the click below shows
  // which of them is used.
  const AboutLinks links{"Notices",           "Web",
                         "Privacy",           std::string("https://a.example"),
                         "https://m.example", "https://m.example/p"};
  AboutOutcome outcome = AboutOutcome::None;
  const auto frame = [&] {
    return k.step([&](ui::Ui& ui) {
      outcome = show_about_dialog(ui.ctx(), ui::Id::from("tmb-about-modal"), d, "Close", links,
                                  {std::string("OK"), std::nullopt});
    });
  };
  k.h.ctx().enable_accessibility(true);
  // Where a modal stands can depend on a size measured in an earlier frame, so clicks are aimed
  // only after a few frames.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(painted(k, "Made by Orvath."));
  const ui::AccessNode* web = k.h.access_node_by_label("Web");
  ASSERT_NE(web, nullptr);
  k.h.click_at(web->bounds.center());
  const ui::FrameOutput& out = frame();
  ASSERT_EQ(out.platform.open_urls.size(), 1u);
  EXPECT_EQ(out.platform.open_urls[0].url, "https://a.example");
  // Looked up again after the click's frame instead of being kept from before it.
  const ui::AccessNode* ok = k.h.access_node_by_label("OK");
  ASSERT_NE(ok, nullptr);
  k.h.click_at(ok->bounds.center());
  frame();
  EXPECT_EQ(outcome, AboutOutcome::Primary);
}

// Each row gets a fresh harness, so no click or open state passes from one way out to the next.
// The close button and Escape must give the same answer.
TEST(AboutDialog, AnswersTheOutcomeOfEachWayOut) {
  const AboutDialog d("tamblin", "Tamblin", "1.4.2", "Stem player");
  enum class Input : std::uint8_t { Nothing, ClickOk, ClickShortcuts, ClickClose, Escape };
  const struct {
    Input input;
    AboutOutcome outcome;
  } cases[] = {
      {Input::Nothing, AboutOutcome::None},
      {Input::ClickOk, AboutOutcome::Primary},
      {Input::ClickShortcuts, AboutOutcome::Secondary},
      {Input::ClickClose, AboutOutcome::Close},
      {Input::Escape, AboutOutcome::Close},
  };
  for (const auto& c : cases) {
    testing::KitHarness k({700.0f, 500.0f});
    AboutOutcome outcome = AboutOutcome::None;
    const auto frame = [&] {
      k.step([&](ui::Ui& ui) {
        outcome = show_about_dialog(ui.ctx(), ui::Id::from("about"), d, "Close", {},
                                    {std::string("OK"), std::string("Shortcuts")});
      });
    };
    k.h.ctx().enable_accessibility(true);
    for (int i = 0; i < 3; ++i) frame();
    // Without input the dialog must answer None; otherwise the outcome below could not be credited
    // to the input.
    ASSERT_EQ(outcome, AboutOutcome::None);
    // A failed ASSERT leaves only this lambda, not the test. The outcome then stays None and the
    // check at the end fails as well.
    const auto click = [&](std::string_view label) {
      const ui::AccessNode* node = k.h.access_node_by_label(label);
      ASSERT_NE(node, nullptr) << label;
      k.h.click_at(node->bounds.center());
    };
    switch (c.input) {
      case Input::Nothing:
        break;
      case Input::ClickOk:
        click("OK");
        break;
      case Input::ClickShortcuts:
        click("Shortcuts");
        break;
      case Input::ClickClose:
        click("Close");
        break;
      case Input::Escape:
        k.h.key_press(ui::Key::escape);
        break;
    }
    frame();
    EXPECT_EQ(outcome, c.outcome) << std::to_underlying(c.input);
  }
}

// Texts in `shown` must each be painted as a shape of their own, and those in `hidden` must not
// appear at all. The plain row hides exactly what the second row shows, so neither can come from a
// default.
TEST(AboutDialog, ListsInfoRowsAndABadgeOnlyWhenGiven) {
  struct Case {
    const char* name;
    AboutDialog dialog;
    std::vector<const char*> shown, hidden;
  };
  const Case cases[] = {
      {"plain", AboutDialog("p", "Plain", "1.0", "Sub"), {"v1.0"}, {"Engine", "Native C++"}},
      {"rows and badge",
       AboutDialog("p", "Plain", "1.0", "Sub").info_row("Engine", "C++23").badge("Native C++"),
       {"v1.0", "Engine", "C++23", "Native C++"},
       {}},
      {"an empty badge is none", AboutDialog("p", "Plain", "1.0", "Sub").badge(""), {"v1.0"}, {}},
      {"a hint after the body",
       AboutDialog("p", "Plain", "1.0", "Sub").body("Body.").hint("Runs locally."),
       {"Body.", "Runs locally."},
       {}},
      {"an empty hint is none", AboutDialog("p", "Plain", "1.0", "Sub").hint(""), {"v1.0"}, {}},
  };
  for (const Case& c : cases) {
    testing::KitHarness k({700.0f, 500.0f});
    for (int i = 0; i < 3; ++i)
      k.step([&](ui::Ui& ui) {
        show_about_dialog(ui.ctx(), ui::Id::from("about"), c.dialog, "Close", {}, {});
      });
    for (const char* text : c.shown) EXPECT_TRUE(painted(k, text)) << c.name << ": " << text;
    for (const char* text : c.hidden) EXPECT_FALSE(painted(k, text)) << c.name << ": " << text;
  }
  // The rows with an empty badge or hint only prove that the dialog still draws. That the empty
  // text is dropped is seen from the getters.
  EXPECT_FALSE(AboutDialog("p", "P", "1", "S").badge("").badge());
  EXPECT_FALSE(AboutDialog("p", "P", "1", "S").hint("").hint());
}

// The colour the first text shape reading `text` was painted in, if any.
std::optional<ui::Color32> text_colour(testing::KitHarness& k, std::string_view text) {
  // Gives the override colour of the first match, so the texts asked for should occur once in the
  // dialog.
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
    if (t.galley->text == text) return t.override_color;
  return std::nullopt;
}

// The third argument of info_row() marks a row as emphasised. Only the value changes colour; the
// label beside it stays muted, as the last check shows.
TEST(AboutDialog, AnEmphasisedRowTakesTheAccentAndAPlainOneTheText) {
  testing::KitHarness k({700.0f, 500.0f});
  const AboutDialog d = AboutDialog("p", "Plain", "1.0", "Sub")
                            .info_row("Engine", "C++23")
                            .info_row("Pitch Analysis", "Neural + YIN", true);
  for (int i = 0; i < 3; ++i)
    k.step([&](ui::Ui& ui) {
      show_about_dialog(ui.ctx(), ui::Id::from("about"), d, "Close", {}, {});
    });
  EXPECT_EQ(text_colour(k, "C++23"), k.theme().text);
  EXPECT_EQ(text_colour(k, "Neural + YIN"), k.theme().accent_text);
  EXPECT_EQ(text_colour(k, "Pitch Analysis"), k.theme().text_muted);
}

// The product's art takes the icon's place in both layouts: the modal's 34-point badge
// square and the header's 48-point one; without it the tile and glyph stay.
TEST(AboutDialog, AHeaderPainterPaintsTheIconSquareInsteadOfTheTile) {
  std::vector<ui::Rect> painted_in;
  // Records the square and paints nothing, so the shape count with art can only fall by what the
  // painter replaces. The vector is captured by reference and has to outlive the dialogs holding
  // this painter.
  const MarkPainter art = [&](const ui::Painter&, ui::Rect r) { painted_in.push_back(r); };
  const AboutDialog with_art = AboutDialog("p", "Plain", "1.0", "Sub").header_painter(art);
  const AboutDialog without = AboutDialog("p", "Plain", "1.0", "Sub");
  const auto modal_shapes = [](const AboutDialog& d) {
    testing::KitHarness k({700.0f, 500.0f});
    for (int i = 0; i < 3; ++i)
      k.step([&](ui::Ui& ui) {
        show_about_dialog(ui.ctx(), ui::Id::from("about"), d, "Close", {}, {});
      });
    return k.shapes().size();
  };
  const std::size_t plain = modal_shapes(without);
  // The dialog without a painter runs first, to show that the recorder is silent unless it was
  // handed over.
  EXPECT_TRUE(painted_in.empty());
  const std::size_t art_shapes = modal_shapes(with_art);
  ASSERT_FALSE(painted_in.empty());
  // The modal runs for several frames and may call the painter in each, so every recorded square
  // is checked and not their number.
  for (const ui::Rect& r : painted_in) {
    EXPECT_FLOAT_EQ(r.width(), 34.0f);
    EXPECT_FLOAT_EQ(r.height(), 34.0f);
  }
  EXPECT_LT(art_shapes, plain) << "neither the badge's tile nor its glyph";

  // Drops the modal's squares, so that the one frame of the header must account for exactly one.
  painted_in.clear();
  testing::KitHarness k({600.0f, 400.0f});
  k.step([&](ui::Ui& ui) { with_art.show_header(ui, k.theme()); });
  ASSERT_EQ(painted_in.size(), 1u);
  EXPECT_FLOAT_EQ(painted_in[0].width(), 48.0f);
}

TEST(SystemInfo, PlainTextAndPathDisplay) {
  const DialogTexts& texts = dialog_texts(base::Language::English);
  SystemInfo info;
  info.product = "Tamblin";
  info.version = "1.4.2";
  EXPECT_EQ(platform_text(), "Linux · x86_64");
  EXPECT_EQ(system_info_text(info, texts),
            "Tamblin v1.4.2\nBuild: Official Direct Release\nPlatform: Linux · x86_64");
  // Extra rows come after the platform and the last row closes the text. The copied path stays in
  // full, unlike the shortened one on the card.
  info.extra_rows = {{"Audio", "48 kHz"}};
  info.last_row = {"Logs", "/home/ana/logs"};
  EXPECT_EQ(system_info_text(info, texts),
            "Tamblin v1.4.2\nBuild: Official Direct Release\nPlatform: Linux · x86_64\n"
            "Audio: 48 kHz\nLogs: /home/ana/logs");
  // The copied build is the one the header shows.
  info.build_label = "Nightly 42";
  // The first line takes 15 characters with its break and the second 18, hence 33.
  EXPECT_EQ(system_info_text(info, texts).substr(0, 33), "Tamblin v1.4.2\nBuild: Nightly 42\n");
  EXPECT_EQ(build_text(info, texts), "Nightly 42");
  info.build_label.reset();
  // The user folder becomes ~ only when a slash follows it, so /Users/ana stays as it is while
  // /home/ana/ becomes ~/. /homework merely begins like /home, and a Windows path is left alone.
  const std::pair<const char*, const char*> paths[] = {
      {"/home/ana/Music/a.wav", "~/Music/a.wav"},
      {"/Users/ana", "/Users/ana"},
      {"/Users/ana/x", "~/x"},
      {"C:\\Users\\ana\\Music", "C:\\Users\\ana\\Music"},
      {"/home/ana/", "~/"},
      {"/homework/a/b", "/homework/a/b"}};
  for (const auto& [in, out] : paths) EXPECT_EQ(display_path(in), out) << in;
}

TEST(SystemInfo, CardRowsElisionAndEmptyCard) {
  testing::KitHarness k({300.0f, 400.0f});
  SystemInfo info;
  info.id_salt = "about";
  const PathRowStyle style{"Open", k.theme().text_muted, k.theme().text};
  // Starts as true, so that the false below must come from the card itself.
  bool drawn = true;
  k.step([&](ui::Ui& ui) { drawn = system_info_card(ui, k.theme(), info, style); });
  // An id salt alone is no content: the card reports false and leaves no shapes behind.
  EXPECT_FALSE(drawn);
  EXPECT_TRUE(k.shapes().empty());

  // 200 letters cannot fit in a window 300 wide, so this value has to be cut.
  info.extra_rows = {{"Audio", std::string(200, 'x')}, {"Device", "Default"}};
  info.last_row = {"Logs", "/home/ana/logs"};
  k.step([&](ui::Ui& ui) { system_info_card(ui, k.theme(), info, style); });
  EXPECT_TRUE(painted(k, "Default"));
  EXPECT_TRUE(painted(k, "~/logs"));
  bool elided = false;
  // The cut text keeps its beginning and ends in an ellipsis, so both ends are tested.
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
    elided |= t.galley->text.ends_with("…") && t.galley->text.starts_with("xxx");
  EXPECT_TRUE(elided);
}

TEST(AboutHeader, LeadDefaultBuildTextAndCopy) {
  // 40 and 100 do not fit into 10, and the lead stops at 0 instead of going negative.
  EXPECT_EQ(version_row_lead(10.0f, 40.0f, 100.0f), 0.0f);
  EXPECT_FLOAT_EQ(version_row_lead(300.0f, 20.0f, 100.0f), 78.0f);
  // The lead falls on a multiple of 1/32. Such fractions are exact in binary, so the remainder can
  // be compared with zero directly.
  EXPECT_EQ(std::fmod(version_row_lead(300.3f, 20.0f, 100.0f) * 32.0f, 1.0f), 0.0f);

  testing::KitHarness k({360.0f, 400.0f});
  const DialogTexts& texts = dialog_texts(base::Language::English);
  SystemInfo info{"Tamblin", "1.4.2", std::nullopt, std::nullopt, std::nullopt, "about", {}, {}};
  bool copied = false;
  const auto frame = [&] {
    return k.step([&](ui::Ui& ui) {
      copied = about_header(ui, k.theme(), info, texts, Icon::Info, MarkTone::Accent);
    });
  };
  k.h.ctx().enable_accessibility(true);
  frame();
  // With neither a build label nor a platform set, the header joins the default build and
  // platform_text() in one line.
  EXPECT_TRUE(painted(k, "Official Direct Release · Linux · x86_64"));
  EXPECT_TRUE(painted(k, "v1.4.2"));
  const ui::AccessNode* copy = k.h.access_node_by_label(texts.copy_info);
  ASSERT_NE(copy, nullptr);
  k.h.click_at(copy->bounds.center());  // read before the next frame
  const ui::FrameOutput& out = frame();
  // Copying is reported in the frame that handles the click, and the text is the same one that
  // system_info_text() makes.
  EXPECT_TRUE(copied);
  EXPECT_EQ(out.platform.copied_text, system_info_text(info, texts));
  frame();
  // The button takes its new label in the frame after the copy.
  EXPECT_NE(k.h.access_node_by_label(texts.copied), nullptr);
}

// Puts a script named xdg-open first on the PATH and lets it record its arguments, so no real
// program is opened.
TEST(ExternalLink, RunsTheOpenerWithOneArgumentAndRefusesUnsafeAddresses) {
  testing_support::TempDir dir;
  const std::filesystem::path log = dir.path() / "args";
  const std::filesystem::path opener = dir.path() / "xdg-open";
  {
    std::ofstream f(opener);
    // Writes the argument count and then each argument on its own line. The file is moved into
    // place when finished, so the log never exists half written.
    f << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << log.string() << ".tmp\"\nmv \""
      << log.string() << ".tmp\" \"" << log.string() << "\"\n";
  }
  // A file made by ofstream is not executable, and the script has to be.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // Copied into a string, because setenv may invalidate the pointer from getenv.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The old folders stay behind the new one, since the script itself needs mv.
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  // In turn: a text that reads as an option, a scheme that is not allowed, a line break inside the
  // address, no scheme, and nothing at all.
  for (const char* bad : {"-x", "javascript:alert(1)", "https://a\nb", "example.org", ""}) {
    const auto r = open_external_link(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), LinkError::Refused);
  }
  ASSERT_TRUE(open_external_link("https://example.org/a b"));
  // The opener runs as a separate process, so the log is awaited for up to 500 * 10 ms, or 5
  // seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", old_path.c_str(), 1);
  std::ifstream in(log);
  std::stringstream got;
  got << in.rdbuf();
  // The count of 1 proves that the address with a space arrived whole and was not split into two
  // arguments.
  EXPECT_EQ(got.str(), "1\nhttps://example.org/a b\n");
  // The scheme is matched without regard to case.
  EXPECT_TRUE(is_openable_link("MAILTO:ana@example.org"));
  EXPECT_TRUE(is_openable_link("http://example.org"));
}

}  // namespace
}  // namespace ostrel
