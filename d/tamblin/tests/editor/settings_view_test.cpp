// The settings dialog on headless frames: the one command each control appends (and
// none for the value already chosen), closing, the About hand-over, the host's language
// lock, the audio engine row's texts; and how the stored appearance texts read.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "state/editor/preferences.h"
#include "support/kit_harness.h"
#include "ui/ui.h"
#include "views/shell/settings.h"

namespace tamblin::views {
namespace {

using base::Language;
using editor::command_code;
namespace command = editor::command;

// Draws the settings dialog on headless frames and turns the commands it appends into short texts,
// so that a mismatch prints in readable form. The fixture owns the model, the workspace flags and
// the command list. The list is cleared before each frame, so it holds what the latest frame
// appended. Nothing applies those commands to the model, which therefore stays Dark and teal until
// a test edits it. Controls are found by accessible label and clicked at their centre. The last
// test draws nothing and parses stored texts into the packed appearance word.
constexpr std::uint32_t kDarkTeal = 0x01020001;  // flags 1/0, Dark, teal

// The commands the dialog sends, as short texts that compare and print.
std::string text_of(const editor::AppCommand& command) {
  // The lambda is instantiated once per command type. decltype(c) is a const reference, so it is
  // decayed first; without that no is_same_v below would match.
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::SetAppearance>)
          return fmt::format("appearance {:08x}", c.word);
        else if constexpr (std::is_same_v<C, command::SetLanguage>)
          return fmt::format("language {}", c.language.code());
        else if constexpr (std::is_same_v<C, command::SetChordDisplay>)
          return fmt::format("chords {}", static_cast<int>(c.mode));
        else if constexpr (std::is_same_v<C, command::ShowSettings>)
          return fmt::format("settings {}", c.open);
        else if constexpr (std::is_same_v<C, command::ShowAbout>)
          return fmt::format("about {}", c.open);
        else if constexpr (std::is_same_v<C, command::ToggleFollow>)
          return "follow";
        // This return stands outside the if constexpr chain, so it is compiled for all
        // alternatives and each of them needs a kCode. At run time it is reached by the commands
        // that have no text of their own above.
        return fmt::format("code {}", C::kCode);
      },
      command);
}

struct SettingsView : ::testing::Test {
  ostrel::testing::KitHarness k{{900.0f, 900.0f}};
  editor::EditorSnapshot snapshot;
  WorkspaceModel model;
  WorkspaceState workspace;
  CommandList commands;

  void SetUp() override {
    // click() and the label lookups read accessibility nodes, so this must be on before the first
    // frame is drawn.
    k.h.ctx().enable_accessibility(true);
    // The model keeps a pointer to the fixture's own snapshot, which lives as long as the model
    // does.
    model.snapshot = &snapshot;
    model.language = Language::English;
    model.appearance = kDarkTeal;
    model.sample_rate = 44100;
    workspace.settings_open = true;
  }
  void draw(ui::Ui& ui) { show_settings_dialog(ui, model, workspace, commands); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Clearing inside the loop means that after frames(3) only the third frame's commands
      // remain. A test that needs them all must collect them frame by frame.
      commands.clear();
      k.step([&](ui::Ui& ui) { draw(ui); });
      k.h.advance(0.5);  // past the entrance motion
    }
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const editor::AppCommand& c : commands) out.push_back(text_of(c));
    return out;
  }
  // Needs at least one drawn frame, since the label is looked up in the last output. It returns
  // false for a missing label and otherwise runs one frame, so the click's commands are in the
  // list on return.
  bool click(std::string_view label) {
    const ui::AccessNode* node = k.h.access_node_by_label(label);
    if (!node) return false;
    k.h.click_at(node->bounds.center());
    frames();
    return true;
  }
};

TEST_F(SettingsView, EachControlAppendsItsOneCommand) {
  struct Case {
    std::string_view label;
    std::string_view expected;  // empty: nothing appended
  };
  // Each expected word is kDarkTeal with one byte replaced. "Light" turns the mode byte from 02 to
  // 01 and gives 01010001; "Blue" turns the top byte from 01 to 00 and keeps Dark, giving
  // 00020001. The low half, 0001, must survive both.
  const Case cases[] = {
      {"Light", "appearance 01010001"},
      {"System", "appearance 01000001"},
      {"Dark", ""},
      {"Blue", "appearance 00020001"},
      {"Graphite", "appearance 03020001"},
      {"Teal", ""},
      {"1 / 6m7", "chords 1"},
      {"C / Am7", ""},
      {"Follow Playhead", "follow"},
  };
  for (const Case& c : cases) {
    // Starting from a fresh workspace keeps flags set by one case out of the next.
    workspace = {};
    workspace.settings_open = true;
    frames(3);
    ASSERT_TRUE(click(c.label)) << c.label;
    if (c.expected.empty()) {
      EXPECT_TRUE(commands.empty()) << c.label;
      continue;
    }
    EXPECT_EQ(sent(), std::vector<std::string>{std::string(c.expected)}) << c.label;
    EXPECT_TRUE(workspace.settings_open) << "a change leaves the dialog open";
    // A further frame without input shows that the change is sent on the click's frame and not
    // repeated while the dialog stays open.
    frames();
    EXPECT_TRUE(commands.empty()) << c.label << ": once";
  }
}

