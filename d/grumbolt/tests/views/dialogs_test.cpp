// The dialog host through scripted frames: which dialogs a frame draws, in which order,
// and what their buttons, Escape and the about dialog's hand-over push.

#include "views/shell/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bar_fixture.h"
#include "views/command_text.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;
using Texts = std::vector<std::string>;

// These texts tell the dialogs apart: a dialog counts as drawn when its text is among the strings
// painted in the frame.
constexpr std::string_view kExportTitle = "Export Bass Session";
constexpr std::string_view kAboutSubtitle =
    "Native offline AI bass transcription, tablature editor & practice studio";
constexpr std::string_view kShortcutsSubtitle = "Fast bassist editing and transport control";

struct DialogRun {
  StudioFrame f{{1000.0f, 760.0f}};
  // The host changes these flags itself when a dialog closes or opens another, and the tests read
  // them back after a click or key.
  bool export_open = false, shortcuts_open = false, about_open = false;
  std::vector<EditorCommand> commands;
  // Null until the first frame; nodes() and click() therefore need settle() or frame() before
  // them.
  const ui::FrameOutput* out = nullptr;

  void frame() {
    out = &f.step([&](ui::Ui& ui) {
      dialog_host(ui.ctx(), Locale::En, {export_open, shortcuts_open, about_open}, commands);
    });
  }
  // Frames enough for the dialogs' enter motion and measuring; what they pushed is
  // forgotten.
  void settle() {
    // Thirty steps of 0.05 s make 1.5 s of harness time.
    for (int i = 0; i < 30; ++i) {
      f.h.advance(0.05);
      frame();
    }
    commands.clear();
  }
  bool painted(std::string_view text) const {
    const std::vector<std::string> all = f.strings();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // A missing text gives the list's size, not an error, so callers check painted() first.
  std::ptrdiff_t painted_at(std::string_view text) const {
    const std::vector<std::string> all = f.strings();
    return std::find(all.begin(), all.end(), text) - all.begin();
  }
  // The nodes labelled `label`, top to bottom.
  std::vector<const ui::AccessNode*> nodes(std::string_view label) const {
    // The pointers lead into the last frame's output, so a test should use them before it draws
    // another frame.
    std::vector<const ui::AccessNode*> found;
    for (const ui::AccessNode& n : out->accessibility->nodes)
      if (n.label && *n.label == label) found.push_back(&n);
    std::sort(found.begin(), found.end(),
              [](auto* a, auto* b) { return a->bounds.min.y < b->bounds.min.y; });
    return found;
  }
  // Clicks where the node was last drawn, with no placing frame first, so the dialog must already
  // have come to rest.
  void click(const ui::AccessNode* n) {
    f.h.click_at(n->bounds.center());
    frame();
  }
  Texts pushed() const { return testing::command_texts(commands); }
};

TEST(DialogHost, ExportIsDrawnBeforeAboutInOneFrame) {
  DialogRun d;
  d.export_open = d.about_open = true;
  d.settle();
  ASSERT_TRUE(d.painted(kExportTitle));
  ASSERT_TRUE(d.painted(kAboutSubtitle));
  // Positions in the painted strings follow drawing order, so a smaller one means drawn earlier
  // and thus beneath.
  EXPECT_LT(d.painted_at(kExportTitle), d.painted_at(kAboutSubtitle));
  EXPECT_FALSE(d.painted(kShortcutsSubtitle));
}

TEST(DialogHost, EachExportRowPushesItsKindThenCloses) {
  // A fresh run for each kind, since a click closes the dialog. The kind equals the row's place
  // from the top: buttons[0] must push "Export 0".
  for (const std::uint8_t kind : {0, 1, 2}) {
    DialogRun d;
    d.export_open = true;
    d.settle();
    const auto buttons = d.nodes("Export");
    // Labels are matched whole, so the title "Export Bass Session" is not counted. The ASSERT
    // keeps buttons[kind] in range.
    ASSERT_EQ(buttons.size(), 3u);
    d.click(buttons[kind]);
    EXPECT_EQ(d.pushed(), (Texts{fmt::format("Export {}", kind), "ShowExport false"}));
    EXPECT_FALSE(d.export_open);
  }
}

// The pushed list is compared whole, so Escape must give one close command and nothing for the
// dialog that was not open.
TEST(DialogHost, EscapeClosesTheOpenDialogAlone) {
  const struct {
    bool export_open, shortcuts_open;
    Texts want;
  } cases[] = {{true, false, {"ShowExport false"}}, {false, true, {"ShowShortcuts false"}}};
  for (const auto& c : cases) {
    DialogRun d;
    d.export_open = c.export_open;
    d.shortcuts_open = c.shortcuts_open;
    d.settle();
    d.f.h.key_press(ui::Key::escape);
    d.frame();
    EXPECT_EQ(d.pushed(), c.want);
    EXPECT_FALSE(d.export_open || d.shortcuts_open);
  }
}

TEST(DialogHost, AboutHandsOverToTheShortcutsFromTheNextFrame) {
  DialogRun d;
  d.about_open = true;
  d.settle();
  EXPECT_FALSE(d.nodes("Website").empty());  // the product page's link
  const auto entry = d.nodes("Keyboard Shortcuts");
  ASSERT_FALSE(entry.empty());
  // The lowest node with this label is the one clicked, as nodes() sorts from top to bottom.
  d.click(entry.back());
  // Closing comes before opening, both within the frame of the click. The shortcuts are then
  // looked for in later frames.
  EXPECT_EQ(d.pushed(), (Texts{"ShowAbout false", "ShowShortcuts true"}));
  EXPECT_FALSE(d.about_open);
  EXPECT_TRUE(d.shortcuts_open);
  d.commands.clear();
  d.settle();
  EXPECT_TRUE(d.painted(kShortcutsSubtitle));
  EXPECT_FALSE(d.painted(kAboutSubtitle));
  EXPECT_TRUE(d.painted("Save Project"));  // listed, though no key is bound to it
}

}  // namespace
}  // namespace grumbolt
