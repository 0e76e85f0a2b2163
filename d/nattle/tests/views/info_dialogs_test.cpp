// The information dialogs: which one a frame shows and how they hand back, the
// shortcuts listed per mode, the output rate text, the notices document and the logo
// with its fallback.

#include "views/page/info_dialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_fixture.h"
#include "ostrel/dialogs/notices.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ui/harness.h"
#include "ui/painter.h"
#include "views/frame/editor_app.h"

namespace nattle::views {
namespace {

// Checks the texts behind the information dialogs directly and the dialogs themselves in headless
// frames. Which dialog appears is decided by flags in the editor state, and the dialogs write
// those same flags when they are left, so a test sets flags, steps frames, sends a click or key
// and reads the flags again. Controls are found by label in the accessibility tree, which has to
// be switched on before the first frame. The helper here reduces a shortcut group to its labels,
// in listed order.
std::vector<std::string> labels_of(ShortcutGroup group, const ViewFrame& frame) {
  std::vector<std::string> out;
  for (const auto& [keys, label] : plain_shortcut_group_entries(group, frame)) out.push_back(label);
  return out;
}

// The same groups are asked for twice with only host_input differing: listening shrinks from eight
// entries to four, and file and editing from twelve to seven.
TEST(InfoDialogs, HostInputListsOnlyTheHostsShortcuts) {
  testing::EditorFixture f;
  ViewTable views;
  std::vector<EditorAction> actions;
  ViewModel model = build_view_model(f.state, ostrel::Language::English);
  model.host_input = true;
  ViewFrame host{model, f.state, actions, views};
  EXPECT_EQ(labels_of(ShortcutGroup::Listening, host),
            (std::vector<std::string>{"Bypass", "Match level", "Compare A", "Compare B"}));
  EXPECT_EQ(labels_of(ShortcutGroup::FileAndEditing, host).size(), 7u);
  // The flag is changed on a copy because the host frame is read once more at the end.
  ViewModel file_model = model;
  file_model.host_input = false;
  ViewFrame file{file_model, f.state, actions, views};
  EXPECT_EQ(labels_of(ShortcutGroup::Listening, file).size(), 8u);
  EXPECT_EQ(labels_of(ShortcutGroup::FileAndEditing, file).size(), 12u);
  const auto entries = plain_shortcut_group_entries(ShortcutGroup::Listening, host);
  EXPECT_FALSE(entries.front().first.empty());  // every row has its keys
}

// The rate is divided by 1000 and keeps one decimal even when it is zero: 96000 reads 96.0, and
// German writes 48000 as 48,0.
TEST(InfoDialogs, OutputRateReadsInKilohertzWithTheLanguagesSeparator) {
  struct Case {
    ostrel::Language language;
    std::uint32_t rate;
    std::string_view text;
  };
  for (const Case& c : {Case{ostrel::Language::English, 44100, "44.1 kHz"},
                        Case{ostrel::Language::English, 96000, "96.0 kHz"},
                        Case{ostrel::Language::German, 48000, "48,0 kHz"}})
    EXPECT_EQ(output_rate_text(c.language, c.rate), c.text) << c.rate;
}

TEST(InfoDialogs, NoticesComeFirstAndClosingThemShowsTheAboutPanelAgain) {
  testing::EditorFixture f;
  ui::Harness h{{1080.0f, 680.0f}};
  ostrel::prepare_kit_context(h.ctx());
  h.ctx().enable_accessibility(true);
  ViewTable views;
  std::vector<EditorAction> actions;
  f.state.flags.about_open = true;
  f.state.flags.notices_open = true;
  // Model and view frame are built anew from the state in each pass, so flags written by a dialog
  // take effect in the next one.
  const auto frame = [&] {
    const ViewModel model = build_view_model(f.state, ostrel::Language::English);
    ViewFrame view{model, f.state, actions, views};
    h.step([&](ui::Ui& ui) { info_dialogs(ui, view, plain_shortcut_group_entries); });
  };
  // Many frames rather than one, so that the checks read a settled dialog and not its first pass.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(h.access_node_by_label("Output"), nullptr);  // the about panel waits
  h.key_press(ui::Key::escape);
  // The dialogs run only inside a step, so the key press has no effect on the flags until frames
  // follow it.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(f.state.flags.notices_open);
  EXPECT_TRUE(f.state.flags.about_open);
  // This label belongs to a button of the about panel, so finding it shows that the panel is drawn
  // again.
  EXPECT_NE(h.access_node_by_label("Notices"), nullptr);
  h.click_at(h.access_node_by_label("Keyboard shortcuts")->bounds.center());
  frame();
  EXPECT_TRUE(f.state.flags.shortcuts_open);
  EXPECT_TRUE(f.state.flags.about_open);  // still set: it comes back after the shortcuts
}

// Only Escape clears about_open. The two buttons leave it set and add their own flag, which is
// what brings the panel back once the second dialog closes.
TEST(InfoDialogs, EachWayOutOfTheAboutPanelSetsItsFlags) {
  enum class Input : std::uint8_t { Escape, Notices, Shortcuts };
  const struct {
    Input input;
    bool about, notices, shortcuts;
  } cases[] = {
      {Input::Escape, false, false, false},
      {Input::Notices, true, true, false},
      {Input::Shortcuts, true, false, true},
  };
  for (const auto& c : cases) {
    // State and harness are new for each case, so no flag or focus carries over from the one
    // before.
    testing::EditorFixture f;
    ui::Harness h{{1080.0f, 680.0f}};
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
    ViewTable views;
    std::vector<EditorAction> actions;
    f.state.flags.about_open = true;
    const auto frame = [&] {
      const ViewModel model = build_view_model(f.state, ostrel::Language::English);
      ViewFrame view{model, f.state, actions, views};
      h.step([&](ui::Ui& ui) { info_dialogs(ui, view, plain_shortcut_group_entries); });
    };
    for (int i = 0; i < 30; ++i) frame();
    const auto click = [&](std::string_view label) {
      const ui::AccessNode* node = h.access_node_by_label(label);
      // A failed assertion leaves only this lambda; the frame and the flag checks below still run.
      ASSERT_NE(node, nullptr) << label;
      h.click_at(node->bounds.center());
    };
    switch (c.input) {
      case Input::Escape:
        h.key_press(ui::Key::escape);
        break;
      case Input::Notices:
        click("Notices");
        break;
      case Input::Shortcuts:
        click("Keyboard shortcuts");
        break;
    }
    frame();
    const auto at = std::to_underlying(c.input);
    EXPECT_EQ(f.state.flags.about_open, c.about) << at;
    EXPECT_EQ(f.state.flags.notices_open, c.notices) << at;
    EXPECT_EQ(f.state.flags.shortcuts_open, c.shortcuts) << at;
  }
}

TEST(InfoDialogs, NoticesDocumentOpensWithTheProductAndEndsWithTheFontLicence) {
  const std::string_view doc = notices_document();
  EXPECT_TRUE(doc.starts_with("Nattle\n"));
  EXPECT_NE(doc.find("VST is a trademark of Steinberg Media Technologies GmbH"), doc.npos);
  EXPECT_NE(doc.find("SIL OPEN FONT LICENSE Version 1.1"), doc.npos);
  // Fixing the last line catches both a licence that was cut short and anything appended after it.
  EXPECT_TRUE(doc.ends_with("OTHER DEALINGS IN THE FONT SOFTWARE.\n"));
  const auto notices = ostrel::parse_notices(doc);
  // This must stop the test on failure, because back() on an empty list is undefined.
  ASSERT_GE(notices.size(), 5u);
  EXPECT_EQ(notices.back().name, "SIL Open Font License 1.1");
  EXPECT_EQ(notices.back().licence, "OFL-1.1");
}

TEST(InfoDialogs, LogoPaintsItsTextureAndBrokenBytesPaintTheIcon) {
  ui::Harness h{{200.0f, 200.0f}};
  ostrel::prepare_kit_context(h.ctx());
  const ui::Rect rect{{10.0f, 10.0f}, {138.0f, 138.0f}};
  const auto textured = [&](std::span<const std::byte> png) {
    h.step([&](ui::Ui& ui) { paint_product_logo(ui.painter(), rect, png); });
    // The logo is recognised as a single quad of four vertices on a texture other than the default
    // one.
    for (const ui::Mesh* mesh : h.meshes())
      if (mesh->texture_id != ui::kDefaultTexture && mesh->vertices.size() == 4) return true;
    return false;
  };
  EXPECT_TRUE(textured(logo_png()));
  // Eight zero bytes cannot be a PNG, whose signature starts with 0x89, so decoding must fail.
  const std::array<std::byte, 8> broken{};
  EXPECT_FALSE(textured(broken));
  EXPECT_FALSE(h.meshes().empty());  // the icon in its place
}

}  // namespace
}  // namespace nattle::views