TEST_F(SettingsView, ALanguageIsPickedFromTheSelectUnlessTheHostLocksIt) {
  frames(3);
  ASSERT_TRUE(click("English")) << "the select shows the editor's language";
  // The first click opens the list; its entries have to be drawn before "Deutsch" can be found by
  // label.
  frames(2);
  ASSERT_TRUE(click("Deutsch")) << "listed under its own name";
  EXPECT_EQ(sent(), std::vector<std::string>{"language de"});

  // The lock is switched on in the same fixture, so the select seen above has to give way to the
  // two fixed texts within two frames.
  model.host_language_locked = true;
  frames(2);
  EXPECT_EQ(k.texts_shown("Follows host app"), 1u);
  EXPECT_EQ(k.texts_shown("Synchronized with the host software."), 1u);
  EXPECT_FALSE(k.h.access_node_by_label("English")) << "no select";
}

TEST_F(SettingsView, ClosingAndTheAboutButtonClearTheFlagAtOnce) {
  frames(3);
  ASSERT_TRUE(click("About"));
  EXPECT_FALSE(workspace.settings_open);
  EXPECT_TRUE(workspace.about_open);
  // The order counts: the settings close before the About dialog opens, both in the one frame of
  // the click.
  EXPECT_EQ(sent(), (std::vector<std::string>{"settings false", "about true"}));

  for (const int way : {0, 1, 2}) {  // the header button, the footer button, Escape
    workspace = {};
    workspace.settings_open = true;
    frames(3);
    // Gathers the commands of three frames, because frames() empties the list each time. A second
    // "settings false" sent a frame late would show up here.
    std::vector<std::string> all;
    if (way == 2) {
      k.h.key_press(ui::Key::escape);
    } else {
      // Header and footer both read "Close": the topmost and the lowest.
      std::vector<const ui::AccessNode*> closes;
      for (const ui::AccessNode& node : k.h.output().accessibility->nodes)
        if (node.label == "Close") closes.push_back(&node);
      ASSERT_GE(closes.size(), 2u);
      // y grows downwards, so after sorting the header's button is at the front and the footer's
      // at the back. For way 1 the two are swapped, which lets closes[0] serve both cases.
      std::sort(closes.begin(), closes.end(),
                [](const auto* a, const auto* b) { return a->bounds.min.y < b->bounds.min.y; });
      if (way == 1) std::swap(closes.front(), closes.back());
      k.h.click_at(closes[0]->bounds.center());
    }
    for (int i = 0; i < 3; ++i) {
      frames();
      for (std::string& c : sent()) all.push_back(std::move(c));
    }
    EXPECT_FALSE(workspace.settings_open) << way;
    EXPECT_EQ(all, std::vector<std::string>{"settings false"}) << way;
  }
}

TEST_F(SettingsView, TheAudioRowsNameTheEngineAndItsRate) {
  struct Case {
    bool hosted;
    std::string_view host_label;
    Language language;
    std::string_view description;
    std::string_view rate;
  };
  // A hosted run with an empty label falls back to VST3, as the third row shows. The fourth row
  // gives a label without being hosted, and the label is then ignored.
  const Case cases[] = {
      {true, "VST3", Language::English, "Managed by DAW host (VST3)", "44.1 kHz"},
      {true, "CLAP", Language::English, "Managed by DAW host (CLAP)", "44.1 kHz"},
      {true, "", Language::English, "Managed by DAW host (VST3)", "44.1 kHz"},
      {false, "VST3", Language::English, "Native low-latency desktop output", "44.1 kHz"},
      {false, "", Language::German, "", "44,1 kHz"},  // the German text, a decimal comma
  };
  for (const Case& c : cases) {
    const std::string description = audio_engine_description(c.language, c.hosted, c.host_label);
    // The German row leaves its description empty, which skips the exact comparison. Its text is
    // still checked below, where the dialog must show it once.
    if (!c.description.empty()) {
      EXPECT_EQ(description, c.description) << c.host_label;
    }
    model.hosted = c.hosted;
    model.host_label = std::string(c.host_label);
    model.language = c.language;
    frames(2);
    EXPECT_EQ(k.texts_shown(description), 1u) << description;
    EXPECT_EQ(k.texts_shown(c.rate), 1u) << c.rate;
  }
  EXPECT_EQ(k.texts_shown("Tamblin v0.2.4"), 1u);
}

TEST(AppearanceTexts, ReadTrimmedInAnyCaseWithDarkAndTealForTheRest) {
  struct Case {
    std::optional<std::string_view> appearance, accent;
    std::uint8_t mode, tone;
  };
  // Surrounding spaces and tabs and the letter case don't matter. A missing, empty or unknown text
  // gives mode 2 or tone 1, so "sepia" with "teal" reads as 2 and 1. "ORANGE" and "amber" are two
  // names for tone 2.
  const Case cases[] = {
      {" Light", "ORANGE", 1, 2}, {std::nullopt, std::nullopt, 2, 1}, {"system\t", "Blue", 0, 0},
      {"", "amber", 2, 2},        {"DARK", " graphite ", 2, 3},       {"sepia", "teal", 2, 1},
  };
  for (const Case& c : cases) {
    const std::uint32_t word = editor::parse_appearance(c.appearance, c.accent);
    EXPECT_EQ(editor::appearance_byte(word), c.mode) << c.appearance.value_or("<none>");
    EXPECT_EQ(editor::accent_byte(word), c.tone) << c.accent.value_or("<none>");
    // The two appearance bytes sit above bit 15; the low half is the same 0001 that kDarkTeal
    // carries.
    EXPECT_EQ(word & 0xFFFFu, 1u) << "flags 1 and 0";
  }
}

}  // namespace
}  // namespace tamblin::views
