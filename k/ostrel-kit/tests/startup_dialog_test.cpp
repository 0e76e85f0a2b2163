/*
 * Checks the startup dialog: how a recent file's path is split for display, how the action buttons
 * are laid out, and which decision each click or key gives. Most tests share a scene that hands
 * its actions and recent files to the dialog at every frame and collects one decision per pass.
 * Clicks are aimed through the accessibility tree, which holds the bounds of labelled parts, so a
 * frame has to run before a part can be clicked. One test has the first pass discarded, to show
 * that a decision made there isn't lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/dialogs/startup.h"
#include "support/kit_harness.h"
#include "ui/context.h"

namespace ostrel {
namespace {

using Kind = StartupDecision::Kind;

TEST(RecentPath, SplitsLabelAndShortensHomeFolders) {
  struct Case {
    std::string_view path;
    std::string_view label;
    // Empty when the path has no folder part to show, as for a bare file name.
    std::optional<std::string> folder;
  };
  // A trailing slash is ignored, so "/home/anna/music/" has the label "music" and the folder "~".
  // A home folder is shortened only at the start of the path, which is why the one below "/srv"
  // stays whole. A path of slashes alone is its own label.
  const Case cases[] = {
      {"/home/anna/music/take.flac", "take.flac", "~/music"},
      {"/Users/anna/take.wav", "take.wav", "~"},
      {"/take.wav", "take.wav", "/"},
      {"/home/anna/music/", "music", "~"},
      {"C:\\Music\\Mixes\\song.wav", "song.wav", "C:\\Music\\Mixes"},
      {"///", "///", std::nullopt},
      {"", "", std::nullopt},
      {"take.wav", "take.wav", std::nullopt},
      {"/srv/home/anna/x.wav", "x.wav", "/srv/home/anna"},
  };
  for (const Case& c : cases) {
    const RecentPathParts parts = recent_path_parts(c.path);
    EXPECT_EQ(parts.label, c.label) << c.path;
    EXPECT_EQ(parts.folder, c.folder) << c.path;
  }
}

TEST(StartupDialog, EmptyBuilderTextsChangeNothing) {
  StartupDialog d;
  // The builders skip empty texts and leave the optionals unset, so the dialog can't mistake an
  // empty string for a chosen text.
  d.with_hint("").with_primary_label("");
  EXPECT_FALSE(d.hint.has_value());
  EXPECT_FALSE(d.primary_label.has_value());
  d.with_hint("Drop a stereo mix here").with_primary_label("Close");
  EXPECT_EQ(d.hint, std::optional<std::string_view>("Drop a stereo mix here"));
  EXPECT_EQ(d.primary_label, std::optional<std::string_view>("Close"));
}

struct StartupScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  std::vector<StartupAction> actions;
  std::vector<std::string> recent;
  StartupDialog d;
  bool discard_first = false;
  // The decisions of the latest frame, one for each pass.
  std::vector<StartupDecision> passes;

  StartupScene() {
    k.settings.reduced_motion = true;
    // `bounds` finds parts through accessibility nodes, so the tree has to be switched on before
    // the first frame.
    k.h.ctx().enable_accessibility(true);
    actions = {{std::nullopt, "audio", "Open audio", Icon::FileAudio, true},
               {std::nullopt, "project", "Open project", Icon::FolderOpen, false},
               {std::string_view("From the library"), "sample", "Sample", Icon::Play, false}};
    recent = {"/home/anna/music/take.flac", "C:\\Music\\Mixes\\song.wav"};
    d.id = ui::Id::from("startup");
    d.product = "Nattle";
    d.prompt = "Start a mix";
    d.version = "0.1.2";
    d.recent_clearable = true;
    // An empty label is not the same as none: it keeps the button and gives it the default text
    // "Try Sample", while an unset one removes the button.
    d.secondary_label = "";
  }
  StartupDecision frame() {
    // Assigned again at each frame, so that a change a test makes to the scene's vectors takes
    // effect in the next one.
    d.actions = actions;
    d.recent = recent;
    passes.clear();
    bool first = true;
    k.step([&](ui::Ui& ui) {
      // Only the first pass asks for the discard; asking in the re-run as well would discard that
      // one too.
      if (first && discard_first) ui.ctx().request_discard("test");
      first = false;
      passes.push_back(d.show(ui.ctx()));
    });
    // The last pass is the one that is kept, so its decision counts as the frame's.
    return passes.back();
  }
  ui::Rect bounds(std::string_view label) {
    const ui::AccessNode* node = k.h.access_node_by_label(label);
    EXPECT_NE(node, nullptr) << label;
    // A missing label is recorded as a failure, and the empty rectangle lets the test go on
    // without following a null pointer.
    return node ? node->bounds : ui::Rect::nothing();
  }
  bool painted(std::string_view text) { return k.texts_shown(text) > 0; }
};

TEST(StartupDialog, ActionsStandTwoToARowAndAnOddLastOneAloneAtColumnWidth) {
  StartupScene s;
  s.frame();
  s.frame();
  // A 520-point sheet leaves a body of 476: columns of floor(466 / 2) = 233.
  const ui::Rect a = s.bounds("Open audio"), b = s.bounds("Open project"), c = s.bounds("Sample");
  // The 466 is the body's 476 less the 10-point gap between the columns: 233 + 10 + 233 = 476.
  EXPECT_FLOAT_EQ(a.width(), 233.0f);
  EXPECT_FLOAT_EQ(a.height(), 56.0f);
  EXPECT_FLOAT_EQ(b.min.x - a.max.x, 10.0f);
  EXPECT_FLOAT_EQ(a.min.y, b.min.y);
  EXPECT_FLOAT_EQ(c.min.y - a.max.y, 10.0f);
  EXPECT_FLOAT_EQ(c.width(), 233.0f);
  // The odd button is centred below the pair, not aligned with the left column.
  EXPECT_FLOAT_EQ(c.center().x, (a.min.x + b.max.x) * 0.5f);

  s.actions.resize(1);
  s.frame();
  // A single action takes the body's whole width instead of one column.
  EXPECT_FLOAT_EQ(s.bounds("Open audio").width(), 476.0f);
}

TEST(StartupDialog, EachPartGivesItsDecision) {
  StartupScene s;
  s.frame();
  s.frame();
  EXPECT_TRUE(s.painted("Try Sample"));  // an empty secondary label
  EXPECT_TRUE(s.painted("Start Blank"));
  EXPECT_TRUE(s.painted("v0.1.2"));
  struct Case {
    std::string_view target;
    StartupDecision decision;
  };
  const Case cases[] = {
      {"Open project", {Kind::Action, "project"}},
      {"C:\\Music\\Mixes\\song.wav", {Kind::OpenRecent, "C:\\Music\\Mixes\\song.wav"}},
      {"Clear", {Kind::ClearRecent, {}}},
      {"Try Sample", {Kind::Secondary, {}}},
      {"Start Blank", {Kind::Primary, {}}},
  };
  for (const Case& c : cases) {
    // A recent file is found by its full path, which is its accessible label, although the row
    // paints the name and folder apart.
    s.k.h.click_at(s.bounds(c.target).center());
    EXPECT_EQ(s.frame(), c.decision) << c.target;
    // A second frame without input must give the empty decision: a click is reported once.
    EXPECT_EQ(s.frame(), StartupDecision{}) << c.target;
  }
  // Escape counts as the primary choice, not as a decision of its own.
  s.k.h.key_press(ui::Key::escape);
  EXPECT_EQ(s.frame(), (StartupDecision{Kind::Primary, {}}));
}

TEST(StartupDialog, ADecisionOfADiscardedPassComesBackOnce) {
  StartupScene s;
  s.frame();
  s.frame();
  s.discard_first = true;
  s.k.h.click_at(s.bounds("Open audio").center());
  s.frame();
  ASSERT_EQ(s.passes.size(), 2u);
  // The first pass sees the click but its result would be lost with the pass, so it reports
  // nothing; the re-run hands over the choice.
  EXPECT_EQ(s.passes[0], StartupDecision{});
  EXPECT_EQ(s.passes[1], (StartupDecision{Kind::Action, "audio"}));
  s.discard_first = false;
  // The held-back decision was used up by the re-run, so the next frame has none.
  EXPECT_EQ(s.frame(), StartupDecision{});
}

TEST(StartupDialog, OptionalPartsStayAwayWhenAbsent) {
  StartupScene s;
  s.actions.clear();
  s.recent.clear();
  // Unset rather than emptied, since an empty label would still show the button.
  s.d.secondary_label.reset();
  s.d.version.reset();
  s.d.recent_clearable = false;
  s.frame();
  s.frame();
  EXPECT_FALSE(s.painted("RECENT"));
  EXPECT_FALSE(s.painted("Try Sample"));
  EXPECT_FALSE(s.painted("v0.1.2"));
  EXPECT_TRUE(s.painted("Start Blank"));
  EXPECT_TRUE(s.painted("Start a mix"));
}

TEST(StartupDialog, ALongFolderLosesItsStartAndKeepsItsEnd) {
  StartupScene s;
  const std::string folder = "/srv/archive/very/long/folder/name/that/goes/on/and/on";
  s.recent = {folder + "/take.wav"};
  s.actions.clear();
  s.d.width = 240.0f;
  s.frame();
  s.frame();
  // Row 196 wide: label room min(152, 120), the label "take.wav" takes 50, which leaves
  // 88 for the folder; the test font gives 5.5 points a character at 11 points, so the
  // ellipsis and 15 characters of the folder's end fit.
  EXPECT_TRUE(s.painted("take.wav"));
  // Sixteen characters at 5.5 points fill the 88 exactly. The folder is plain ASCII, so `substr`
  // counts characters as well as bytes; the text kept is "/goes/on/and/on".
  EXPECT_TRUE(s.painted("…" + folder.substr(folder.size() - 15)));
}

TEST(StartupDialog, TheLaunchToggleFlipsTheProductsFlag) {
  StartupScene s;
  bool launch = true;
  // The scene's own `frame` calls plain `show`, so this one repeats its assignments and calls the
  // variant with the launch box, which writes through the pointer to `launch`.
  const auto frame = [&] {
    s.d.actions = s.actions;
    s.d.recent = s.recent;
    s.k.step([&](ui::Ui& ui) { s.d.show_with_launch_toggle(ui.ctx(), &launch); });
  };
  frame();
  frame();
  s.k.h.click_at(s.bounds("Show on launch").center());
  frame();
  EXPECT_FALSE(launch);
}

}  // namespace
}  // namespace ostrel
